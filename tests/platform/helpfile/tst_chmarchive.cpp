/*
 * Tests the reading of compiled HTML Help files in three ways: ChmArchive::Open on a file that
 * ChmProject builds, on damaged copies of it and on files crafted byte by byte by CraftedChm;
 * ChmDirectory::Read on crafted directories through a reader that counts its bytes; and
 * ChmArchive::FromStream on the record stream the reading child writes, built here by Stream. Each
 * refusal is checked for a message that names the file and says, in printable text, what is wrong.
 * initTestCase builds the two-page project once, and every test that reads m_chm depends on that
 * build.
 */
#include "platform/helpfile/ChmArchive.h"
#include "platform/helpfile/ChmDirectory.h"
#include "platform/helpfile/ChmSystem.h"

#include "support/core/ChmProject.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

#include <algorithm>

namespace {

// Gives an empty array when the file cannot be opened; callers compare the result with the bytes
// stored in the archive.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fails the calling test when the file cannot be opened or when fewer bytes are written than
// given.
void Write(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

// The stream the reading child writes, built by hand.
struct Stream {
    // Every stream opens with these four bytes; the other-magic row swaps them for others.
    QByteArray bytes = "VCHM";
    // A file record: the tag F, the name's length as four little-endian bytes, the name, the
    // data's length as eight little-endian bytes, then the data. For /a.htm holding <p>a</p> that
    // is 1 + 4 + 6 + 8 + 8 = 27 bytes.
    Stream& file(const QByteArray& name, const QByteArray& data) {
        bytes += 'F';
        u32(name.size());
        bytes += name;
        u64(data.size());
        bytes += data;
        return *this;
    }
    // The end record: the tag E, a four-byte status and a four-byte name length, then the name;
    // with no name it is 9 bytes. The tests treat status 0 as a whole stream and 1, 2 and 3 as the
    // failures streamStatusesSayWhatWentWrong names, with 3 carrying the page's name.
    Stream& end(quint32 status, const QByteArray& name = {}) {
        bytes += 'E';
        u32(status);
        u32(name.size());
        bytes += name;
        return *this;
    }
    // Appends v as four bytes, lowest first, whatever the host's byte order.
    void u32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    }
    void u64(quint64 v) {
        char b[8];
        qToLittleEndian(v, b);
        bytes.append(b, 8);
    }
};

// A help file made byte by byte: the headers, one list chunk with the entries given (each
// entry's bytes stored as is, one after the other) and the stored bytes. Fields sit where
// chmlib reads them, so that a test can damage one of them.
struct CraftedChm {
    struct Entry {
        QByteArray name;
        quint64 section = 0;
        QByteArray data;
        quint64 length = quint64(-1);  // the data's own length unless given
    };
    // The header block starts at 0 and runs up to kDirOffset, the block tagged ITSP sits at kItsp,
    // and the first chunk follows 0x54 bytes later at kChunks; the damaged-directory rows patch
    // fields at offsets from these.
    static constexpr int kDirOffset = 0x60;
    static constexpr int kItsp = kDirOffset;
    static constexpr int kChunks = kDirOffset + 0x54;
    // Every chunk, list or index, is padded to this size, 512 bytes.
    static constexpr quint32 kChunkLength = 0x200;

    QList<Entry> entries;
    // Chunks after the list chunk, each kChunkLength bytes.
    QList<QByteArray> moreChunks;

    // Encodes v in groups of seven bits, highest group first, with the top bit set on every byte
    // but the last. For 300 the low group 0x2C is written first, then 300 >> 7 = 2 is prepended as
    // 0x82, giving 0x82 0x2C; zero gives a single zero byte.
    static QByteArray Number(quint64 v) {
        QByteArray out(1, char(v & 0x7f));
        for (v >>= 7; v; v >>= 7) out.prepend(char(0x80 | (v & 0x7f)));
        return out;
    }
    static void Put32(QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }
    static void Put64(QByteArray& b, int at, quint64 v) { qToLittleEndian(v, b.data() + at); }

    QByteArray bytes() const {
        QByteArray body;
        QByteArray content;
        for (const Entry& e : entries) {
            // A length of all ones marks that none was given, so an entry can claim more bytes
            // than it stores.
            const quint64 length = e.length == quint64(-1) ? quint64(e.data.size()) : e.length;
            // Each entry is its name's length, the name, its section, its offset within the stored
            // bytes and its length, every number encoded by Number; the offset is the size of the
            // data of all earlier entries.
            body += Number(quint64(e.name.size())) + e.name + Number(e.section) +
                    Number(quint64(content.size())) + Number(length);
            content += e.data;
        }
        QByteArray chunk("PMGL", 4);
        chunk += QByteArray(0x10, '\0');
        // The free space left after the chunk's 0x14-byte header and the entries: for the single
        // entry /a.htm the body is 1 + 6 + 1 + 1 + 1 = 10 bytes, so 512 - 20 - 10 = 482.
        Put32(chunk, 4, kChunkLength - 0x14 - quint32(body.size()));
        Put32(chunk, 0x0c, quint32(-1));
        // The field the tests patch as the next chunk holds all ones here, so the list ends with
        // this chunk.
        Put32(chunk, 0x10, quint32(-1));
        chunk += body;
        // Pads the list chunk to kChunkLength before the extra chunks follow, so chunk n starts n
        // * 512 bytes after kChunks.
        chunk.append(QByteArray(kChunkLength - chunk.size(), '\0'));
        for (const QByteArray& more : moreChunks) chunk += more;
        // The directory spans the ITSP block and every chunk: 0x54 + 512 = 596 bytes when there
        // are no extra chunks.
        const quint64 dirLength = 0x54 + quint64(chunk.size());

        // Starts as zeros up to the end of the ITSP block, so any field not set below reads as
        // zero.
        QByteArray file(kDirOffset + 0x54, '\0');
        file.replace(0, 4, "ITSF");
        Put32(file, 4, 3);
        Put32(file, 8, 0x60);
        Put64(file, 0x48, kDirOffset);
        Put64(file, 0x50, dirLength);
        // Where the stored bytes begin: after the header, the ITSP block and the chunks, which
        // adds up to kDirOffset + dirLength.
        Put64(file, 0x58, kDirOffset + dirLength);
        file.replace(kItsp, 4, "ITSP");
        Put32(file, kItsp + 4, 1);
        Put32(file, kItsp + 8, 0x54);
        // kItsp + 0x10 holds the chunk length, kItsp + 0x1c the index chunk, kItsp + 0x20 the
        // first list chunk and kItsp + 0x28 the number of chunks, as the damaged-directory rows
        // patch them.
        Put32(file, kItsp + 0x10, kChunkLength);
        Put32(file, kItsp + 0x1c, quint32(-1));  // no index chunk
        Put32(file, kItsp + 0x20, 0);            // the list starts at chunk 0
        // Counts the list chunk and each extra chunk, so with no extra chunk a first chunk of 5 is
        // past the last of 1 chunks.
        Put32(file, kItsp + 0x28, 1 + quint32(moreChunks.size()));
        return file + chunk + content;
    }
};

// A chunk of the index tree naming the chunks given.
QByteArray IndexChunk(const QList<quint64>& children) {
    // Each child is a name of length 1, the name /, and the child's chunk number; free space is
    // counted after an 8-byte header instead of the list chunk's 0x14 bytes.
    QByteArray body;
    for (quint64 child : children) body += CraftedChm::Number(1) + "/" + CraftedChm::Number(child);
    QByteArray chunk("PMGI", 4);
    chunk += QByteArray(4, '\0');
    CraftedChm::Put32(chunk, 4, CraftedChm::kChunkLength - 8 - quint32(body.size()));
    chunk += body;
    chunk.append(QByteArray(CraftedChm::kChunkLength - chunk.size(), '\0'));
    return chunk;
}

// A binary name: an escape sequence, a bell and bytes that are no UTF-8.
const QByteArray kBinaryName("/\x1b[2J\x07page\xff\xfe.htm");

// True only when every character is printable, so a message that carried the control bytes of a
// name through would fail.
bool Printable(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

}  // namespace

class tst_ChmArchive : public QObject {
    Q_OBJECT

    ChmProject m_project;
    // Path of the help file built in initTestCase; an empty path fails that setup, with the build
    // log as the message.
    QString m_chm;
    QTemporaryDir m_temp;

private slots:
    void initTestCase() {
        QString log;
        m_chm = m_project.Build(ChmProject::TwoPages(), &log);
        QVERIFY2(!m_chm.isEmpty(), qPrintable(log));
    }

    void readsBackATwoPageProject() {
        QString error;
        const std::optional<ChmArchive> archive = ChmArchive::Open(m_chm, &error);
        QVERIFY2(archive, qPrintable(error));
        // A successful open leaves the error text empty.
        QVERIFY(error.isEmpty());
        const QDir source(m_project.dir());
        for (const char* name :
             {"first.htm", "pages/second.htm", "pictures/blue.png", "two.hhc", "two.hhk"}) {
            const QString stored = QLatin1Char('/') + QLatin1String(name);
            QVERIFY2(archive->files().contains(stored), name);
            QCOMPARE(archive->file(stored), Read(source.filePath(QLatin1String(name))));
        }
        // Looked up as HTML Help does: any letter case, with or without the leading slash.
        QCOMPARE(archive->file(QStringLiteral("PAGES/Second.HTM")),
                 Read(source.filePath(QStringLiteral("pages/second.htm"))));
        QVERIFY(archive->contains(QStringLiteral("/#SYSTEM")));
        QVERIFY(!archive->contains(QStringLiteral("/missing.htm")));
        QVERIFY(archive->file(QStringLiteral("/missing.htm")).isEmpty());
        // Internal tables other than "/#SYSTEM" are left out.
        for (const QString& name : archive->files()) {
            QVERIFY2(!name.startsWith(QLatin1String("::")), qPrintable(name));
            QVERIFY2(!name.startsWith(QLatin1String("/$")), qPrintable(name));
        }
    }

    void systemFileNamesContentsIndexStartAndTitle() {
        const std::optional<ChmArchive> archive = ChmArchive::Open(m_chm);
        QVERIFY(archive);
        const ChmSystem system = ParseChmSystem(archive->file(QStringLiteral("/#SYSTEM")));
        QCOMPARE(system.contentsFile, QStringLiteral("two.hhc"));
        QCOMPARE(system.indexFile, QStringLiteral("two.hhk"));
        QCOMPARE(system.defaultTopic, QStringLiteral("first.htm"));
        QCOMPARE(system.title, QStringLiteral("Two Pages"));
    }

    void systemRecordsPastTheEndAreDropped() {
        // Four leading bytes, then records of a two-byte code and a two-byte length, both
        // little-endian, each followed by that many bytes; in these rows code 3 gives the title
        // and code 2 the default topic.
        QByteArray data("\3\0\0\0", 4);
        data += QByteArray("\3\0\5\0Help\0", 9);       // title "Help"
        data += QByteArray("\2\0\40\0index.htm", 13);  // claims 32 bytes, has 9
        const ChmSystem system = ParseChmSystem(data);
        QCOMPARE(system.title, QStringLiteral("Help"));
        // The record that claims 32 bytes but has only 9 is dropped whole, not cut to what is
        // there.
        QVERIFY(system.defaultTopic.isEmpty());
        QVERIFY(ParseChmSystem(QByteArray()).title.isEmpty());
        // The four leading bytes and a code with no length after it give no title, just as empty
        // input does.
        QVERIFY(ParseChmSystem(QByteArray("\3\0\0\0\3\0", 6)).title.isEmpty());
    }

    void refusesWhatIsNoHelpFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        const QByteArray chm = Read(m_chm);
        QTest::newRow("empty") << QByteArray() << "is not a compiled HTML Help file.";
        QTest::newRow("text") << QByteArray("just some text\n")
                              << "is not a compiled HTML Help file.";
        // The first 0x60 bytes alone still count as no help file, while half the file is called
        // damaged.
        QTest::newRow("header only") << chm.left(0x60) << "is not a compiled HTML Help file.";
        QTest::newRow("half") << chm.left(chm.size() / 2) << "is damaged";
        QTest::newRow("other magic")
            << QByteArray("ITOL").append(chm.mid(4)) << "is not a compiled HTML Help file.";
    }

    void refusesWhatIsNoHelpFile() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        const QString path = m_temp.filePath(QStringLiteral("bad.chm"));
        Write(path, content);
        QString error;
        QVERIFY(!ChmArchive::Open(path, &error));
        QVERIFY2(error.contains(expected), qPrintable(error));
        // Every row's message must also name the path that was opened.
        QVERIFY2(error.contains(path), qPrintable(error));
    }

    void refusesFoldersPipesAndMissingFiles() {
        QString error;
        QVERIFY(!ChmArchive::Open(m_temp.path(), &error));
        QCOMPARE(error,
                 QStringLiteral("The help file %1 is a folder, not a file.").arg(m_temp.path()));
        const QString missing = m_temp.filePath(QStringLiteral("none.chm"));
        QVERIFY(!ChmArchive::Open(missing, &error));
        QVERIFY2(error.startsWith(QStringLiteral("The help file %1 cannot be read: ").arg(missing)),
                 qPrintable(error));
        const QString fifo = m_temp.filePath(QStringLiteral("pipe.chm"));
        // A named pipe is refused with its own message, just as the folder and the missing file
        // each get theirs.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!ChmArchive::Open(fifo, &error));
        QCOMPARE(error, QStringLiteral("The help file %1 is not a regular file.").arg(fifo));
    }

    // The reading library divides by the window size of the compressed section; a file with a
    // window of zero stops its process with a division by zero. Only the reading child dies.
    void aFileThatBreaksTheReaderIsRefused() {
        QByteArray chm = Read(m_chm);
        const qsizetype at = chm.indexOf("LZXC");
        QVERIFY(at > 0);
        qToLittleEndian<quint32>(0, chm.data() + at + 12);
        const QString path = m_temp.filePath(QStringLiteral("window0.chm"));
        Write(path, chm);
        QString error;
        QVERIFY(!ChmArchive::Open(path, &error));
        // The child's failure comes back as the same message an unreadable table gives, while this
        // process keeps running.
        QCOMPARE(
            error,
            QStringLiteral("The help file %1 is damaged: its tables cannot be read.").arg(path));
        // The process goes on reading good files.
        QVERIFY(ChmArchive::Open(m_chm));
    }

    // Seeded damage in the tables and the compressed data: each copy either reads or is refused
    // with a message, and this process survives all of them.
    void damagedCopiesNeverTakeTheProcessDown() {
        const QByteArray chm = Read(m_chm);
        // A fixed seed makes the 150 damaged copies the same on every run, so any failure can be
        // repeated.
        QRandomGenerator random(15);
        const QString path = m_temp.filePath(QStringLiteral("damaged.chm"));
        int refused = 0;
        for (int round = 0; round < 150; ++round) {
            QByteArray copy = chm;
            const int changes = 1 + random.bounded(6);
            for (int i = 0; i < changes; ++i) {
                // Half the changes land in the first 0x1400 bytes, or anywhere in the copy when it
                // is shorter, and the rest land anywhere in the file.
                const qsizetype at = random.bounded(2)
                                         ? random.bounded(qMin<qsizetype>(0x1400, copy.size()))
                                         : random.bounded(copy.size());
                copy[at] = char(random.bounded(256));
            }
            // In about one round in five, the copy is also cut at a random length.
            if (random.bounded(5) == 0) copy.truncate(random.bounded(copy.size()));
            Write(path, copy);
            QString error;
            const std::optional<ChmArchive> archive = ChmArchive::Open(path, &error);
            if (!archive) {
                ++refused;
                // An accepted copy needs no further check; a refused one must give a message that
                // starts with The and names the file.
                QVERIFY2(error.startsWith(QStringLiteral("The ")) && error.contains(path),
                         qPrintable(error));
            }
        }
        // At least one of the 150 copies has to be refused, so that the damage is known to reach
        // the checks.
        QVERIFY(refused > 0);
    }

    // A file made by hand, stored without compression, reads back through chmlib.
    void aCraftedFileReadsBack() {
        CraftedChm crafted;
        // The entries named /, /#STRINGS and ::DataSpace/NameList are stored in the directory but,
        // as the comparison below shows, left out of files().
        crafted.entries = {{"/", 0, {}},
                           {"/a.htm", 0, "<p>a</p>"},
                           {"/#STRINGS", 0, "xx"},
                           {"/pictures/b.png", 0, QByteArray("\x89PNG\0", 5)},
                           {"::DataSpace/NameList", 0, "n"}};
        const QString path = m_temp.filePath(QStringLiteral("crafted.chm"));
        Write(path, crafted.bytes());
        QString error;
        const std::optional<ChmArchive> archive = ChmArchive::Open(path, &error);
        QVERIFY2(archive, qPrintable(error));
        QCOMPARE(archive->files(), QStringList({"/a.htm", "/pictures/b.png"}));
        QCOMPARE(archive->file(QStringLiteral("/a.htm")), QByteArray("<p>a</p>"));
        QCOMPARE(archive->file(QStringLiteral("/pictures/b.png")), QByteArray("\x89PNG\0", 5));

        // ChmDirectory::Read takes the raw bytes and lists every entry as stored, so all 5 come
        // back, and the second one has the 8 bytes of <p>a</p>.
        const std::optional<ChmDirectory> directory = ChmDirectory::Read(crafted.bytes());
        QVERIFY(directory);
        QCOMPARE(directory->entries().size(), 5);
        QCOMPARE(directory->entries()[1].name, QByteArray("/a.htm"));
        QCOMPARE(directory->entries()[1].length, quint64(8));
    }

    // Damaged directories are refused at once, with a message that names the file and says what
    // is wrong in printable text; none is walked more than once or read as an empty help file.
    void damagedDirectoriesAreRefused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        CraftedChm crafted;
        crafted.entries = {{"/a.htm", 0, "<p>a</p>"}};
        const QByteArray good = crafted.bytes();
        // A copy of the good file with a single 32-bit field overwritten, so that each row breaks
        // one thing.
        const auto patched = [&good](int at, quint32 value) {
            QByteArray copy = good;
            CraftedChm::Put32(copy, at, value);
            return copy;
        };
        // 0 is the list chunk's own number, so following the next chunk would never end.
        QTest::newRow("chunk naming itself as the next")
            << patched(CraftedChm::kChunks + 0x10, 0)
            << "its directory chunks form a loop at chunk 0";
        // The huge length appears in the message in decimal, next to the directory's size.
        QTest::newRow("chunk length 0x7FFFFFF0")
            << patched(CraftedChm::kItsp + 0x10, 0x7FFFFFF0)
            << "its directory chunks of 2147483632 bytes do not fit in its directory of 512 bytes";
        QTest::newRow("chunk length 0")
            << patched(CraftedChm::kItsp + 0x10, 0) << "its directory chunks of 0 bytes do not fit";
        // With a single chunk only chunk 0 exists, so chunk 5 is past the last one.
        QTest::newRow("first chunk past the end")
            << patched(CraftedChm::kItsp + 0x20, 5)
            << "its first directory chunk (5) is past the last of its 1 chunks";
        QTest::newRow("index past the end")
            << patched(CraftedChm::kItsp + 0x1c, 9) << "its directory index (9) is past the last";
        QByteArray noDirectory = good;
        CraftedChm::Put64(noDirectory, 0x50, 0);
        QTest::newRow("directory length 0")
            << noDirectory << "its directory has a length of 0 bytes";
        QByteArray longDirectory = good;
        // 2^40 bytes, far more than the file holds.
        CraftedChm::Put64(longDirectory, 0x50, quint64(1) << 40);
        QTest::newRow("directory past the end")
            << longDirectory << "its directory runs past the end of the file";
        QTest::newRow("next chunk past the end")
            << patched(CraftedChm::kChunks + 0x10, 3) << "names a next chunk past the last";
        // 0x1F0 is 496 bytes, more than the 512 - 0x14 = 492 bytes a list chunk has after its
        // header.
        QTest::newRow("free space beyond the chunk")
            << patched(CraftedChm::kChunks + 4, 0x1F0) << "has more free space than room";

        CraftedChm indexLoop = crafted;
        // Chunk 1 is an index naming chunks 0 and 1; with the index set to start at chunk 1, it
        // names itself.
        indexLoop.moreChunks = {IndexChunk({0, 1})};
        QByteArray loop = indexLoop.bytes();
        CraftedChm::Put32(loop, CraftedChm::kItsp + 0x1c, 1);
        QTest::newRow("index naming itself")
            << loop << "its directory index forms a loop at chunk 1";

        CraftedChm binary;
        // The entry claims 1000000 bytes while only one is stored; the message shows each control
        // byte and each non-UTF-8 byte of the name as a question mark.
        binary.entries = {{kBinaryName, 0, "x", 1000000}};
        QTest::newRow("binary name past the end")
            << binary.bytes() << "its file /?[2J?page??.htm runs past the end of the help file";
        CraftedChm unknown;
        // Section 7 is refused as unknown, while sections 0 and 1 are the ones the other entries
        // use.
        unknown.entries = {{kBinaryName, 7, "x"}};
        QTest::newRow("unknown section")
            << unknown.bytes() << "its file /?[2J?page??.htm lies in an unknown section";
        // Nothing is compressed in a crafted file, so chmlib cannot read a compressed page.
        CraftedChm compressed;
        compressed.entries = {{kBinaryName, 1, "x"}};
        QTest::newRow("unreadable page with a binary name")
            << compressed.bytes() << "its page /?[2J?page??.htm cannot be read";
    }

    void damagedDirectoriesAreRefused() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        const QString path = m_temp.filePath(QStringLiteral("damaged directory.chm"));
        Write(path, content);
        QString error;
        QVERIFY(!ChmArchive::Open(path, &error));
        QVERIFY2(error.startsWith(QStringLiteral("The help file %1 is damaged: ").arg(path)),
                 qPrintable(error));
        QVERIFY2(error.contains(expected), qPrintable(error));
        QVERIFY2(Printable(error), qPrintable(error));
    }

    // Each chunk is read at most twice (once in the chain, once in the index), however the
    // chunks point at each other: the work is bounded by the file's size.
    void chunksAreReadAtMostTwice() {
        CraftedChm crafted;
        crafted.entries = {{"/a.htm", 0, "<p>a</p>"}};
        // Chunk 1 is an index naming chunk 0, and chunk 2 one naming chunks 0 and 1; starting the
        // index at chunk 2 reaches chunk 0 twice, once directly and once through chunk 1.
        crafted.moreChunks = {IndexChunk({0}), IndexChunk({0, 1})};
        QByteArray file = crafted.bytes();
        CraftedChm::Put32(file, CraftedChm::kItsp + 0x1c, 2);
        qint64 read = 0;
        // Adds up every byte it hands out, so that the test can bound the reading work.
        const ChmDirectory::Reader reader = [&](quint64 offset, qint64 length) {
            read += length;
            return file.mid(qint64(offset), length);
        };
        ChmDirectory::Problem problem;
        QVERIFY(!ChmDirectory::Read(quint64(file.size()), reader, &problem));
        QCOMPARE(problem.why, QStringLiteral("its directory index forms a loop at chunk 0"));
        // Even though the walk stops at the loop, the bytes read stay within twice the file's
        // size.
        QVERIFY2(read <= 2 * file.size(), qPrintable(QString::number(read)));

        // The chain of list chunks likewise, the chunk naming itself as the next.
        file = crafted.bytes();
        CraftedChm::Put32(file, CraftedChm::kChunks + 0x10, 0);
        read = 0;
        QVERIFY(!ChmDirectory::Read(quint64(file.size()), reader, &problem));
        QCOMPARE(problem.why, QStringLiteral("its directory chunks form a loop at chunk 0"));
        QVERIFY2(read <= 2 * file.size(), qPrintable(QString::number(read)));
    }

    void streamsThatAreNotWholeAreRefused_data() {
        QTest::addColumn<QByteArray>("stream");
        // A whole stream: the magic, one file record and an end record with status 0.
        const QByteArray good = Stream().file("/a.htm", "<p>a</p>").end(0).bytes;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("other magic") << QByteArray("XCHM").append(good.mid(4));
        QTest::newRow("no end record") << Stream().file("/a.htm", "x").bytes;
        // The nameless end record is 9 bytes, so cutting 12 also drops the last 3 bytes of the
        // file's data.
        QTest::newRow("cut in a file") << good.left(good.size() - 12);
        QTest::newRow("bytes after the end") << good + "x";
        // Only the magic, followed by a tag that is neither F nor E.
        QTest::newRow("unknown tag") << QByteArray("VCHMQ");
        QTest::newRow("empty name") << Stream().file("", "x").end(0).bytes;
        // A name of 600 bytes is refused as a whole stream error.
        QTest::newRow("name too long") << Stream().file(QByteArray(600, 'a'), "x").end(0).bytes;
        Stream huge;
        huge.bytes += 'F';
        huge.u32(6);
        huge.bytes += "/a.htm";
        // The record claims 2^62 bytes of data and carries none.
        huge.u64(quint64(1) << 62);
        QTest::newRow("length beyond the stream") << huge.bytes;
        QTest::newRow("unknown status") << Stream().end(9).bytes;
        // The end record claims a name of 6 bytes but carries only 4.
        QTest::newRow("end name cut") << Stream().end(3, "/x.htm").bytes.chopped(2);
    }

    void streamsThatAreNotWholeAreRefused() {
        QFETCH(QByteArray, stream);
        QString error;
        // Every malformed stream gives the same message, whatever part of it is wrong.
        QVERIFY(!ChmArchive::FromStream(stream, QStringLiteral("/h/x.chm"), &error));
        QCOMPARE(error,
                 QStringLiteral("The help file /h/x.chm is damaged: its tables cannot be read."));
    }

    void streamStatusesSayWhatWentWrong_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not a help file")
            << Stream().end(1).bytes << "The file /h/x.chm is not a compiled HTML Help file.";
        QTest::newRow("too large")
            << Stream().end(2).bytes
            << "The help file /h/x.chm holds more than 256 MB or 65536 files.";
        QTest::newRow("unreadable page")
            << Stream().file("/a.htm", "a").end(3, "/b.htm").bytes
            << "The help file /h/x.chm is damaged: its page /b.htm cannot be read.";
        QTest::newRow("unreadable page with a binary name")
            << Stream().end(3, kBinaryName).bytes
            << "The help file /h/x.chm is damaged: its page /?[2J?page??.htm cannot be read.";
    }

    void streamStatusesSayWhatWentWrong() {
        QFETCH(QByteArray, stream);
        QFETCH(QString, expected);
        QString error;
        QVERIFY(!ChmArchive::FromStream(stream, QStringLiteral("/h/x.chm"), &error));
        QCOMPARE(error, expected);
    }

    void aWholeStreamGivesItsFiles() {
        const QByteArray stream = Stream()
                                      .file("/a.htm", "A")
                                      .file("/Dir/B.png", QByteArray("\0b", 2))
                                      .file("/A.HTM", "dup")
                                      .file("/empty.txt", "")
                                      .end(0)
                                      .bytes;
        const std::optional<ChmArchive> archive =
            ChmArchive::FromStream(stream, QStringLiteral("/h/x.chm"));
        QVERIFY(archive);
        // /A.HTM differs from /a.htm only in letter case, so it is dropped as a duplicate and the
        // first one's bytes stay; files() keeps the stream's order.
        QCOMPARE(archive->files(), QStringList({"/a.htm", "/Dir/B.png", "/empty.txt"}));
        // Lookups ignore letter case and accept a name without its leading slash.
        QCOMPARE(archive->file(QStringLiteral("a.htm")), QByteArray("A"));
        QCOMPARE(archive->file(QStringLiteral("/dir/b.png")), QByteArray("\0b", 2));
        // A file with no bytes is still listed and found.
        QVERIFY(archive->contains(QStringLiteral("/empty.txt")));
    }
};

QTEST_GUILESS_MAIN(tst_ChmArchive)
#include "tst_chmarchive.moc"
