/*
 * Tests IniStore's reading and writing of keys in a system.ini inside a temporary Wine prefix,
 * reached through a DOS path that Prefix maps to a file under drive_c. Each test builds a
 * TempPrefix from ini bytes, then a Prefix and a FailureLog, and hands both to IniStore. Failures
 * land in the log rather than being thrown, and anyWritten tells whether any file was saved.
 * Data-driven rows check lookups and the exact bytes that writes produce. The other tests cover
 * creating a missing file, keeping the file mode, failure reports, unreadable files and symbolic
 * links.
 */
#include "platform/machine/Prefix.h"
#include "stores/FailureLog.h"
#include "stores/IniStore.h"
#include "support/core/TempPrefix.h"
#include "support/core/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The DOS name most tests use. It maps to drive_c/windows/system.ini, which the tests read
// directly to check bytes.
const QString kSystemIni = QStringLiteral("C:\\WINDOWS\\system.ini");

// A CRLF file holding the cases the parser must handle: a comment between sections, a key and
// value padded with blanks, a commented-out key, a line with no '=', a duplicate key, a section
// holding only a comment and blank lines, and a last section with no trailing blank line.
const QByteArray kWin98Ini =
    "[boot]\r\n"
    "shell=Explorer.exe\r\n"
    "\r\n"
    "; tuned by hand\r\n"
    "[386Enh]\r\n"
    "ebios=*ebios\r\n"
    "  PageBuffers = 4  \r\n"
    ";32BitDiskAccess=ON\r\n"
    "odd line without equals\r\n"
    "DMABufferSize=16\r\n"
    "DMABufferSize=64\r\n"
    "\r\n"
    "[vcache]\r\n"
    "; sizes in KB\r\n"
    "\r\n"
    "\r\n"
    "[mci]\r\n"
    "cdaudio=mcicda.drv\r\n";

}  // namespace

class tst_IniStore : public QObject {
    Q_OBJECT

private slots:
    void readKey_data();
    void readKey();
    void writeKey_data();
    void writeKey();
    void writtenTextReadsBack();
    void missingFileIsCreatedOnWrite();
    void saveKeepsModeAndLeavesNoTemporaryFile();
    void failedWriteIsRecordedWithFileAndReason_data();
    void failedWriteIsRecordedWithFileAndReason();
    void unreadableFileIsNotReplaced();
    void linkedFileIsWrittenOnlyInsideTheMachine();
};

void tst_IniStore::readKey_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Section and key names match regardless of case, so "386enh" finds [386Enh] and "EBIOS" finds
    // ebios.
    QTest::newRow("section and key in any case") << "386enh"
                                                 << "EBIOS"
                                                 << "*ebios";
    // Blanks are trimmed around the key and the value, so "  PageBuffers = 4  " reads as "4".
    QTest::newRow("blanks around key and value") << "386Enh"
                                                 << "pagebuffers"
                                                 << "4";
    // Of DMABufferSize=16 and DMABufferSize=64, the first one wins.
    QTest::newRow("first of duplicate keys") << "386enh"
                                             << "DMABufferSize"
                                             << "16";
    // A ';' line is a comment, so ;32BitDiskAccess=ON is not found and the read gives an empty
    // result.
    QTest::newRow("commented-out key is missing") << "386enh"
                                                  << "32BitDiskAccess"
                                                  << "";
    // shell lives in [boot]. A lookup only searches the lines of its own section.
    QTest::newRow("key of another section") << "386enh"
                                            << "shell"
                                            << "";
    QTest::newRow("missing section") << "nosuch"
                                     << "shell"
                                     << "";
    QTest::newRow("empty section") << "vcache"
                                   << "MaxFileCache"
                                   << "";
    // The file's last line still parses, and "MCI" matches [mci].
    QTest::newRow("last line") << "MCI"
                               << "cdaudio"
                               << "mcicda.drv";
}

void tst_IniStore::readKey() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    TempPrefix machine({}, {}, kWin98Ini);
    const Prefix prefix(machine.dir());
    FailureLog failures;
    IniStore ini(prefix, failures);
    QCOMPARE(ini.ReadKey(kSystemIni, section, key), expected);
    // Reads never log failures, not even for missing sections or keys.
    QVERIFY(failures.isEmpty());
}

void tst_IniStore::writeKey_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("after");

    // Only the matched line is rewritten, trimmed to key=value and keeping the file's spelling of
    // the key: "  PageBuffers = 4  " becomes "PageBuffers=32" although the key was given as
    // "pagebuffers".
    QTest::newRow("replace keeps every other byte")
        << kWin98Ini << "386enh"
        << "pagebuffers"
        << "32" << QByteArray(kWin98Ini).replace("  PageBuffers = 4  \r\n", "PageBuffers=32\r\n");
    // Only the first duplicate changes. 16 becomes 64, so both lines then read 64.
    QTest::newRow("only the first duplicate replaced")
        << kWin98Ini << "386ENH"
        << "dmabuffersize"
        << "64" << QByteArray(kWin98Ini).replace("DMABufferSize=16\r\n", "DMABufferSize=64\r\n");
    // A new key goes after the section's last non-blank line and ahead of the blank line before
    // [vcache]. The commented-out ;32BitDiskAccess line is left as it is.
    QTest::newRow("new key at the end of its section, before blank lines")
        << kWin98Ini << "386enh"
        << "32BitDiskAccess"
        << "ON"
        << QByteArray(kWin98Ini).replace("DMABufferSize=64\r\n",
                                         "DMABufferSize=64\r\n32BitDiskAccess=ON\r\n");
    // With no key lines in the section, the new key follows the comment and comes before the two
    // blank lines.
    QTest::newRow("new key in a section of comments and blanks")
        << kWin98Ini << "vcache"
        << "MinFileCache"
        << "4096"
        << QByteArray(kWin98Ini).replace("; sizes in KB\r\n",
                                         "; sizes in KB\r\nMinFileCache=4096\r\n");
    // In the last section the key is simply appended to the end of the file.
    QTest::newRow("new key in the last section")
        << kWin98Ini << "mci"
        << "vcr"
        << "mcivisca.drv" << kWin98Ini + "vcr=mcivisca.drv\r\n";
    // A missing section is appended after one blank line, spelled as given, with its key below it.
    QTest::newRow("missing section gains section and key")
        << QByteArray("[boot]\r\nshell=Explorer.exe\r\n") << "386enh"
        << "PageBuffers"
        << "32" << QByteArray("[boot]\r\nshell=Explorer.exe\r\n\r\n[386enh]\r\nPageBuffers=32\r\n");
    // The line ending is taken from the file, so an LF file gets LF on the new line too.
    QTest::newRow("LF file stays LF")
        << QByteArray("[boot]\nshell=Explorer.exe\n") << "boot"
        << "drivers"
        << "mmsystem.dll" << QByteArray("[boot]\nshell=Explorer.exe\ndrivers=mmsystem.dll\n");
    // A last line with no line end gets one before the new key is added.
    QTest::newRow("last line without line end")
        << QByteArray("[386enh]\r\nebios=*ebios") << "386enh"
        << "PageBuffers"
        << "32" << QByteArray("[386enh]\r\nebios=*ebios\r\nPageBuffers=32\r\n");
    // An empty file gets the section and key with CRLF and no leading blank line.
    QTest::newRow("empty file") << QByteArray() << "386enh"
                                << "PageBuffers"
                                << "32" << QByteArray("[386enh]\r\nPageBuffers=32\r\n");
    // The key above the first header belongs to no section. [386enh] therefore gains its own
    // PageBuffers, and the stray line is kept.
    QTest::newRow("lines before any section are not a section")
        << QByteArray("PageBuffers=4\r\n[386enh]\r\n") << "386enh"
        << "PageBuffers"
        << "32" << QByteArray("PageBuffers=4\r\n[386enh]\r\nPageBuffers=32\r\n");
    // Every CR and LF in the text becomes a space, so "32\r\n[boot]\nshell=x" turns into "32
    // [boot] shell=x", with two spaces for the CRLF.
    QTest::newRow("line breaks in the text cannot add lines")
        << QByteArray("[386enh]\r\n") << "386enh"
        << "PageBuffers"
        << "32\r\n[boot]\nshell=x" << QByteArray("[386enh]\r\nPageBuffers=32  [boot] shell=x\r\n");
    // Text is saved as Windows-1252: ë becomes byte 0xEB and € becomes 0x80.
    QTest::newRow("Windows-1252 text")
        << QByteArray("[386enh]\r\n") << "386enh"
        << "Owner" << QString::fromUtf8("Zoë €") << QByteArray("[386enh]\r\nOwner=Zo\xEB \x80\r\n");
}

void tst_IniStore::writeKey() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QByteArray, after);

    TempPrefix machine({}, {}, before);
    const Prefix prefix(machine.dir());
    FailureLog failures;
    IniStore ini(prefix, failures);
    ini.WriteKey(kSystemIni, section, key, text);
    // Prints the logged failures, so a failing row explains itself.
    QVERIFY2(failures.isEmpty(), qPrintable(failures.entries().join(QLatin1Char('\n'))));
    QCOMPARE(machine.read(QStringLiteral("drive_c/windows/system.ini")), after);
}

// Keys written through the store read back through the same store under a different case, and
// untouched keys keep their values.
void tst_IniStore::writtenTextReadsBack() {
    TempPrefix machine({}, {}, kWin98Ini);
    const Prefix prefix(machine.dir());
    FailureLog failures;
    IniStore ini(prefix, failures);
    ini.WriteKey(kSystemIni, QStringLiteral("386enh"), QStringLiteral("ConservativeSwapfileUsage"),
                 QStringLiteral("1"));
    ini.WriteKey(kSystemIni, QStringLiteral("vcache"), QStringLiteral("MaxFileCache"),
                 QStringLiteral("16384"));
    QCOMPARE(ini.ReadKey(kSystemIni, QStringLiteral("386Enh"),
                         QStringLiteral("conservativeswapfileusage")),
             QStringLiteral("1"));
    QCOMPARE(ini.ReadKey(kSystemIni, QStringLiteral("VCACHE"), QStringLiteral("MaxFileCache")),
             QStringLiteral("16384"));
    QCOMPARE(ini.ReadKey(kSystemIni, QStringLiteral("boot"), QStringLiteral("shell")),
             QStringLiteral("Explorer.exe"));
}

void tst_IniStore::missingFileIsCreatedOnWrite() {
    TempPrefix machine;
    // Removes the ini that a default TempPrefix provides, so the store starts with no file.
    QVERIFY(QFile::remove(machine.path(QStringLiteral("drive_c/windows/system.ini"))));
    const Prefix prefix(machine.dir());
    FailureLog failures;
    IniStore ini(prefix, failures);

    // Reading a missing file gives an empty result and must not create the file.
    QCOMPARE(ini.ReadKey(kSystemIni, QStringLiteral("386enh"), QStringLiteral("PageBuffers")),
             QString());
    QVERIFY(!QFile::exists(machine.path(QStringLiteral("drive_c/windows/system.ini"))));

    // The name as the tool writes it finds the folder; a new file takes the name as written.
    ini.WriteKey(QStringLiteral("C:\\WINDOWS\\SYSTEM.INI"), QStringLiteral("386enh"),
                 QStringLiteral("PageBuffers"), QStringLiteral("32"));
    QVERIFY(failures.isEmpty());
    // anyWritten records that a save happened, separately from whether anything failed.
    QVERIFY(failures.anyWritten());
    QCOMPARE(machine.read(QStringLiteral("drive_c/windows/SYSTEM.INI")),
             QByteArray("[386enh]\r\nPageBuffers=32\r\n"));
}

void tst_IniStore::saveKeepsModeAndLeavesNoTemporaryFile() {
    TempPrefix machine({}, {}, kWin98Ini);
    const QString file = machine.path(QStringLiteral("drive_c/windows/system.ini"));
    // Mode 0600 is set before the write, so the check below shows the save keeps it rather than
    // applying default permissions.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    const Prefix prefix(machine.dir());
    FailureLog failures;
    IniStore ini(prefix, failures);
    ini.WriteKey(kSystemIni, QStringLiteral("386enh"), QStringLiteral("PageBuffers"),
                 QStringLiteral("32"));

    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    // Only permission bits are compared; the mask drops the file-type bits.
    QCOMPARE(st.st_mode & 07777, 0600u);
    // Hidden is included so that a leftover dot-named temporary file would be listed. Only
    // system.ini may remain.
    QCOMPARE(
        QDir(machine.path(QStringLiteral("drive_c/windows"))).entryList(QDir::Files | QDir::Hidden),
        QStringList{QStringLiteral("system.ini")});
}

void tst_IniStore::failedWriteIsRecordedWithFileAndReason_data() {
    QTest::addColumn<QString>("dosFile");
    QTest::addColumn<QString>("named");  // text the failure must hold
    QTest::addColumn<QString>("reason");

    // Tests run as root, so a folder that is a file stands for an unwritable place.
    QTest::newRow("folder is a file") << "C:\\NOTADIR\\system.ini"
                                      << "drive_c/notadir/system.ini"
                                      << "Not a directory";
    // With nothing on disk to match, the reported path keeps the case from the DOS name
    // (NOFOLDER). In the row above, NOTADIR matched the existing notadir instead.
    QTest::newRow("folder missing") << "C:\\NOFOLDER\\system.ini"
                                    << "drive_c/NOFOLDER/system.ini"
                                    << "No such file";
    // A drive the prefix does not map is reported by its DOS name, since there is no host path to
    // show.
    QTest::newRow("unknown drive") << "Q:\\WINDOWS\\system.ini"
                                   << "Q:\\WINDOWS\\system.ini"
                                   << "no such drive";
}

void tst_IniStore::failedWriteIsRecordedWithFileAndReason() {
    QFETCH(QString, dosFile);
    QFETCH(QString, named);
    QFETCH(QString, reason);

    TempPrefix machine({}, {}, kWin98Ini);
    // A plain file placed where drive_c/notadir would need to be a folder.
    machine.write(QStringLiteral("drive_c/notadir"), "a file");
    const Prefix prefix(machine.dir());
    FailureLog failures;
    IniStore ini(prefix, failures);
    ini.WriteKey(dosFile, QStringLiteral("386enh"), QStringLiteral("PageBuffers"),
                 QStringLiteral("32"));

    // Each failed write leaves exactly one entry, holding both the path and the system's reason.
    QCOMPARE(failures.entries().size(), 1);
    const QString message = failures.entries().first();
    QVERIFY2(message.contains(named), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY(!failures.anyWritten());
    // A failed write must touch neither the blocking file nor the real system.ini.
    QCOMPARE(machine.read(QStringLiteral("drive_c/notadir")), QByteArray("a file"));
    QCOMPARE(machine.read(QStringLiteral("drive_c/windows/system.ini")), kWin98Ini);
}

// A system.ini that exists but cannot be read is left as it is, not replaced by a file holding
// the one key written. Run with no rights beyond the mode bits: root could read it anyway.
void tst_IniStore::unreadableFileIsNotReplaced() {
    TempPrefix machine({}, {}, kWin98Ini);
    const QString file = machine.path(QStringLiteral("drive_c/windows/system.ini"));
    // Write-only, so the owner may replace the file but cannot read it.
    QVERIFY(QFile::setPermissions(file, QFile::WriteOwner));
    // The lambda returns 1 for a wrong entry count or a recorded save, 2 for the wrong message and
    // 0 when everything matches.
    const int result = Unprivileged::Run(machine.dir(), [&] {
        const Prefix prefix(machine.dir());
        FailureLog failures;
        IniStore ini(prefix, failures);
        ini.WriteKey(kSystemIni, QStringLiteral("386enh"), QStringLiteral("PageBuffers"),
                     QStringLiteral("32"));
        if (failures.entries().size() != 1 || failures.anyWritten()) return 1;
        const QString& message = failures.entries().first();
        return message.startsWith(QStringLiteral("Cannot read ") + file) &&
                       message.contains(QStringLiteral("Permission denied"))
                   ? 0
                   : 2;
    });
    QCOMPARE(result, 0);
    // Read permission is restored so the test itself can check the bytes.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(machine.read(QStringLiteral("drive_c/windows/system.ini")), kWin98Ini);
}

// Wine's own profile writer writes through a linked system.ini; a link out of the machine is
// refused, and the link itself is never replaced.
void tst_IniStore::linkedFileIsWrittenOnlyInsideTheMachine() {
    TempPrefix machine({}, {}, kWin98Ini);
    QTemporaryDir outside;
    // A copy outside the prefix that must stay untouched.
    const QString precious = outside.filePath(QStringLiteral("system.ini"));
    QFile file(precious);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kWin98Ini);
    file.close();
    const QString ini = machine.path(QStringLiteral("drive_c/windows/system.ini"));
    QVERIFY(QFile::rename(ini, machine.path(QStringLiteral("drive_c/windows/real.ini"))));
    // system.ini becomes a relative link to real.ini in the same folder, which stays inside the
    // machine.
    QVERIFY(QFile::link(QStringLiteral("real.ini"), ini));
    const Prefix prefix(machine.dir());
    FailureLog failures;
    IniStore store(prefix, failures);
    store.WriteKey(kSystemIni, QStringLiteral("vcache"), QStringLiteral("MaxFileCache"),
                   QStringLiteral("8192"));
    QVERIFY(failures.isEmpty());
    // The save went through the link into real.ini, and the link was not replaced by a regular
    // file.
    QVERIFY(QFileInfo(ini).isSymLink());
    QVERIFY(machine.read(QStringLiteral("drive_c/windows/real.ini")).contains("MaxFileCache=8192"));

    QVERIFY(QFile::remove(ini));
    // Points the link at an absolute path outside the machine's folder.
    QVERIFY(QFile::link(precious, ini));
    store.WriteKey(kSystemIni, QStringLiteral("vcache"), QStringLiteral("MaxFileCache"),
                   QStringLiteral("4096"));
    // The report names the link, the link's canonical target and the prefix folder.
    QCOMPARE(failures.entries(),
             QStringList{QStringLiteral("Cannot save %1: it is a symbolic link to %2, outside the "
                                        "Windows machine's folder %3.")
                             .arg(ini, QFileInfo(precious).canonicalFilePath(), machine.dir())});
    QVERIFY(QFileInfo(ini).isSymLink());
    // Reading through the link gives the outside file's bytes, showing that file was left
    // unchanged.
    QCOMPARE(machine.read(QStringLiteral("drive_c/windows/system.ini")), kWin98Ini);
}

QTEST_GUILESS_MAIN(tst_IniStore)
#include "tst_inistore.moc"
