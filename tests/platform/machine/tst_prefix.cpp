#include "platform/machine/Prefix.h"
#include "support/core/TempPrefix.h"
#include "support/core/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The environment variables these tests change; init saves and clears each one, and cleanup puts
// the saved values back.
const char* const kVariables[] = {"WINEPREFIX", "HOME", "XDG_DATA_HOME", "VELTRANE_APP_DIR"};

// Creates the parent folders first, so callers can name a file several levels deep; an empty
// content just creates the file.
void makeFile(const QString& path, const QByteArray& content = {}) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

}  // namespace

class tst_Prefix : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void locateOrder_data();
    void locateOrder();
    void locateRefusesFolderThatIsNoMachine_data();
    void locateRefusesFolderThatIsNoMachine();
    void defaultMachineIsCreatedOnceFromTemplate();
    void defaultMachineFailureNamesFolderAndReason_data();
    void defaultMachineFailureNamesFolderAndReason();
    void toHost_data();
    void toHost();
    void toHostWithoutDosDevices();
    void toDos_data();
    void toDos();
    void drivesInLetterOrderWithLabels();
    void displayDirWritesHomeAsTilde_data();
    void displayDirWritesHomeAsTilde();
    void madeByWine_data();
    void madeByWine();
    void is64BitByTheHiveHeader_data();
    void is64BitByTheHiveHeader();

private:
    // Values that were set before the test, keyed by name. A variable that was unset is not
    // stored, so cleanup leaves it unset.
    QHash<QByteArray, QByteArray> m_saved;
    QTemporaryDir m_root;  // HOME, the XDG data folder and named prefixes live here
};

// Clearing all four first keeps a WINEPREFIX inherited from the calling shell from steering
// locate. Only the home folder is created here, so the XDG data folder must be made by whatever
// needs it.
void tst_Prefix::init() {
    m_saved.clear();
    for (const char* name : kVariables)
        if (qEnvironmentVariableIsSet(name)) m_saved.insert(name, qgetenv(name));
    for (const char* name : kVariables) qunsetenv(name);
    qputenv("HOME", QFile::encodeName(m_root.filePath(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("xdg"))));
    qputenv("VELTRANE_APP_DIR", QFile::encodeName(buildAppDir()));
    QDir().mkpath(m_root.filePath(QStringLiteral("home")));
}

void tst_Prefix::cleanup() {
    for (const char* name : kVariables) qunsetenv(name);
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) qputenv(it.key(), it.value());
    // Emptying and recreating the root, rather than dropping it, keeps m_root's path valid for the
    // next test, because the QTemporaryDir lives as long as the test object.
    QDir(m_root.path()).removeRecursively();
    QDir().mkpath(m_root.path());
}

// Each row says which candidates exist (the folder passed as option, a folder named by WINEPREFIX,
// and ~/.wine), and expected is the folder locate must return.
void tst_Prefix::locateOrder_data() {
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("winePrefix");
    QTest::addColumn<bool>("homeWine");
    QTest::addColumn<QString>("expected");  // relative to the test's root folder

    QTest::newRow("option wins over everything") << true << true << true << "named";
    QTest::newRow("WINEPREFIX wins over the default") << false << true << true << "env";
    QTest::newRow("an existing ~/.wine is not taken unasked")
        << false << false << true << "xdg/veltrane/machine";
    QTest::newRow("default machine last") << false << false << false << "xdg/veltrane/machine";
}

void tst_Prefix::locateOrder() {
    QFETCH(bool, option);
    QFETCH(bool, winePrefix);
    QFETCH(bool, homeWine);
    QFETCH(QString, expected);

    // All three candidates get a system.reg. Without homeWine, ~/.wine is removed again, and the
    // user.reg written below brings the folder back without a system.reg.
    for (const char* dir : {"named", "env", "home/.wine"})
        makeFile(m_root.filePath(QLatin1String(dir) + QStringLiteral("/system.reg")));
    if (!homeWine) QDir(m_root.filePath(QStringLiteral("home/.wine"))).removeRecursively();
    if (winePrefix)
        qputenv("WINEPREFIX", QFile::encodeName(m_root.filePath(QStringLiteral("env"))));

    // Known user.reg content, compared again once locate has run.
    const QByteArray wineHive = "WINE REGISTRY Version 2\n";
    makeFile(m_root.filePath(QStringLiteral("home/.wine/user.reg")), wineHive);

    QString error;
    const QString found =
        Prefix::locate(option ? m_root.filePath(QStringLiteral("named")) : QString(), &error);
    // A successful locate leaves error empty, and QVERIFY2 prints the text if it is not.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(found, m_root.filePath(expected));
    // The user's own prefix is left as it was.
    QFile user(m_root.filePath(QStringLiteral("home/.wine/user.reg")));
    QVERIFY(user.open(QIODevice::ReadOnly));
    QCOMPARE(user.readAll(), wineHive);
}

void tst_Prefix::locateRefusesFolderThatIsNoMachine_data() {
    QTest::addColumn<bool>("viaOption");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("reason");

    // A named folder that is missing, or that exists without a system.reg, is an error whether it
    // came from the option or from WINEPREFIX.
    QTest::newRow("option: missing folder") << true << false << "does not exist";
    QTest::newRow("option: no system.reg") << true << true << "system.reg";
    QTest::newRow("WINEPREFIX: missing folder") << false << false << "does not exist";
    QTest::newRow("WINEPREFIX: no system.reg") << false << true << "system.reg";
}

void tst_Prefix::locateRefusesFolderThatIsNoMachine() {
    QFETCH(bool, viaOption);
    QFETCH(bool, exists);
    QFETCH(QString, reason);

    const QString dir = m_root.filePath(QStringLiteral("typo"));
    if (exists) QVERIFY(QDir().mkpath(dir));
    if (!viaOption) qputenv("WINEPREFIX", QFile::encodeName(dir));

    QString error;
    // locate returns an empty path, and error must carry both the folder and the reason it was
    // refused.
    QVERIFY(Prefix::locate(viaOption ? dir : QString(), &error).isEmpty());
    QVERIFY2(error.contains(dir), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // Nothing was made in the named folder, nor a default machine in its stead.
    QCOMPARE(QFileInfo::exists(dir + QStringLiteral("/system.reg")), false);
    QCOMPARE(QFileInfo::exists(dir), exists);
    QVERIFY(!QFileInfo::exists(m_root.filePath(QStringLiteral("xdg/veltrane"))));
}

void tst_Prefix::defaultMachineIsCreatedOnceFromTemplate() {
    QString error;
    // With neither an option nor WINEPREFIX, locate builds the default machine under
    // XDG_DATA_HOME, here the not yet existing xdg folder of the test root.
    const QString machine = Prefix::locate({}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(machine, m_root.filePath(QStringLiteral("xdg/veltrane/machine")));

    const QDir dir(machine);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("system.reg"))).isFile());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("user.reg"))).isFile());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("drive_c/windows/system.ini"))).isFile());
    // symLinkTarget returns an absolute target, so c: must point at this machine's drive_c while
    // z: points at the filesystem root.
    QCOMPARE(QFile::symLinkTarget(dir.filePath(QStringLiteral("dosdevices/c:"))),
             dir.filePath(QStringLiteral("drive_c")));
    QCOMPARE(QFile::symLinkTarget(dir.filePath(QStringLiteral("dosdevices/z:"))),
             QStringLiteral("/"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("drive_c/windows/temp"))).isDir());
    // No sibling named after the machine with .creating appended may remain once locate has
    // returned the machine.
    QVERIFY(!QFileInfo::exists(machine + QStringLiteral(".creating")));

    // A second start uses the machine as it is now, changes included.
    makeFile(dir.filePath(QStringLiteral("drive_c/mine.txt")), "kept");
    // The second call must return the same folder without rebuilding it, which the surviving
    // mine.txt confirms.
    QCOMPARE(Prefix::locate({}, &error), machine);
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("drive_c/mine.txt"))));
}

void tst_Prefix::defaultMachineFailureNamesFolderAndReason_data() {
    QTest::addColumn<bool>("dataFolderIsFile");
    QTest::addColumn<QString>("reason");

    // A file at the XDG data path makes folder creation fail, and the system's reason text must
    // reach the error. An app folder without a template is the other failing case.
    QTest::newRow("data folder is a file") << true << "Not a directory";
    QTest::newRow("template missing") << false << "template";
}

void tst_Prefix::defaultMachineFailureNamesFolderAndReason() {
    QFETCH(bool, dataFolderIsFile);
    QFETCH(QString, reason);

    // VELTRANE_APP_DIR is pointed at a folder that is never made, so no template can be found
    // there.
    if (dataFolderIsFile)
        makeFile(m_root.filePath(QStringLiteral("xdg")), "not a folder");
    else
        qputenv("VELTRANE_APP_DIR", QFile::encodeName(m_root.filePath(QStringLiteral("empty"))));

    QString error;
    QVERIFY(Prefix::locate({}, &error).isEmpty());
    // In both cases the error names the folder the machine would have been built in.
    QVERIFY2(error.contains(m_root.filePath(QStringLiteral("xdg/veltrane/machine"))),
             qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void tst_Prefix::toHost_data() {
    QTest::addColumn<QString>("dos");
    QTest::addColumn<QString>("host");  // relative to the prefix; "/..." is absolute; "" none

    // Existing components match without regard to case and take the host's spelling. Components
    // that do not exist keep the case given, as in New File.TXT and NewDir.
    QTest::newRow("letter case ignored") << "C:\\WINDOWS\\SYSTEM.INI"
                                         << "drive_c/windows/system.ini";
    QTest::newRow("forward slashes") << "c:/Windows/System.ini"
                                     << "drive_c/windows/system.ini";
    QTest::newRow("blank in a name") << "C:\\PROGRAM FILES\\INTERNET EXPLORER\\IEXPLORE.EXE"
                                     << "drive_c/Program Files/Internet Explorer/iexplore.exe";
    QTest::newRow("no drive means C:") << "\\WINDOWS\\system.ini"
                                       << "drive_c/windows/system.ini";
    QTest::newRow("new file keeps its name") << "C:\\WINDOWS\\New File.TXT"
                                             << "drive_c/windows/New File.TXT";
    QTest::newRow("new folders keep their names") << "c:\\windows\\NewDir\\Sub\\A.txt"
                                                  << "drive_c/windows/NewDir/Sub/A.txt";
    // drive_c holds both Mixed and mixed. A name equal in case to one of them picks that one, and
    // a name equal to neither in case picks Mixed.
    QTest::newRow("exact match preferred") << "C:\\mixed"
                                           << "drive_c/mixed";
    QTest::newRow("first case-insensitive match") << "C:\\MIXED"
                                                  << "drive_c/Mixed";
    QTest::newRow("drive root") << "C:\\"
                                << "drive_c";
    QTest::newRow("bare drive") << "c:"
                                << "drive_c";
    // .. is resolved inside the drive and never climbs above its root, so C:\..\..\..\windows
    // stays on drive_c and Z:\..\TMP stays at /.
    QTest::newRow(".. inside the drive") << "C:\\windows\\system\\..\\system.ini"
                                         << "drive_c/windows/system.ini";
    QTest::newRow(".. clamped at the root") << "C:\\..\\..\\..\\windows\\system.ini"
                                            << "drive_c/windows/system.ini";
    QTest::newRow(".. clamped on z:") << "Z:\\..\\TMP"
                                      << "/tmp";
    QTest::newRow("z: maps to /") << "Z:\\ETC\\HOSTNAME"
                                  << "/etc/hostname";
    // The d: link target ../drive_d is resolved relative to the dosdevices folder.
    QTest::newRow("relative drive link") << "D:\\Setup.EXE"
                                         << "drive_d/setup.exe";
    // An unknown letter, a link whose target is missing and a \\server\share name each give an
    // empty string.
    QTest::newRow("unknown drive") << "Q:\\x.txt"
                                   << "";
    QTest::newRow("drive link without target") << "E:\\x.txt"
                                               << "";
    QTest::newRow("network name") << "\\\\server\\share\\x.txt"
                                  << "";
}

void tst_Prefix::toHost() {
    QFETCH(QString, dos);
    QFETCH(QString, host);

    // The machine gets files for the case-matching rows, both spellings of mixed, and links for
    // d:, z: and a dangling e:.
    TempPrefix machine({}, {}, "[boot]\r\n");
    machine.write(QStringLiteral("drive_c/Program Files/Internet Explorer/iexplore.exe"), "MZ");
    machine.write(QStringLiteral("drive_c/windows/system/x.dll"), "MZ");
    machine.write(QStringLiteral("drive_c/Mixed/a"), "");
    machine.write(QStringLiteral("drive_c/mixed/b"), "");
    machine.write(QStringLiteral("drive_d/setup.exe"), "MZ");
    machine.link(QStringLiteral("dosdevices/d:"), QStringLiteral("../drive_d"));
    machine.link(QStringLiteral("dosdevices/z:"), QStringLiteral("/"));
    machine.link(QStringLiteral("dosdevices/e:"), QStringLiteral("../missing"));

    // Relative expected paths are made absolute under the machine, and absolute and empty ones are
    // compared as they are.
    const QString expected =
        host.isEmpty() || host.startsWith(QLatin1Char('/')) ? host : machine.path(host);
    QCOMPARE(Prefix(machine.dir()).toHost(dos), expected);
}

void tst_Prefix::toHostWithoutDosDevices() {
    TempPrefix machine({}, {}, "[boot]\r\n");
    QVERIFY(QDir(machine.path(QStringLiteral("dosdevices"))).removeRecursively());
    const Prefix prefix(machine.dir());
    QCOMPARE(prefix.toHost(QStringLiteral("C:\\WINDOWS\\SYSTEM.INI")),
             machine.path(QStringLiteral("drive_c/windows/system.ini")));
    QCOMPARE(prefix.toHost(QStringLiteral("Z:\\etc")), QString());
    QCOMPARE(prefix.toDos(machine.path(QStringLiteral("drive_c/windows"))),
             QStringLiteral("C:\\windows"));
}

void tst_Prefix::toDos_data() {
    QTest::addColumn<bool>("withZ");
    QTest::addColumn<QString>("host");  // relative to the prefix; "/..." is absolute
    QTest::addColumn<QString>("dos");

    QTest::newRow("file on C:") << true << "drive_c/windows/system.ini"
                                << "C:\\windows\\system.ini";
    // A drive root maps to the letter with a trailing backslash.
    QTest::newRow("drive root") << true << "drive_c"
                                << "C:\\";
    // A path in drive_c also lies under z:'s target /, and C:, whose root is the longer match,
    // wins.
    QTest::newRow("longest target wins over z:") << true << "drive_c/Program Files"
                                                 << "C:\\Program Files";
    QTest::newRow("outside the prefix on z:") << true << "/etc/hostname"
                                              << "Z:\\etc\\hostname";
    // Without a z: link, a path outside the prefix lies under no drive and maps to an empty
    // string.
    QTest::newRow("outside every drive") << false << "/etc/hostname"
                                         << "";
    // A file that does not exist yet is still mapped from its path alone.
    QTest::newRow("not yet existing file") << false << "drive_c/windows/new.tmp"
                                           << "C:\\windows\\new.tmp";
}

void tst_Prefix::toDos() {
    QFETCH(bool, withZ);
    QFETCH(QString, host);
    QFETCH(QString, dos);

    TempPrefix machine({}, {}, "[boot]\r\n");
    machine.write(QStringLiteral("drive_c/Program Files/x"), "");
    // z: is linked only for rows that want a drive covering the whole host tree.
    if (withZ) machine.link(QStringLiteral("dosdevices/z:"), QStringLiteral("/"));
    const QString path = host.startsWith(QLatin1Char('/')) ? host : machine.path(host);
    QCOMPARE(Prefix(machine.dir()).toDos(path), dos);
}

void tst_Prefix::drivesInLetterOrderWithLabels() {
    const QString dir = m_root.filePath(QStringLiteral("drives"));
    QDir().mkpath(dir + QStringLiteral("/drive_c"));
    QDir().mkpath(dir + QStringLiteral("/cdrom"));
    QDir().mkpath(dir + QStringLiteral("/dosdevices"));
    const QString devices = dir + QStringLiteral("/dosdevices/");
    // dosdevices gets c: and d: links to real folders and an e: link to a folder that does not
    // exist, and drives must list c, d and e in letter order.
    QVERIFY(QFile::link(QStringLiteral("../drive_c"), devices + QStringLiteral("c:")));
    QVERIFY(QFile::link(QStringLiteral("../cdrom"), devices + QStringLiteral("d:")));
    QVERIFY(QFile::link(QStringLiteral("../gone"), devices + QStringLiteral("e:")));
    // Raw device entries ("d::") are no drives.
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), devices + QStringLiteral("d::")));
    QFile label(dir + QStringLiteral("/cdrom/.windows-label"));
    QVERIFY(label.open(QIODevice::WriteOnly));
    // The trailing newline written here must not appear in the drive's label.
    label.write("WIN98SE\n");
    label.close();

    const QList<DosDrive> drives = Prefix(dir).drives();
    QCOMPARE(drives.size(), 3);
    QCOMPARE(drives[0].letter, QLatin1Char('c'));
    // root is the cleaned absolute folder the link points to. A link whose target is missing still
    // lists its drive, with an empty root.
    QCOMPARE(drives[0].root, QDir::cleanPath(dir + QStringLiteral("/drive_c")));
    QCOMPARE(drives[0].label, QString());
    QCOMPARE(drives[1].letter, QLatin1Char('d'));
    QCOMPARE(drives[1].label, QStringLiteral("WIN98SE"));
    QCOMPARE(drives[2].letter, QLatin1Char('e'));
    QCOMPARE(drives[2].root, QString());

    // With dosdevices gone, drive_c alone still yields drive c.
    QDir(dir + QStringLiteral("/dosdevices")).removeRecursively();
    const QList<DosDrive> bare = Prefix(dir).drives();
    QCOMPARE(bare.size(), 1);
    QCOMPARE(bare[0].letter, QLatin1Char('c'));
}

void tst_Prefix::displayDirWritesHomeAsTilde_data() {
    QTest::addColumn<QString>("dir");  // under the test's root folder, whose home is "home"
    QTest::addColumn<QString>("shown");
    // Only HOME itself, or a path below it at a folder boundary, turns into ~, so homework stays a
    // full path. %1 stands for the test root, which arg fills in.
    QTest::newRow("in the home folder") << "home/.wine"
                                        << "~/.wine";
    QTest::newRow("deeper, with a trailing slash") << "home/a/b/"
                                                   << "~/a/b";
    QTest::newRow("the home folder itself") << "home"
                                            << "~";
    QTest::newRow("a name that only starts like home") << "homework/x"
                                                       << "%1/homework/x";
    QTest::newRow("outside home") << "elsewhere"
                                  << "%1/elsewhere";
}

void tst_Prefix::displayDirWritesHomeAsTilde() {
    QFETCH(QString, dir);
    QFETCH(QString, shown);
    QCOMPARE(Prefix(m_root.filePath(dir)).displayDir(),
             shown.contains(QLatin1String("%1")) ? shown.arg(m_root.path()) : shown);
}

void tst_Prefix::madeByWine_data() {
    QTest::addColumn<bool>("timestamp");
    QTest::addColumn<bool>("system32");
    QTest::addColumn<bool>("expected");
    // madeByWine is true only when both .update-timestamp and drive_c/windows/system32 exist.
    QTest::newRow("as wineboot leaves it") << true << true << true;
    QTest::newRow("no .update-timestamp") << false << true << false;
    QTest::newRow("no system32") << true << false << false;
    QTest::newRow("neither, like the default machine") << false << false << false;
}

void tst_Prefix::madeByWine() {
    QFETCH(bool, timestamp);
    QFETCH(bool, system32);
    QFETCH(bool, expected);
    TempPrefix machine;
    if (timestamp) machine.write(QStringLiteral(".update-timestamp"), "1676678400\n");
    if (system32) QVERIFY(QDir().mkpath(machine.path(QStringLiteral("drive_c/windows/system32"))));
    QCOMPARE(Prefix(machine.dir()).madeByWine(), expected);
}

void tst_Prefix::is64BitByTheHiveHeader_data() {
    QTest::addColumn<QByteArray>("hive");
    QTest::addColumn<bool>("expected");
    // Only a #arch=win64 line of its own makes is64Bit true. win32, no such line, the same text
    // inside a value, and a missing system.reg all give false.
    QTest::newRow("win64") << QByteArray(
                                  "WINE REGISTRY Version 2\n;; All keys relative to "
                                  "REGISTRY\\\\Machine\n\n#arch=win64\n\n[A] 1\n")
                           << true;
    QTest::newRow("win32") << QByteArray(
                                  "WINE REGISTRY Version 2\n;; All keys relative to "
                                  "REGISTRY\\\\Machine\n\n#arch=win32\n")
                           << false;
    QTest::newRow("no option line") << QByteArray("WINE REGISTRY Version 2\n") << false;
    QTest::newRow("only a value that says so")
        << QByteArray("WINE REGISTRY Version 2\n\n[A] 1\n\"x\"=\"#arch=win64\"\n") << false;
    QTest::newRow("no hive") << QByteArray() << false;
}

void tst_Prefix::is64BitByTheHiveHeader() {
    QFETCH(QByteArray, hive);
    QFETCH(bool, expected);
    TempPrefix machine;
    // TempPrefix provides a system.reg, so the no-hive row deletes it to check that a missing file
    // counts as not 64-bit.
    if (hive.isEmpty())
        QVERIFY(QFile::remove(machine.path(QStringLiteral("system.reg"))));
    else
        machine.write(QStringLiteral("system.reg"), hive);
    QCOMPARE(Prefix(machine.dir()).is64Bit(), expected);
}

// Runs with a core application only, since none of these tests needs a GUI.
QTEST_GUILESS_MAIN(tst_Prefix)
#include "tst_prefix.moc"
