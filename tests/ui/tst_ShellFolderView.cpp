/*
 * Tests the navigation history of ShellFolderView over a prefix holding C:\A\one, C:\B\two and
 * C:\C\three. Navigate2 shows a folder and records it, and GoBack and GoForward step through that
 * record, returning false at its ends. ItemNames lists what the folder shown holds.
 */
#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/shell/ShellNamespace.h"
#include "support/core/TempPrefix.h"
#include "ui/ShellFolderView.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

namespace {

struct Machine {
    Machine() {
        for (const char* folder : {"A/one", "B/two", "C/three"})
            QDir().mkpath(temp.path(QStringLiteral("drive_c/") + QLatin1String(folder)));
    }
    QByteArray list(const char* dos) const { return *shell.idListFromPath(QLatin1String(dos)); }

    TempPrefix temp;
    Prefix prefix{temp.dir()};
    MachineEnvironment environment{temp.dir()};
    ShellNamespace shell{prefix, environment};
};

}  // namespace

class tst_ShellFolderView : public QObject {
    Q_OBJECT

private slots:
    void historyHasTwoEnds();
    void newFolderDropsThePagesAhead();
    void folderGoneShowsNothing();
};

void tst_ShellFolderView::historyHasTwoEnds() {
    Machine m;
    ShellFolderView view(m.shell);
    // The spy counts NavigateComplete. Two Navigate2 calls plus one successful GoBack and one
    // successful GoForward make four, and the four refused steps add none.
    QSignalSpy shown(&view, &ShellFolderView::NavigateComplete);
    QVERIFY(!view.GoBack());
    QVERIFY(!view.GoForward());
    QVERIFY(view.LocationIdList().isEmpty());

    view.Navigate2(m.list("C:\\A"));
    view.Navigate2(m.list("C:\\B"));
    QCOMPARE(view.ItemNames(), QStringList{"two"});
    QVERIFY(!view.GoForward());
    QVERIFY(view.GoBack());
    QCOMPARE(view.ItemNames(), QStringList{"one"});
    QVERIFY(!view.GoBack());
    QCOMPARE(view.LocationIdList(), m.list("C:\\A"));
    QVERIFY(view.GoForward());
    QCOMPARE(view.LocationIdList(), m.list("C:\\B"));
    // Each folder shown once per step, none for the refused ones.
    QCOMPARE(shown.size(), 4);
}

void tst_ShellFolderView::newFolderDropsThePagesAhead() {
    Machine m;
    ShellFolderView view(m.shell);
    view.Navigate2(m.list("C:\\A"));
    view.Navigate2(m.list("C:\\B"));
    QVERIFY(view.GoBack());
    // Navigating to C from A, after going back, drops B from the history, so forward is refused
    // and back reaches A.
    view.Navigate2(m.list("C:\\C"));
    QVERIFY(!view.GoForward());
    QVERIFY(view.GoBack());
    QCOMPARE(view.LocationIdList(), m.list("C:\\A"));
}

void tst_ShellFolderView::folderGoneShowsNothing() {
    Machine m;
    ShellFolderView view(m.shell);
    view.Navigate2(m.list("C:\\B"));
    QCOMPARE(view.ItemNames(), QStringList{"two"});
    QVERIFY(QDir(m.temp.path(QStringLiteral("drive_c/B"))).removeRecursively());
    // B is deleted after being shown. Going back to it still succeeds, yet the view lists no items
    // for it.
    view.Navigate2(m.list("C:\\A"));
    QVERIFY(view.GoBack());
    QVERIFY(view.ItemNames().isEmpty());
}

QTEST_MAIN(tst_ShellFolderView)
#include "tst_ShellFolderView.moc"
