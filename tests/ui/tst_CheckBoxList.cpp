#include "ui/CheckBoxList.h"
#include "ui/CheckBoxListModel.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

// What the screen shows of a window now.
QImage Screen(QWidget& window) {
    return window.screen()->grabWindow(window.winId()).toImage();
}

}  // namespace

class tst_CheckBoxList : public QObject {
    Q_OBJECT

    static QModelIndex Row(const CheckBoxList& list, int row) {
        return list.model()->index(row, 0);
    }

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
        QCOMPARE(Row(list, 1).data(Qt::DisplayRole).toString(),
                 QStringLiteral("c:\\windows\\temp\\b.tmp"));
        QCOMPARE(Row(list, 1).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    }

    void batchesAppendInOrderAsOneInsertion() {
        CheckBoxList list;
        list.Add(QStringLiteral("first"));
        QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
        list.AddBatch({QStringLiteral("second"), QStringLiteral("third")});
        list.AddBatch({});
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(list.Count(), 3);
        QCOMPARE(list.Text(3), QStringLiteral("third"));
        QVERIFY(!list.Checked(3));
    }

    void checkedStateIsReadAndWrittenByPosition() {
        CheckBoxList list;
        list.Add(QStringLiteral("one"));
        list.Add(QStringLiteral("two"));
        list.SetChecked(2, true);
        QVERIFY(!list.Checked(1));
        QVERIFY(list.Checked(2));
        QCOMPARE(Row(list, 1).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        // The user's tick is the same state.
        list.model()->setData(Row(list, 0), Qt::Checked, Qt::CheckStateRole);
        QVERIFY(list.Checked(1));
        list.SetChecked(2, false);
        QVERIFY(!list.Checked(2));
    }

    void allItemsAtOnce() {
        CheckBoxList list;
        for (int i = 0; i < 5; ++i) list.Add(QString::number(i));
        list.SetChecked(2, true);
        QSignalSpy changed(list.model(), &QAbstractItemModel::dataChanged);
        list.SetAllChecked(true);
        QCOMPARE(changed.size(), 1);
        for (int i = 1; i <= 5; ++i) QVERIFY(list.Checked(i));
        list.SetAllChecked(false);
        for (int i = 1; i <= 5; ++i) QVERIFY(!list.Checked(i));
    }

    void clickOnTheBoxTicksIt() {
        CheckBoxList list;
        list.resize(300, 200);
        list.Add(QStringLiteral("c:\\a.tmp"));
        list.Add(QStringLiteral("c:\\b.tmp"));
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QRect row = list.visualRect(Row(list, 1));
        QVERIFY(row.isValid());
        // The box sits at the left of the row.
        const QPoint box(row.left() + row.height() / 2 + 2, row.center().y());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box);
        QVERIFY(!list.Checked(1));
        QVERIFY(list.Checked(2));
        // Space ticks the current item too.
        list.setCurrentIndex(Row(list, 0));
        QTest::keyClick(&list, Qt::Key_Space);
        QVERIFY(list.Checked(1));
    }

    void selectionIsNotTheCheckState() {
        CheckBoxList list;
        list.Add(QStringLiteral("one"));
        list.selectionModel()->select(Row(list, 0), QItemSelectionModel::Select);
        QVERIFY(list.selectionModel()->isSelected(Row(list, 0)));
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
        list.SetChecked(0, true);
        list.SetChecked(-1, true);
        QCOMPARE(list.Count(), 0);
        QVERIFY(!list.Checked(1));
        QCOMPARE(list.Text(1), QString());
        QCOMPARE(list.Text(0), QString());
        list.SetAllChecked(true);
        QCOMPARE(list.Count(), 0);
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
        QVERIFY(list.visualRect(Row(list, 0)).isValid());
    }

    void textsCannotBeEdited() {
        CheckBoxList list;
        list.Add(QStringLiteral("one"));
        QVERIFY(!(list.model()->flags(Row(list, 0)) & Qt::ItemIsEditable));
        QVERIFY(list.model()->flags(Row(list, 0)) & Qt::ItemIsUserCheckable);
        QVERIFY(!list.model()->setData(Row(list, 0), QStringLiteral("other"), Qt::EditRole));
        QCOMPARE(list.Text(1), QStringLiteral("one"));
    }

    void holdsAHundredThousandEntries() {
        CheckBoxList list;
        list.resize(300, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        for (int batch = 0; batch < 100; ++batch) {
            QStringList texts;
            for (int i = 0; i < 1000; ++i)
                texts << QStringLiteral("c:\\windows\\temp\\%1.tmp").arg(batch * 1000 + i);
            list.AddBatch(texts);
            QCoreApplication::processEvents();
        }
        QCOMPARE(list.Count(), 100000);
        QCOMPARE(list.Text(100000), QStringLiteral("c:\\windows\\temp\\99999.tmp"));
        list.scrollToBottom();
        QCoreApplication::processEvents();
        QVERIFY(list.indexAt(QPoint(5, list.viewport()->height() - 5)).row() > 99900);
    }
};

QTEST_MAIN(tst_CheckBoxList)
#include "tst_CheckBoxList.moc"
