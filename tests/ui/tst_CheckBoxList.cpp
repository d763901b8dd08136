#include "ui/CheckBoxList.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace {

// What the screen shows of a window now.
QImage Screen(QWidget& window) {
    return window.screen()->grabWindow(window.winId()).toImage();
}

}  // namespace

class tst_CheckBoxList : public QObject {
    Q_OBJECT

private slots:
    void addedItemsKeepOrderAndStartUnchecked() {
        CheckBoxList list;
        list.Add(QStringLiteral("c:\\windows\\temp\\a.tmp"));
        list.Add(QStringLiteral("c:\\windows\\temp\\b.tmp"));
        list.Add(QStringLiteral("c:\\windows\\temp\\a.tmp"));
        QCOMPARE(list.Count(), 3);
        QCOMPARE(list.Text(1), QStringLiteral("c:\\windows\\temp\\a.tmp"));
        QCOMPARE(list.Text(2), QStringLiteral("c:\\windows\\temp\\b.tmp"));
        QCOMPARE(list.Text(3), QStringLiteral("c:\\windows\\temp\\a.tmp"));
        for (int i = 1; i <= list.Count(); ++i) QVERIFY(!list.Checked(i));
    }

    void checkedStateIsReadAndWrittenByPosition() {
        CheckBoxList list;
        list.Add(QStringLiteral("one"));
        list.Add(QStringLiteral("two"));
        list.SetChecked(2, true);
        QVERIFY(!list.Checked(1));
        QVERIFY(list.Checked(2));
        QCOMPARE(list.item(1)->checkState(), Qt::Checked);
        // The user's tick is the same state.
        list.item(0)->setCheckState(Qt::Checked);
        QVERIFY(list.Checked(1));
        list.SetChecked(2, false);
        QVERIFY(!list.Checked(2));
    }

    void selectionIsNotTheCheckState() {
        CheckBoxList list;
        list.Add(QStringLiteral("one"));
        list.item(0)->setSelected(true);
        QVERIFY(!list.Checked(1));
    }

    void clearedListHasNothingToSet() {
        CheckBoxList list;
        list.Add(QStringLiteral("one"));
        list.Add(QStringLiteral("two"));
        for (int i = 1; i <= list.Count(); ++i) list.SetChecked(i, true);
        QVERIFY(list.Checked(1) && list.Checked(2));
        list.Clear();
        QCOMPARE(list.Count(), 0);
        // The loop over every item has nothing to do, and a position beyond the end is ignored.
        for (int i = 1; i <= list.Count(); ++i) list.SetChecked(i, true);
        list.SetChecked(1, true);
        QCOMPARE(list.Count(), 0);
        QVERIFY(!list.Checked(1));
        QCOMPARE(list.Text(1), QString());
        // Nothing of the old items lives on.
        list.Add(QStringLiteral("three"));
        QCOMPARE(list.Count(), 1);
        QCOMPARE(list.Text(1), QStringLiteral("three"));
        QVERIFY(!list.Checked(1));
    }

    // A long search adds items without returning to the event loop; Refresh must put them on the
    // screen there and then. The window's content is read back from the screen, with no event
    // processed in between.
    void refreshShowsItemsAddedWithoutTheEventLoop() {
        CheckBoxList list;
        list.resize(200, 120);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCoreApplication::processEvents();
        const QImage empty = Screen(list);
        list.Add(QStringLiteral("found.tmp"));
        list.Add(QStringLiteral("other.tmp"));
        QCOMPARE(Screen(list), empty);  // not drawn yet
        list.Refresh();
        QVERIFY(Screen(list) != empty);
    }

    void textsCannotBeEdited() {
        CheckBoxList list;
        list.Add(QStringLiteral("one"));
        QVERIFY(!(list.item(0)->flags() & Qt::ItemIsEditable));
    }
};

QTEST_MAIN(tst_CheckBoxList)
#include "tst_CheckBoxList.moc"
