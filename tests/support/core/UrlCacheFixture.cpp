/*
 * Copies a recorded Wine URL cache into a TempPrefix and lets tests edit index.dat bytes directly.
 * Install copies the three containers, then StampFiles reads each index through IndexDat to set
 * the cached files' times. Entries reads the fixture's entries.tsv listing. AddUrl and AddRedirect
 * build records: allocate claims free 0x80-byte blocks from the bitmap at 0x250, growing the file
 * when full, and addSlot points a free hash slot at the record. U32, Put32 and the others are the
 * little-endian accessors they all share.
 */
#include "support/core/UrlCacheFixture.h"

#include "platform/urlcache/IndexDat.h"
#include "support/core/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <bit>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

namespace UrlCacheFixture {

namespace {

// Prefix-relative folder of the Windows profile; the container paths below extend it.
const QString kWindows = QStringLiteral("drive_c/users/root/AppData/Local/Microsoft/Windows/");

QString fixtureDir() {
    return testDataDir() + QStringLiteral("/platform/fixtures/ie-cache-wine8");
}

void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    // Only files are listed, so an empty fixture folder is not recreated.
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).path());
        // QFile::copy does not overwrite, so an earlier copy is removed first. The copy then gets
        // owner read/write and read for others, whatever mode the fixture file had.
        QFile::remove(target);
        QFile::copy(source, target);
        QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Seconds since 1970 of a DOS date and time in UTC.
time_t fromDos(quint16 date, quint16 time) {
    struct tm t = {};
    // The date keeps years since 1980 in bits 9 and up, the month in bits 5–8 and the day in bits
    // 0–4. tm_year counts from 1900, hence +80, and tm_mon from 0, hence -1.
    t.tm_year = (date >> 9) + 80;
    t.tm_mon = ((date >> 5) & 0xF) - 1;
    t.tm_mday = date & 0x1F;
    t.tm_hour = time >> 11;
    t.tm_min = (time >> 5) & 0x3F;
    // The low five bits hold seconds halved, so 29 means 58 seconds; timegm reads the fields as
    // UTC, not local time.
    t.tm_sec = (time & 0x1F) * 2;
    return timegm(&t);
}

constexpr quint32 kBlock = 0x80;
constexpr quint32 kFirstBlock = 0x4000;

// Returns the file offset of a run of `blocks` free blocks, marks them in the bitmap and adds them
// to the count at 0x28. Block b lives at 0x4000 + b*0x80, so a run starting at block 3 gives
// 0x4180.
quint32 allocate(QByteArray& file, quint32 blocks) {
    for (;;) {
        const quint32 capacity = U32(file, 0x24);
        quint32 run = 0;
        for (quint32 b = 0; b < capacity; ++b) {
            // Any allocated block resets the run, so only consecutive free blocks count.
            run = BlockAllocated(file, b) ? 0 : run + 1;
            if (run == blocks) {
                const quint32 first = b + 1 - blocks;
                for (quint32 i = first; i <= b; ++i)
                    file[0x250 + i / 8] = char(uchar(file[0x250 + i / 8]) | (1u << (i % 8)));
                Put32(file, 0x28, U32(file, 0x28) + blocks);
                return kFirstBlock + first * kBlock;
            }
        }
        // Full: Wine doubles the capacity.
        file.append(QByteArray(int(capacity * kBlock), '\0'));
        Put32(file, 0x24, capacity * 2);
        Put32(file, 0x1C, quint32(file.size()));
    }
}

void addSlot(QByteArray& file, quint32 offset, quint32 flags) {
    const quint32 table = U32(file, 0x20);
    // Slots are 8 bytes, from 0x10 past the table start up to 0x1000, and a first word of 3 marks
    // a free one. A claimed slot keeps its distance from the table shifted left 6, with the flags
    // in the low bits, then the record offset.
    for (quint32 pos = table + 0x10; pos + 8 <= table + 0x1000; pos += 8) {
        if (U32(file, pos) != 3) continue;
        Put32(file, pos, ((pos - table) << 6) | flags);
        Put32(file, pos + 4, offset);
        return;
    }
    // With no free slot, qFatal ends the test run, so no record is left that nothing points to.
    qFatal("no free hash slot");
}

}  // namespace

QByteArray ShellFolders() {
    // Hive text for a user body, so that the Shell Folders key names the Cache, Cookies and
    // History folders that ContentDir, CookiesDir and HistoryDir return.
    return "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] "
           "1700000000\n"
           "\"Cache\"=\"C:"
           "\\\\users\\\\root\\\\AppData\\\\Local\\\\Microsoft\\\\Windows\\\\INetCache\"\n"
           "\"Cookies\"=\"C:\\\\users\\\\root\\\\AppData\\\\Local\\\\Microsoft\\\\Windows\\\\"
           "INetCookies\"\n"
           "\"History\"=\"C:\\\\users\\\\root\\\\AppData\\\\Local\\\\Microsoft\\\\Windows\\\\"
           "History\"\n";
}

QString ContentDir() {
    return kWindows + QStringLiteral("INetCache/Content.IE5");
}
QString CookiesDir() {
    return kWindows + QStringLiteral("INetCookies");
}
QString HistoryDir() {
    return kWindows + QStringLiteral("History/History.IE5");
}
QString IndexOf(const QString& containerDir) {
    return containerDir + QStringLiteral("/index.dat");
}

void Install(const TempPrefix& prefix) {
    copyTree(fixtureDir() + QStringLiteral("/INetCache/Content.IE5"), prefix.path(ContentDir()));
    copyTree(fixtureDir() + QStringLiteral("/INetCookies"), prefix.path(CookiesDir()));
    copyTree(fixtureDir() + QStringLiteral("/History/History.IE5"), prefix.path(HistoryDir()));
    // Stamping runs after all three copies, so each copied file ends with the time its entry
    // records.
    for (const QString& dir : {ContentDir(), CookiesDir(), HistoryDir()})
        StampFiles(prefix.path(dir));
}

void StampFiles(const QString& containerFolder) {
    const std::optional<IndexDat> index =
        IndexDat::Parse(readAll(containerFolder + QStringLiteral("/index.dat")));
    // A missing or unparsable index leaves the folder's files as they are.
    if (!index) return;
    for (const UrlCacheRecord& r : index->Records()) {
        if (r.localName.isEmpty()) continue;
        QString path = containerFolder;
        if (!r.directory.isEmpty()) path += QLatin1Char('/') + QString::fromLatin1(r.directory);
        path += QLatin1Char('/') + QString::fromLatin1(r.localName);
        // Access and modification time both get the entry's DOS time. AT_SYMLINK_NOFOLLOW stamps a
        // link itself, and a failing call is ignored.
        const struct timespec times[2] = {{fromDos(r.fileDate, r.fileTime), 0},
                                          {fromDos(r.fileDate, r.fileTime), 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
}

QList<Listed> Entries(const QString& container) {
    QList<Listed> out;
    const QList<QByteArray> lines =
        readAll(fixtureDir() + QStringLiteral("/entries.tsv")).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        if (f.size() < 9) continue;
        Listed e;
        e.container = QString::fromLatin1(f[0]);
        e.slot = f[1].toInt();
        // offset, type and cacheDir are read as hex, and slot, blocks and size as decimal; an
        // unparsable field becomes 0.
        e.offset = f[2].toUInt(nullptr, 16);
        e.blocks = f[3].toUInt();
        e.type = f[4].toUInt(nullptr, 16);
        e.cacheDir = f[5].toInt(nullptr, 16);
        e.size = f[6].toULongLong();
        e.url = f[7];
        e.localFile = f[8];
        // An empty container name keeps the entries of all containers.
        if (container.isEmpty() || e.container == container) out.append(e);
    }
    return out;
}

quint32 U32(const QByteArray& file, quint32 offset) {
    return qFromLittleEndian<quint32>(file.constData() + offset);
}
quint64 U64(const QByteArray& file, quint32 offset) {
    return qFromLittleEndian<quint64>(file.constData() + offset);
}
void Put32(QByteArray& file, quint32 offset, quint32 value) {
    qToLittleEndian(value, file.data() + offset);
}
void Put64(QByteArray& file, quint32 offset, quint64 value) {
    qToLittleEndian(value, file.data() + offset);
}

quint32 BitmapCount(const QByteArray& file) {
    quint32 n = 0;
    // Only whole bitmap bytes up to capacity/8 are counted; with capacity 8, only the byte at
    // 0x250 is read.
    for (quint32 i = 0; i < U32(file, 0x24) / 8; ++i) n += std::popcount(uchar(file[0x250 + i]));
    return n;
}

bool BlockAllocated(const QByteArray& file, quint32 block) {
    return (uchar(file[0x250 + block / 8]) >> (block % 8)) & 1;
}

quint32 AddUrl(QByteArray& file, const QByteArray& url, quint32 type, const QByteArray& localName,
               quint8 cacheDir, quint64 size) {
    // The local name starts after the URL and its terminator, rounded up to 4 bytes. A 20-byte URL
    // gives 0x68+21=125, rounded to 128, and an 8-byte name then makes 137 bytes, which is 2
    // blocks. Without a name, 125 bytes fit in 1 block and the name offset stays 0.
    const quint32 nameOffset = localName.isEmpty() ? 0 : (0x68 + url.size() + 1 + 3) / 4 * 4;
    const quint32 length = (nameOffset ? nameOffset + localName.size() + 1 : 0x68 + url.size() + 1);
    const quint32 blocks = (length + kBlock - 1) / kBlock;
    const quint32 o = allocate(file, blocks);
    // The record is zero-filled to whole blocks, so the URL and name get their terminators without
    // writing them.
    QByteArray record(int(blocks * kBlock), '\0');
    record.replace(0, 4, "URL ");
    Put32(record, 0x04, blocks);
    Put64(record, 0x20, size);
    Put32(record, 0x34, 0x68);
    record[0x38] = char(cacheDir);
    Put32(record, 0x3C, nameOffset);
    Put32(record, 0x40, type);
    record.replace(0x68, url.size(), url);
    if (nameOffset) record.replace(int(nameOffset), localName.size(), localName);
    file.replace(int(o), record.size(), record);
    // URL records claim their hash slot with flags 0, and redirects below with 5.
    addSlot(file, o, 0);
    return o;
}

quint32 AddRedirect(QByteArray& file, const QByteArray& url) {
    // A redirect holds only its URL at 0x10; a 100-byte URL needs 0x10+101=117 bytes, so one
    // block.
    const quint32 blocks = (0x10 + url.size() + 1 + kBlock - 1) / kBlock;
    const quint32 o = allocate(file, blocks);
    QByteArray record(int(blocks * kBlock), '\0');
    record.replace(0, 4, "REDR");
    Put32(record, 0x04, blocks);
    record.replace(0x10, url.size(), url);
    file.replace(int(o), record.size(), record);
    addSlot(file, o, 5);
    return o;
}

quint32 SlotOf(const QByteArray& file, quint32 recordOffset) {
    const quint32 table = U32(file, 0x20);
    for (quint32 pos = table + 0x10; pos + 8 <= table + 0x1000; pos += 8)
        if (U32(file, pos + 4) == recordOffset && U32(file, pos) != 3) return pos;
    return 0;
}

}  // namespace UrlCacheFixture
