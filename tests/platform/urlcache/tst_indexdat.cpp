/*
 * Exercises IndexDat, which parses a Wine index.dat URL cache container from its bytes and removes
 * entries by editing those bytes in place, on the fixture containers of a Wine cache. Parse
 * returns nothing only for input it cannot take at all, such as an unknown signature or a file too
 * short for one. It can return an index that is not valid(), whose entries still read but which
 * refuses every change. Remove takes the URL, how the entry's local file fared, and the current
 * time, and reports Removed, Leaked, Locked, NotFound or Unchangeable. data() and modified() then
 * show the edited bytes. After edits, WineAccepts recomputes Wine's size and bitmap rules on the
 * result, including for truncated, corrupted and randomly mutated files.
 */
#include "platform/urlcache/IndexDat.h"
#include "support/core/TestPaths.h"
#include "support/core/UrlCacheFixture.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

using namespace UrlCacheFixture;

namespace {

// Missing fixtures read as empty, which then fails the Parse checks.
QByteArray Fixture(const QString& relative) {
    QFile f(testDataDir() + QStringLiteral("/platform/fixtures/ie-cache-wine8/") + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Content() {
    return Fixture(QStringLiteral("INetCache/Content.IE5/index.dat"));
}

// URLs in the order Records() returns them, which the tests compare with the fixture's listing
// order.
QList<QByteArray> Urls(const IndexDat& index) {
    QList<QByteArray> out;
    for (const UrlCacheRecord& r : index.Records()) out.append(r.url);
    return out;
}

QList<QByteArray> ListedUrls(const QString& container) {
    QList<QByteArray> out;
    for (const Listed& e : Entries(container)) out.append(e.url);
    return out;
}

// The 64-bit field at +0x10 of a record serves the lock test as the entry's access time.
quint64 AccessedOf(const QByteArray& file, quint32 record) {
    return U64(file, record + 0x10);
}
// One hour in 100-nanosecond ticks: 3600 seconds × 10,000,000.
constexpr quint64 kHour = 3600ull * 10'000'000;

// What Wine checks when it opens a container, computed on the bytes.
bool WineAccepts(const QByteArray& file) {
    // The header keeps at 0x24 the capacity in 0x80-byte blocks.
    const quint32 capacity = U32(file, 0x24);
    // The size at 0x1C must equal the real size, and so must the 0x4000-byte header plus the
    // blocks: a capacity of 128 needs 0x4000 + 128 × 0x80 = 0x8000 bytes.
    if (U32(file, 0x1C) != quint32(file.size()) ||
        0x4000ull + capacity * 0x80ull != quint64(file.size()))
        return false;
    // The bitmap starts at 0x250 with one bit per block, so every byte past capacity/8 must be
    // zero; with capacity 128 only the first 16 bytes may have bits set.
    for (quint32 i = capacity / 8; i < 0x4000 - 0x250; ++i)
        if (file[0x250 + i] != 0) return false;
    // The allocated-block count at 0x28 must equal the number of set bits.
    return BitmapCount(file) == U32(file, 0x28);
}

}  // namespace

class tst_IndexDat : public QObject {
    Q_OBJECT

private slots:
    void entriesOfEachContainer_data();
    void entriesOfEachContainer();
    void recordFields();
    void signatures_data();
    void signatures();
    void removeFreesAndZeroes_data();
    void removeFreesAndZeroes();
    void leakKeepsBlocksAndCounters();
    void locks_data();
    void locks();
    void redirectsAreEntries();
    void damagedFilesGiveFewerEntries_data();
    void damagedFilesGiveFewerEntries();
    void invalidFileIsNeverChanged();
    void overlappingRecordIsNeverChanged();
    void removalsKeepWinesCheckOnMutatedFiles();
    void growsAndManyEntries();
};

void tst_IndexDat::entriesOfEachContainer_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("container");
    QTest::newRow("content") << "INetCache/Content.IE5/index.dat"
                             << "content";
    QTest::newRow("cookies") << "INetCookies/index.dat"
                             << "cookies";
    QTest::newRow("history") << "History/History.IE5/index.dat"
                             << "history";
}

void tst_IndexDat::entriesOfEachContainer() {
    QFETCH(QString, file);
    QFETCH(QString, container);
    const std::optional<IndexDat> index = IndexDat::Parse(Fixture(file));
    QVERIFY(index);
    QVERIFY(index->valid());
    // The parser must find the same entries as the listing, in the same order, before the fields
    // are compared by index.
    QCOMPARE(Urls(*index), ListedUrls(container));
    const QList<UrlCacheRecord> records = index->Records();
    const QList<Listed> listed = Entries(container);
    for (qsizetype i = 0; i < listed.size(); ++i) {
        QCOMPARE(records[i].offset, listed[i].offset);
        QCOMPARE(records[i].type, listed[i].type);
        QCOMPARE(records[i].size, listed[i].size);
        QCOMPARE(records[i].localName, listed[i].localFile);
    }
}

void tst_IndexDat::recordFields() {
    const std::optional<IndexDat> index = IndexDat::Parse(Content());
    // Lookup is by exact URL; the upper-case variant below must not match.
    const UrlCacheRecord* logo = index->Find("http://www.example.org/images/logo.gif");
    QVERIFY(logo);
    QCOMPARE(logo->directory, QByteArray("ZZPUSM0W"));
    QCOMPARE(logo->localName, QByteArray("logo[0].gif"));
    QCOMPARE(logo->fileDate, quint16(0x5d8d));
    QCOMPARE(logo->fileTime, quint16(0x91c1));
    QVERIFY(logo->headers.startsWith("HTTP/1.1 200 OK"));
    const UrlCacheRecord* nofile = index->Find("http://fixture.test/nofile");
    QVERIFY(nofile);
    QVERIFY(nofile->localName.isEmpty());
    QVERIFY(nofile->directory.isEmpty() == false);  // directory 0 is named even without a file
    QVERIFY(!index->Find("http://fixture.test/NOFILE"));
}

void tst_IndexDat::signatures_data() {
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<bool>("known");
    // Each signature fills the 28-byte field: 27 characters and a NUL.
    QTest::newRow("wine") << QByteArray("WINE URLCache Ver 0.2012001", 28) << true;
    QTest::newRow("native 5.2") << QByteArray("Client UrlCache MMF Ver 5.2", 28) << true;
    QTest::newRow("native 4.7") << QByteArray("Client UrlCache MMF Ver 4.7", 28) << false;
    QTest::newRow("other wine") << QByteArray("WINE URLCache Ver 0.2012002", 28) << false;
    QTest::newRow("no signature") << QByteArray(28, '\0') << false;
}

void tst_IndexDat::signatures() {
    QFETCH(QByteArray, signature);
    QFETCH(bool, known);
    QByteArray file = Content();
    // Only the signature changes; the rest is the fixture.
    file.replace(0, 28, signature);
    QString why;
    const std::optional<IndexDat> index = IndexDat::Parse(file, &why);
    QCOMPARE(bool(index), known);
    if (known) {
        QCOMPARE(Urls(*index), ListedUrls(QStringLiteral("content")));
    } else {
        QVERIFY2(why.contains(QLatin1String("not a cache index of a version")), qPrintable(why));
    }
    // Twenty bytes cannot hold even the 28-byte signature, so Parse gives nothing.
    QVERIFY(!IndexDat::Parse(file.left(20)));
}

void tst_IndexDat::removeFreesAndZeroes_data() {
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<quint32>("usageField");  // 0x38 normal, 0x40 sticky
    QTest::addColumn<int>("directory");       // its count goes down; -1 for none
    // One row per entry of the content fixture, named by its URL.
    for (const Listed& e : Entries(QStringLiteral("content")))
        QTest::newRow(e.url.constData())
            << e.url << quint32(e.type & 4 ? 0x40 : 0x38) << e.cacheDir;
}

void tst_IndexDat::removeFreesAndZeroes() {
    QFETCH(QByteArray, url);
    QFETCH(quint32, usageField);
    QFETCH(int, directory);
    const QByteArray before = Content();
    std::optional<IndexDat> index = IndexDat::Parse(before);
    const UrlCacheRecord record = *index->Find(url);
    // The record's block count is kept at +4.
    const quint32 blocks = U32(before, record.offset + 4);
    const quint32 slot = SlotOf(before, record.offset);

    // Removable with time 0: the local file can go and no lock is considered recent.
    QCOMPARE(index->Remove(url, IndexDat::LocalFile::Removable, 0),
             IndexDat::RemoveResult::Removed);
    QVERIFY(index->modified());
    const QByteArray& after = index->data();
    // Removal never grows or shrinks the file.
    QCOMPARE(after.size(), before.size());
    QVERIFY(WineAccepts(after));
    QCOMPARE(U32(after, 0x28), U32(before, 0x28) - blocks);
    // The record's blocks are free and hold nothing of it any more.
    for (quint32 b = 0; b < blocks; ++b)
        QVERIFY(!BlockAllocated(after, (record.offset - 0x4000) / 0x80 + b));
    QCOMPARE(after.mid(record.offset, blocks * 0x80), QByteArray(int(blocks * 0x80), '\0'));
    QVERIFY(!after.contains(url));
    // The slot that pointed at the record keeps its offset in the second word, while the first
    // word becomes 1.
    QCOMPARE(U32(after, slot), 1u);
    QCOMPARE(U32(after, slot + 4), record.offset);
    // Only the usage counter of the record's kind drops, by exactly its size.
    QCOMPARE(U64(after, usageField), U64(before, usageField) - record.size);
    const quint32 other = usageField == 0x38 ? 0x40 : 0x38;
    QCOMPARE(U64(after, other), U64(before, other));
    // The four directory counters, 12 bytes apart from 0x4C: only the record's directory loses
    // one; a row with -1 changes none.
    for (int d = 0; d < 4; ++d)
        QCOMPARE(U32(after, 0x4C + 12 * d), U32(before, 0x4C + 12 * d) - (d == directory ? 1 : 0));

    // The others still read, from the changed bytes too.
    QList<QByteArray> rest = ListedUrls(QStringLiteral("content"));
    rest.removeOne(url);
    QCOMPARE(Urls(*index), rest);
    // A fresh parse of the edited bytes must agree with the edited object.
    QCOMPARE(Urls(*IndexDat::Parse(after)), rest);
    QVERIFY(!index->Find(url));
    // The same URL a second time is NotFound.
    QCOMPARE(index->Remove(url, IndexDat::LocalFile::None, 0), IndexDat::RemoveResult::NotFound);
}

void tst_IndexDat::leakKeepsBlocksAndCounters() {
    const QByteArray before = Content();
    std::optional<IndexDat> index = IndexDat::Parse(before);
    const QByteArray url = "http://fixture.test/leaked.bin";
    const quint32 o = index->Find(url)->offset;
    // Stuck means the local file could not be deleted, so the record is kept as a leak instead of
    // being freed.
    QCOMPARE(index->Remove(url, IndexDat::LocalFile::Stuck, 0), IndexDat::RemoveResult::Leaked);
    const QByteArray& after = index->data();
    QVERIFY(WineAccepts(after));
    // The record's signature is rewritten and the list head at 0x224 points to it.
    QCOMPARE(after.mid(o, 4), QByteArray("LEAK"));
    QCOMPARE(U32(after, 0x224), o);
    QCOMPARE(U32(after, o + 0x2C), 0u);  // the list was empty
    // A leaked record keeps its blocks, so neither the block count nor the usage nor the directory
    // counters change.
    QCOMPARE(U32(after, 0x28), U32(before, 0x28));
    QCOMPARE(U64(after, 0x38), U64(before, 0x38));
    QCOMPARE(after.mid(0x4C, 48), before.mid(0x4C, 48));
    // Its hash slot is freed all the same, so the URL is no longer found.
    QCOMPARE(U32(after, SlotOf(before, o)), 1u);
    QVERIFY(!index->Find(url));

    // A second leak goes to the head of the list.
    const QByteArray second = "http://fixture.test/page?id=1";
    const quint32 o2 = index->Find(second)->offset;
    QCOMPARE(index->Remove(second, IndexDat::LocalFile::Stuck, 0), IndexDat::RemoveResult::Leaked);
    QCOMPARE(U32(index->data(), 0x224), o2);
    // The new head links through +0x2C to the leak before it.
    QCOMPARE(U32(index->data(), o2 + 0x2C), o);
}

void tst_IndexDat::locks_data() {
    QTest::addColumn<quint32>("flags");
    // The lock test keeps a lock an hour old and removes an entry locked two days before.
    QTest::addColumn<qint64>("hoursSinceAccess");
    QTest::addColumn<bool>("removed");
    QTest::newRow("locked an hour ago") << 2u << qint64(1) << false;
    QTest::newRow("locked two days ago") << 2u << qint64(48) << true;
    QTest::newRow("not locked") << 0u << qint64(1) << true;
}

void tst_IndexDat::locks() {
    QFETCH(quint32, flags);
    QFETCH(qint64, hoursSinceAccess);
    QFETCH(bool, removed);
    QByteArray file = Content();
    const QByteArray url = "http://www.example.com/index.html";
    const quint32 o = IndexDat::Parse(file)->Find(url)->offset;
    const quint32 slot = SlotOf(file, o);
    // Replaces the low six bits of the slot's first word with the row's flags and keeps the rest.
    Put32(file, slot, (U32(file, slot) & ~0x3Fu) | flags);
    // The removal time is set relative to the record's own access time.
    const quint64 now = AccessedOf(file, o) + quint64(hoursSinceAccess) * kHour;
    std::optional<IndexDat> index = IndexDat::Parse(file);
    const IndexDat::RemoveResult result = index->Remove(url, IndexDat::LocalFile::Removable, now);
    QCOMPARE(result == IndexDat::RemoveResult::Removed, removed);
    if (!removed) {
        QCOMPARE(result, IndexDat::RemoveResult::Locked);
        // Marked for deletion, still listed, blocks kept.
        QCOMPARE(U32(index->data(), o + 0x40), 0x400001u);
        QVERIFY(index->Find(url));
        QCOMPARE(U32(index->data(), 0x28), U32(file, 0x28));
        QVERIFY(index->modified());
    }
}

void tst_IndexDat::redirectsAreEntries() {
    QByteArray file = Content();
    // AddRedirect also returns the offset of the record it adds, and the bytes must still pass
    // Wine's check.
    const quint32 o = AddRedirect(file, "http://fixture.test/moved");
    QVERIFY(WineAccepts(file));
    std::optional<IndexDat> index = IndexDat::Parse(file);
    QVERIFY(index->valid());
    const UrlCacheRecord* r = index->Find("http://fixture.test/moved");
    QVERIFY(r);
    QVERIFY(r->redirect);
    QCOMPARE(index->Remove("http://fixture.test/moved", IndexDat::LocalFile::None, 0),
             IndexDat::RemoveResult::Removed);
    QVERIFY(WineAccepts(index->data()));
    // A redirect has one block, which is zeroed and freed, so the block count returns to the
    // fixture's own.
    QCOMPARE(index->data().mid(o, 0x80), QByteArray(0x80, '\0'));
    QCOMPARE(U32(index->data(), 0x28), U32(Content(), 0x28));
}

void tst_IndexDat::damagedFilesGiveFewerEntries_data() {
    QTest::addColumn<QByteArray>("file");
    // Any truncation or corrupted field must still parse and give the expected count; 8 is all the
    // fixture's entries, and 7 loses only index.html.
    QTest::addColumn<int>("entries");  // -1: at most the fixture's
    const QByteArray good = Content();
    const quint32 table = 0x4000;
    // Slot of the first record, index.html at 0x5000.
    const quint32 firstSlot = SlotOf(good, 0x5000);  // http://www.example.com/index.html

    QTest::newRow("header only") << good.left(0x4000) << 0;
    QTest::newRow("cut in the hash table") << good.left(0x4800) << 0;
    // A cut inside a record may keep some entries, so the row checks only that none is invented.
    QTest::newRow("cut inside a record") << good.left(0x5300 + 7) << -1;
    QTest::newRow("cut before the bitmap") << good.left(0x100) << 0;
    QByteArray f = good;
    // The first table's next-table pointer at +8 now points at itself, and the walk must stop
    // after one pass.
    Put32(f, table + 8, table);
    QTest::newRow("hash chain loops to itself") << f << 8;
    f = good;
    Put32(f, 0x20, 0x7FFFFF80);
    QTest::newRow("first table out of range") << f << 0;
    f = good;
    Put32(f, table + 4, 0xFFFFFFFF);
    QTest::newRow("table of endless blocks") << f << 0;
    f = good;
    Put32(f, firstSlot + 4, 0xFFFFFF80);
    QTest::newRow("slot offset past the end") << f << 7;
    f = good;
    Put32(f, firstSlot + 4, 0x5001);
    QTest::newRow("slot offset off a block") << f << 7;
    f = good;
    Put32(f, firstSlot + 4, 0x100);
    QTest::newRow("slot offset in the header") << f << 7;
    f = good;
    Put32(f, firstSlot + 4, 0x7F80);
    QTest::newRow("slot offset on a free block") << f << 7;
    f = good;
    Put32(f, firstSlot + 4, table);
    QTest::newRow("slot offset on the table") << f << 7;
    f = good;
    Put32(f, 0x5000 + 0x34, 0x100);
    QTest::newRow("URL past its record") << f << 7;
    f = good;
    Put32(f, 0x5000 + 0x34, 0xFFFFFFFF);
    QTest::newRow("URL offset huge") << f << 7;
    f = good;
    Put32(f, 0x5000 + 0x3C, 0xFFFFFFF0);
    Put32(f, 0x5000 + 0x44, 0xFFFFFFF0);
    QTest::newRow("name and header offsets huge") << f << 8;
    f = good;
    Put32(f, 0x5000 + 4, 0xFFFFFFFF);
    QTest::newRow("record of endless blocks") << f << 8;
    f = good;
    Put32(f, 0x5000 + 4, 0);
    QTest::newRow("record of no blocks") << f << 7;
    f = good;
    Put32(f, 0x48, 0xFFFFFFFF);
    QTest::newRow("directory count huge") << f << 8;
    f = good;
    Put32(f, 0x24, 0xFFFFFFFF);
    QTest::newRow("capacity huge") << f << 8;
    f = good;
    // Every slot of the first table, from +0x10 up to 0x1000 in steps of 8, points at 0x5000;
    // (0x1000 − 0x10)/8 = 510 duplicate entries.
    for (quint32 pos = table + 0x10; pos < table + 0x1000; pos += 8) Put32(f, pos + 4, 0x5000);
    for (quint32 pos = table + 0x10; pos < table + 0x1000; pos += 8) Put32(f, pos, 0x40);
    QTest::newRow("every slot on one record") << f << 510;
}

void tst_IndexDat::damagedFilesGiveFewerEntries() {
    QFETCH(QByteArray, file);
    QFETCH(int, entries);
    const std::optional<IndexDat> index = IndexDat::Parse(file);
    QVERIFY(index);
    const QList<QByteArray> urls = Urls(*index);
    if (entries >= 0) QCOMPARE(urls.size(), entries);
    const QList<QByteArray> known = ListedUrls(QStringLiteral("content"));
    // Every URL read must belong to the fixture, so damage never produces invented entries.
    for (const QByteArray& url : urls) QVERIFY2(known.contains(url), url.constData());
    // Removing every entry never writes outside the file nor breaks Wine's check.
    std::optional<IndexDat> changed = IndexDat::Parse(file);
    // Results are ignored; what counts is that the file keeps its size and, if changed, stays
    // acceptable.
    for (const QByteArray& url : urls) changed->Remove(url, IndexDat::LocalFile::Removable, 0);
    QCOMPARE(changed->data().size(), file.size());
    if (changed->modified()) QVERIFY(WineAccepts(changed->data()));
}

void tst_IndexDat::invalidFileIsNeverChanged() {
    QByteArray file = Content();
    // The count no longer matches the bitmap, so the index parses but is not valid().
    Put32(file, 0x28, U32(file, 0x28) - 1);  // Wine would delete this container
    std::optional<IndexDat> index = IndexDat::Parse(file);
    QVERIFY(!index->valid());
    QCOMPARE(Urls(*index), ListedUrls(QStringLiteral("content")));
    // An invalid index refuses every removal and keeps its bytes identical.
    QCOMPARE(index->Remove("http://fixture.test/nofile", IndexDat::LocalFile::None, 0),
             IndexDat::RemoveResult::Unchangeable);
    QVERIFY(!index->modified());
    QCOMPARE(index->data(), file);

    QByteArray stray = Content();
    // Setting bitmap byte 0x3000 marks a block far past the fixture's capacity, so the file is not
    // valid().
    stray[0x250 + 0x3000] = 1;  // a bit past the capacity
    QVERIFY(!IndexDat::Parse(stray)->valid());
    QByteArray sized = Content();
    // A size field that disagrees with the real size is likewise invalid.
    Put32(sized, 0x1C, 0x9000);
    QVERIFY(!IndexDat::Parse(sized)->valid());
}

void tst_IndexDat::overlappingRecordIsNeverChanged() {
    QByteArray file = Content();
    // index.html (0x5000) claims three blocks: its last one is logo.gif's first.
    Put32(file, 0x5000 + 4, 3);
    std::optional<IndexDat> index = IndexDat::Parse(file);
    QCOMPARE(index->Remove("http://www.example.com/index.html", IndexDat::LocalFile::None, 0),
             IndexDat::RemoveResult::Unchangeable);
    QCOMPARE(index->Remove("http://www.example.org/images/logo.gif", IndexDat::LocalFile::None, 0),
             IndexDat::RemoveResult::Removed);
    QVERIFY(WineAccepts(index->data()));
}

void tst_IndexDat::removalsKeepWinesCheckOnMutatedFiles() {
    const QByteArray good = Content();
    // A fixed seed makes each failing round reproducible from its number.
    QRandomGenerator random(20261213);
    for (int round = 0; round < 3000; ++round) {
        QByteArray file = good;
        // One to eight random bytes, three quarters of them within 0x1900 bytes past 0x4000.
        const int flips = 1 + int(random.bounded(8));
        for (int i = 0; i < flips; ++i) {
            // Mostly where the header, the hash table and the records are.
            const quint32 at = random.bounded(4) == 0 ? random.bounded(quint32(file.size()))
                                                      : 0x4000 + random.bounded(0x1900u);
            file[at] = char(random.bounded(256));
        }
        std::optional<IndexDat> index = IndexDat::Parse(file);
        if (!index) continue;
        const QList<UrlCacheRecord> records = index->Records();
        for (const UrlCacheRecord& r : records) {
            // About a third of the removals are leaks, so both the free path and the leak path
            // meet damaged data.
            const IndexDat::LocalFile how =
                random.bounded(3) == 0 ? IndexDat::LocalFile::Stuck : IndexDat::LocalFile::None;
            index->Remove(r.url, how, 0);
        }
        QCOMPARE(index->data().size(), file.size());
        // Only files that were valid and actually changed must pass Wine's check.
        if (index->valid() && index->modified())
            QVERIFY2(WineAccepts(index->data()), qPrintable(QString::number(round)));
    }
}

void tst_IndexDat::growsAndManyEntries() {
    QByteArray file = Content();
    QList<QByteArray> added;
    for (int i = 0; i < 300; ++i) {
        added.append("http://many.test/" + QByteArray::number(i));
        // Adding 300 entries forces the container past 128 blocks of capacity, so the test covers
        // a grown file.
        AddUrl(file, added.last());
    }
    QVERIFY(U32(file, 0x24) > 128);
    QVERIFY(WineAccepts(file));
    std::optional<IndexDat> index = IndexDat::Parse(file);
    // 300 added plus the fixture's 8.
    QCOMPARE(index->Records().size(), 308);
    for (const QByteArray& url : added)
        QCOMPARE(index->Remove(url, IndexDat::LocalFile::None, 0), IndexDat::RemoveResult::Removed);
    QVERIFY(WineAccepts(index->data()));
    // Removing all the added entries frees exactly the blocks they took.
    QCOMPARE(U32(index->data(), 0x28), U32(Content(), 0x28));
}

QTEST_APPLESS_MAIN(tst_IndexDat)
#include "tst_indexdat.moc"
