/*
 * Exercises MemoryBlock, which holds at most one zero-filled allocation reached through the
 * address Handle() returns. The tests check that it allocates, reallocates and releases, that it
 * copies out only lengths that fit inside the block, and that it reads zero-terminated text
 * without running past the block. Each test builds its own block and fills it through the raw
 * address from Handle().
 */
#include "platform/urlcache/MemoryBlock.h"

#include <QtTest>

#include <cstring>

class tst_MemoryBlock : public QObject {
    Q_OBJECT

private slots:
    void allocateAndRelease();
    void readFromChecksTheLength();
    void extractString_data();
    void extractString();
};

void tst_MemoryBlock::allocateAndRelease() {
    MemoryBlock block;
    // A new block holds nothing, so Handle() is 0, and releasing it before any allocation is
    // harmless.
    QCOMPARE(block.Handle(), quintptr(0));
    block.ReleaseMemory();  // nothing held: nothing happens
    block.Allocate(16);
    QVERIFY(block.Handle() != 0);
    char copy[16];
    std::memset(copy, 'x', sizeof copy);
    block.ReadFrom(copy, 16);
    // The 'x' bytes written into copy beforehand are all replaced, so ReadFrom copied the whole
    // block and Allocate filled it with zeros.
    QCOMPARE(QByteArray(copy, 16), QByteArray(16, '\0'));  // a new block is zeroed
    // Allocating zero or a negative size leaves the block empty rather than keeping the earlier 16
    // bytes.
    block.Allocate(0);
    QCOMPARE(block.Handle(), quintptr(0));
    block.Allocate(-5);
    QCOMPARE(block.Handle(), quintptr(0));
    block.Allocate(8);
    block.ReleaseMemory();
    QCOMPARE(block.Handle(), quintptr(0));
}

void tst_MemoryBlock::readFromChecksTheLength() {
    MemoryBlock block;
    block.Allocate(8);
    std::memcpy(reinterpret_cast<void*>(block.Handle()), "abcdefgh", 8);
    char out[16] = {};
    // Each read that is rejected (longer than the block, negative, or into a null target) leaves
    // out as it was; only the exact length of 8 copies.
    block.ReadFrom(out, 9);  // longer than the block: nothing
    QCOMPARE(out[0], '\0');
    block.ReadFrom(out, -1);
    QCOMPARE(out[0], '\0');
    block.ReadFrom(nullptr, 4);
    block.ReadFrom(out, 8);
    QCOMPARE(QByteArray(out, 8), QByteArray("abcdefgh"));
    MemoryBlock none;
    char untouched = 'u';
    // An empty block copies nothing, even for a single byte.
    none.ReadFrom(&untouched, 1);
    QCOMPARE(untouched, 'u');
}

void tst_MemoryBlock::extractString_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("start");  // from the block's start; may lie outside
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("expected");
    const QByteArray text("http://a.test/\0rest", 19);
    QTest::newRow("up to the zero") << text << qint64(0) << 100 << "http://a.test/";
    QTest::newRow("from inside") << text << qint64(7) << 100 << "a.test/";
    QTest::newRow("cut by the maximum") << text << qint64(0) << 4 << "http";
    QTest::newRow("no zero: the block's end") << QByteArray("abcdef") << qint64(2) << 100 << "cdef";
    QTest::newRow("before the block") << text << qint64(-1) << 100 << "";
    // Start 19 equals the block's length, the first address outside it; start -1 wraps through the
    // quintptr cast to Handle() - 1, just before the block.
    QTest::newRow("just past the block") << text << qint64(19) << 100 << "";
    QTest::newRow("far past the block") << text << qint64(1 << 20) << 100 << "";
    QTest::newRow("no characters allowed") << text << qint64(0) << 0 << "";
    // Each byte becomes one character, 0xE9 giving é and 0x80 giving €, so the bytes are not read
    // as UTF-8.
    QTest::newRow("single-byte text") << QByteArray("caf\xe9\x80\0", 6) << qint64(0) << 100
                                      << QString::fromUtf8("caf\u00e9\u20ac");
}

void tst_MemoryBlock::extractString() {
    QFETCH(QByteArray, content);
    QFETCH(qint64, start);
    QFETCH(int, max);
    QFETCH(QString, expected);
    MemoryBlock block;
    // The block is exactly as large as the content, so text with no zero ends at the block's last
    // byte: start 2 of "abcdef" gives "cdef".
    block.Allocate(qint32(content.size()));
    std::memcpy(reinterpret_cast<void*>(block.Handle()), content.constData(),
                size_t(content.size()));
    QCOMPARE(block.ExtractString(block.Handle() + quintptr(start), max), expected);
    MemoryBlock none;
    // A block with nothing allocated returns a null QString for any address, even one inside
    // another live block.
    QCOMPARE(none.ExtractString(block.Handle(), max), QString());
}

QTEST_APPLESS_MAIN(tst_MemoryBlock)
#include "tst_memoryblock.moc"
