/*
 * Tests FolderBrowserDialog::Browse against a ShellNamespace over a temporary prefix holding
 * C:\Data. WhenFolderDialogOpens registers a callback that receives the open dialog, so each test
 * can inspect and drive it and then close it with OK, Cancel or reject. Browse then returns the
 * chosen ID list, or nothing.
 */
#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/shell/ShellNamespace.h"
#include "support/FolderDialogDriver.h"
#include "support/core/TempPrefix.h"
#include "ui/FolderBrowserDialog.h"

#include <QDir>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Members are built in declaration order: prefix and environment from the temporary directory
// first, then the shell from both. list() turns a DOS path into the shell's ID list.
struct Machine {
    Machine() { QDir().mkpath(temp.path(QStringLiteral("drive_c/Data"))); }
    QByteArray list(const char* dos) const { return *shell.idListFromPath(QLatin1String(dos)); }

    TempPrefix temp;
    Prefix prefix{temp.dir()};
    MachineEnvironment environment{temp.dir()};
    ShellNamespace shell{prefix, environment};
};

}  // namespace

class tst_FolderBrowserDialog : public QObject {
    Q_OBJECT

private slots:
    void okOnlyForFileSystemFolders_data();
    void okOnlyForFileSystemFolders();
    void showsFoldersOnly();
    void returnsTheSelectionOrNothing();
};

// With BIF_RETURNONLYFSDIRS, OK is enabled only while the selection has a file-system path. With
// no flags every selection enables it, the desktop included.
void tst_FolderBrowserDialog::okOnlyForFileSystemFolders_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<QList<bool>>("states");
    // The desktop of this machine has no path; then C:\, My Computer, C:\Data.
    QTest::newRow("file-system folders only")
        << int(FolderBrowserDialog::BIF_RETURNONLYFSDIRS) << QList<bool>{false, true, false, true};
    QTest::newRow("any folder") << 0 << QList<bool>{true, true, true, true};
}

void tst_FolderBrowserDialog::okOnlyForFileSystemFolders() {
    QFETCH(int, flags);
    QFETCH(QList<bool>, states);

    Machine m;
    FolderBrowserDialog::BrowseInfo info;
    info.ulFlags = flags;
    QList<bool> seen;
    // The callback records the button's state, then selects each ID list and records the state
    // again. It rejects at the end, so Browse returns and seen can be compared.
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        seen << dialog.OKButton->isEnabled();
        for (const QByteArray& list :
             {m.list("C:\\"), *m.shell.specialFolderLocation(CSIDL_DRIVES), m.list("C:\\Data")}) {
            dialog.SelectIdList(list);
            seen << dialog.OKButton->isEnabled();
        }
        dialog.reject();
    });
    FolderBrowserDialog::Browse(m.shell, info);
    QCOMPARE(seen, states);
}

void tst_FolderBrowserDialog::showsFoldersOnly() {
    Machine m;
    QFile file(m.temp.path(QStringLiteral("drive_c/readme.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    FolderBrowserDialog::BrowseInfo info;
    // Rooted at C:\, the tree's top item reads "(C:)" and its children are folders only: Data and
    // the prefix's windows folder, with readme.txt left out.
    info.pidlRoot = m.list("C:\\");
    info.lpszTitle = QStringLiteral("Pick:");
    QStringList names;
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        QTreeWidgetItem* root = dialog.FolderTree->topLevelItem(0);
        names << root->text(0);
        for (int i = 0; i < root->childCount(); ++i) names << root->child(i)->text(0);
        dialog.reject();
    });
    FolderBrowserDialog::Browse(m.shell, info);
    QCOMPARE(names, (QStringList{"(C:)", "Data", "windows"}));
}

void tst_FolderBrowserDialog::returnsTheSelectionOrNothing() {
    Machine m;
    FolderBrowserDialog::BrowseInfo info;
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        dialog.SelectIdList(m.list("C:\\Data"));
        dialog.OKButton->click();
    });
    // OK returns the selected ID list, while Cancel returns nothing even with the same folder
    // selected.
    QCOMPARE(FolderBrowserDialog::Browse(m.shell, info), std::optional(m.list("C:\\Data")));
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        dialog.SelectIdList(m.list("C:\\Data"));
        dialog.CancelButton->click();
    });
    QCOMPARE(FolderBrowserDialog::Browse(m.shell, info), std::nullopt);
}

QTEST_MAIN(tst_FolderBrowserDialog)
#include "tst_FolderBrowserDialog.moc"
