#include "ui/CheckBoxList.h"

#include <QTest>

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
        list.Clear();
        QCOMPARE(list.Count(), 0);
        for (int i = 1; i <= list.Count(); ++i) list.SetChecked(i, true);
        list.SetChecked(1, true);
        QVERIFY(!list.Checked(1));
        QCOMPARE(list.Text(1), QString());
    }

    void refreshShowsItemsAddedWithoutTheEventLoop() {
        CheckBoxList list;
        list.resize(200, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.Add(QStringLiteral("found.tmp"));
        list.Refresh();
        QVERIFY(list.visualItemRect(list.item(0)).isValid());
    }

    void textsCannotBeEdited() {
        CheckBoxList list;
        list.Add(QStringLiteral("one"));
        QVERIFY(!(list.item(0)->flags() & Qt::ItemIsEditable));
    }
};

QTEST_MAIN(tst_CheckBoxList)
#include "tst_CheckBoxList.moc"
