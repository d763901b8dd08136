/*
 * Checks the helpers that read and build shell item ID lists: byte buffers holding items that each
 * start with a two-byte little-endian count covering the count itself, ended by a two-byte zero
 * terminator. The data-driven rows list each input with its expected result, and each test slot
 * reads them back through QFETCH. The free functions are checked for walking and measuring raw
 * pointers, and ItemIdList::Make, Split, Parent and Append for building and taking apart whole
 * lists.
 */
#include "platform/shell/ItemIdList.h"

#include <QtTest>

namespace {

// One item of `count` bytes, its count included.
QByteArray item(int count) {
    QByteArray bytes(count, 'x');
    // The count goes in low byte first, so item(300) starts with 0x2C 0x01; count must be at least
    // 2 or bytes[1] is out of range.
    bytes[0] = char(count & 0xFF);
    bytes[1] = char((count >> 8) & 0xFF);
    return bytes;
}

// The length is given explicitly because a plain literal would stop at the first zero byte and
// hold no bytes.
const QByteArray kEnd("\0\0", 2);

const uchar* at(const QByteArray& bytes) {
    return reinterpret_cast<const uchar*>(bytes.constData());
}

}  // namespace

class tst_ItemIdList : public QObject {
    Q_OBJECT

private slots:
    void sizes_data();
    void sizes();
    void nextItemWalksTheList();
    void makeAndSplit_data();
    void makeAndSplit();
    void splitRejectsBrokenLists_data();
    void splitRejectsBrokenLists();
    void parentDropsTheLastItem();
};

void tst_ItemIdList::sizes_data() {
    QTest::addColumn<bool>("null");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<int>("pidlSize");
    QTest::addColumn<int>("firstItemSize");

    QTest::newRow("null address") << true << QByteArray() << 0 << 0;
    QTest::newRow("empty list (the desktop)") << false << kEnd << 2 << 0;
    QTest::newRow("one item") << false << item(5) + kEnd << 7 << 5;
    QTest::newRow("many items") << false << item(4) + item(20) + item(2) + item(7) + kEnd << 35
                                << 4;
    // 32765 plus the 2-byte terminator gives 32767, the largest total for which GetPIDLSize still
    // reports a size.
    QTest::newRow("largest total that fits") << false << item(32765) + kEnd << 32767 << 32765;
    // 32766 + 2 = 32768 goes past that limit, so the size reads as 0 even though the first item's
    // count is still read as 32766.
    QTest::newRow("one byte more overflows") << false << item(32766) + kEnd << 0 << 32766;
    // 20000 + 12000 + 766 + 2 = 32768, so the limit is checked on the running total and not only
    // on one item.
    QTest::newRow("overflow over many items")
        << false << item(20000) + item(12000) + item(766) + kEnd << 0 << 20000;
    QTest::newRow("count above the signed range") << false << item(0xFFFF) + kEnd << 0 << 0xFFFF;
}

void tst_ItemIdList::sizes() {
    QFETCH(bool, null);
    QFETCH(QByteArray, list);
    QFETCH(int, pidlSize);
    QFETCH(int, firstItemSize);

    const uchar* pIDL = null ? nullptr : at(list);
    QCOMPARE(int(GetPIDLSize(pIDL)), pidlSize);
    QCOMPARE(int(GetItemIDSize(pIDL)), firstItemSize);
    // Any nonzero size must cover the whole buffer, terminator included.
    if (pidlSize) QCOMPARE(int(GetPIDLSize(pIDL)), list.size());
}

void tst_ItemIdList::nextItemWalksTheList() {
    const QByteArray list = item(4) + item(9) + kEnd;
    const uchar* first = at(list);
    const uchar* second = GetNextItemID(first);
    QCOMPARE(second, first + 4);
    // Each step adds the current count, so 4 then 9 bytes puts the terminator at offset 13.
    const uchar* terminator = GetNextItemID(second);
    QCOMPARE(terminator, first + 13);
    QCOMPARE(GetItemIDSize(terminator), quint16(0));
    // The terminator and a null pointer both end the walk with nullptr instead of stepping
    // further.
    QCOMPARE(GetNextItemID(terminator), nullptr);
    QCOMPARE(GetNextItemID(nullptr), nullptr);
}

void tst_ItemIdList::makeAndSplit_data() {
    QTest::addColumn<QList<QByteArray>>("items");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("no items") << QList<QByteArray>{} << kEnd;
    QTest::newRow("one item") << QList<QByteArray>{"abc"}
                              << QByteArray(
                                     "\x05\x00"
                                     "abc",
                                     5) +
                                     kEnd;
    // The 300-byte item gets count 302 = 0x012E, which is stored as 0x2E 0x01.
    QTest::newRow("two items") << QList<QByteArray>{"a", QByteArray(300, 'b')}
                               << QByteArray(
                                      "\x03\x00"
                                      "a",
                                      3) +
                                      QByteArray("\x2e\x01", 2) + QByteArray(300, 'b') + kEnd;
}

void tst_ItemIdList::makeAndSplit() {
    QFETCH(QList<QByteArray>, items);
    QFETCH(QByteArray, bytes);

    QCOMPARE(ItemIdList::Make(items), bytes);
    bool ok = false;
    QCOMPARE(ItemIdList::Split(bytes, &ok), items);
    QVERIFY(ok);
    QCOMPARE(int(GetPIDLSize(at(bytes))), bytes.size());
}

void tst_ItemIdList::splitRejectsBrokenLists_data() {
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("no terminator") << item(4);
    // The count says 9 bytes, but the whole buffer holds only 6.
    QTest::newRow("item runs past the end") << QByteArray(
                                                   "\x09\x00"
                                                   "ab",
                                                   4) +
                                                   kEnd;
    // A count of 1 is smaller than its own 2-byte header.
    QTest::newRow("count smaller than itself") << QByteArray("\x01\x00", 2) + kEnd;
    QTest::newRow("half a terminator") << item(3) + QByteArray(1, '\0');
}

void tst_ItemIdList::splitRejectsBrokenLists() {
    QFETCH(QByteArray, bytes);
    // ok starts true so that the check below proves Split wrote false.
    bool ok = true;
    QVERIFY(ItemIdList::Split(bytes, &ok).isEmpty());
    QVERIFY(!ok);
}

void tst_ItemIdList::parentDropsTheLastItem() {
    const QByteArray list = ItemIdList::Make({"one", "two"});
    QCOMPARE(ItemIdList::Parent(list), ItemIdList::Make({"one"}));
    QCOMPARE(ItemIdList::Parent(ItemIdList::Make({"one"})), kEnd);
    // The parent of the empty list is still the empty list, not an error.
    QCOMPARE(ItemIdList::Parent(kEnd), kEnd);
    // Append is checked as the inverse of Parent on the same two-item list.
    QCOMPARE(ItemIdList::Append(ItemIdList::Make({"one"}), "two"), list);
}

QTEST_GUILESS_MAIN(tst_ItemIdList)
#include "tst_itemidlist.moc"
