#include "platform/helpfile/ChmArchive.h"
#include "platform/helpfile/ChmSystem.h"

#include "support/core/ChmProject.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

namespace {

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

// The stream the reading child writes, built by hand.
struct Stream {
    QByteArray bytes = "VCHM";
    Stream& file(const QByteArray& name, const QByteArray& data) {
        bytes += 'F';
        u32(name.size());
        bytes += name;
        u64(data.size());
        bytes += data;
        return *this;
    }
    Stream& end(quint32 status, const QByteArray& name = {}) {
        bytes += 'E';
        u32(status);
        u32(name.size());
        bytes += name;
        return *this;
    }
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

}  // namespace

class tst_ChmArchive : public QObject {
    Q_OBJECT

    ChmProject m_project;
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
        QByteArray data("\3\0\0\0", 4);
        data += QByteArray("\3\0\5\0Help\0", 9);       // title "Help"
        data += QByteArray("\2\0\40\0index.htm", 13);  // claims 32 bytes, has 9
        const ChmSystem system = ParseChmSystem(data);
        QCOMPARE(system.title, QStringLiteral("Help"));
        QVERIFY(system.defaultTopic.isEmpty());
        QVERIFY(ParseChmSystem(QByteArray()).title.isEmpty());
        QVERIFY(ParseChmSystem(QByteArray("\3\0\0\0\3\0", 6)).title.isEmpty());
    }

    void refusesWhatIsNoHelpFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        const QByteArray chm = Read(m_chm);
        QTest::newRow("empty") << QByteArray() << "is not a compiled HTML Help file.";
        QTest::newRow("text") << QByteArray("just some text\n")
                              << "is not a compiled HTML Help file.";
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
        QRandomGenerator random(15);
        const QString path = m_temp.filePath(QStringLiteral("damaged.chm"));
        int refused = 0;
        for (int round = 0; round < 150; ++round) {
            QByteArray copy = chm;
            const int changes = 1 + random.bounded(6);
            for (int i = 0; i < changes; ++i) {
                const qsizetype at = random.bounded(2)
                                         ? random.bounded(qMin<qsizetype>(0x1400, copy.size()))
                                         : random.bounded(copy.size());
                copy[at] = char(random.bounded(256));
            }
            if (random.bounded(5) == 0) copy.truncate(random.bounded(copy.size()));
            Write(path, copy);
            QString error;
            const std::optional<ChmArchive> archive = ChmArchive::Open(path, &error);
            if (!archive) {
                ++refused;
                QVERIFY2(error.startsWith(QStringLiteral("The ")) && error.contains(path),
                         qPrintable(error));
            }
        }
        QVERIFY(refused > 0);
    }

    void streamsThatAreNotWholeAreRefused_data() {
        QTest::addColumn<QByteArray>("stream");
        const QByteArray good = Stream().file("/a.htm", "<p>a</p>").end(0).bytes;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("other magic") << QByteArray("XCHM").append(good.mid(4));
        QTest::newRow("no end record") << Stream().file("/a.htm", "x").bytes;
        QTest::newRow("cut in a file") << good.left(good.size() - 12);
        QTest::newRow("bytes after the end") << good + "x";
        QTest::newRow("unknown tag") << QByteArray("VCHMQ");
        QTest::newRow("empty name") << Stream().file("", "x").end(0).bytes;
        QTest::newRow("name too long") << Stream().file(QByteArray(600, 'a'), "x").end(0).bytes;
        Stream huge;
        huge.bytes += 'F';
        huge.u32(6);
        huge.bytes += "/a.htm";
        huge.u64(quint64(1) << 62);
        QTest::newRow("length beyond the stream") << huge.bytes;
        QTest::newRow("unknown status") << Stream().end(9).bytes;
        QTest::newRow("end name cut") << Stream().end(3, "/x.htm").bytes.chopped(2);
    }

    void streamsThatAreNotWholeAreRefused() {
        QFETCH(QByteArray, stream);
        QString error;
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
        QCOMPARE(archive->files(), QStringList({"/a.htm", "/Dir/B.png", "/empty.txt"}));
        QCOMPARE(archive->file(QStringLiteral("a.htm")), QByteArray("A"));
        QCOMPARE(archive->file(QStringLiteral("/dir/b.png")), QByteArray("\0b", 2));
        QVERIFY(archive->contains(QStringLiteral("/empty.txt")));
    }
};

QTEST_GUILESS_MAIN(tst_ChmArchive)
#include "tst_chmarchive.moc"
