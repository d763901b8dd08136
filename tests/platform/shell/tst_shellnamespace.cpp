/*
 * Checks how the shell namespace maps special-folder numbers, paths and item-id lists onto a
 * machine prefix's drives and registry hives. Two shared machines are built once in initTestCase
 * and checked row by row through addRows and checkFolder: a default one made by
 * Prefix::createDefaultMachine, and one loaded from the Wine fixture hives. The other tests each
 * build a throwaway Machine whose hives are written from key() snippets. Machine creates its
 * ShellNamespace only on the first shell() call, so folders and hives can be set up first.
 * checkFolder ties specialFolderLocation, specialFolderPath and pathFromIdList together by
 * round-tripping each list.
 */
#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/shell/ItemIdList.h"
#include "platform/shell/ShellNamespace.h"
#include "support/core/TempPrefix.h"
#include "support/core/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The folders of one machine: "" for a virtual folder, nullptr for a number it does not know.
struct Expected {
    // The special-folder number passed to specialFolderLocation and specialFolderPath; addRows
    // also uses it as the row tag.
    int csidl;
    // addRows turns nullptr into known == false. kVirtual means a list exists but has no
    // file-system path.
    const char* path;
};

// initTestCase creates no folder for rows with this value, and checkFolder skips its host-path
// checks for them.
const char* const kVirtual = "";

// A Windows 98 SE machine as the tool creates it.
const Expected kDefaultMachine[] = {
    {0, "C:\\WINDOWS\\Desktop"},
    {1, kVirtual},
    {2, "C:\\WINDOWS\\Start Menu\\Programs"},
    {3, nullptr},
    {4, kVirtual},
    {5, "C:\\My Documents"},
    {6, "C:\\WINDOWS\\Favorites"},
    {7, "C:\\WINDOWS\\Start Menu\\Programs\\StartUp"},
    {8, "C:\\WINDOWS\\Recent"},
    {9, "C:\\WINDOWS\\SendTo"},
    {10, kVirtual},
    {11, "C:\\WINDOWS\\Start Menu"},
    {12, nullptr},
    {13, nullptr},
    {14, nullptr},
    {15, nullptr},
    {16, "C:\\WINDOWS\\Desktop"},
    {17, kVirtual},
    {18, kVirtual},
    {19, "C:\\WINDOWS\\NetHood"},
    {20, "C:\\WINDOWS\\FONTS"},
    {21, "C:\\WINDOWS\\ShellNew"},
    {22, nullptr},
    {23, nullptr},
    {24, nullptr},
    {25, nullptr},
    {26, "C:\\WINDOWS\\Application Data"},
    {27, "C:\\WINDOWS\\PrintHood"},
    {28, nullptr},
    {29, nullptr},
    {30, nullptr},
    {31, nullptr},
    {32, "C:\\WINDOWS\\Temporary Internet Files"},
    {33, "C:\\WINDOWS\\Cookies"},
    {34, "C:\\WINDOWS\\History"},
    {35, nullptr},
    {36, "C:\\WINDOWS"},
    {40, nullptr},
};

// These splice by literal concatenation, as in ROAMING "\\Recent", so they work only next to
// string literals; they stay defined for the rest of the file.
#define ROAMING "C:\\users\\root\\AppData\\Roaming\\Microsoft\\Windows"
#define LOCAL "C:\\users\\root\\AppData\\Local\\Microsoft\\Windows"
#define COMMON "C:\\ProgramData\\Microsoft\\Windows"

// A prefix made by Wine 8's wineboot: %USERPROFILE%, %ProgramData% and %PUBLIC% come from the
// profile list, %SystemRoot% from the Windows NT version key.
const Expected kWine8[] = {
    {0, "C:\\users\\root\\Desktop"},
    {1, kVirtual},
    {2, ROAMING "\\Start Menu\\Programs"},
    {3, nullptr},
    {4, kVirtual},
    {5, "C:\\users\\root\\Documents"},
    {6, "C:\\users\\root\\Favorites"},
    {7, ROAMING "\\Start Menu\\Programs\\StartUp"},
    {8, ROAMING "\\Recent"},
    {9, ROAMING "\\SendTo"},
    {10, kVirtual},
    {11, ROAMING "\\Start Menu"},
    {12, nullptr},
    {13, nullptr},
    {14, nullptr},
    {15, nullptr},
    {16, "C:\\users\\root\\Desktop"},
    {17, kVirtual},
    {18, kVirtual},
    {19, ROAMING "\\Network Shortcuts"},
    {20, "C:\\windows\\Fonts"},
    {21, ROAMING "\\Templates"},
    {22, COMMON "\\Start Menu"},
    {23, COMMON "\\Start Menu\\Programs"},
    {24, COMMON "\\Start Menu\\Programs\\StartUp"},
    {25, "C:\\users\\Public\\Desktop"},
    {26, "C:\\users\\root\\AppData\\Roaming"},
    {27, ROAMING "\\Printer Shortcuts"},
    {28, nullptr},
    {29, nullptr},
    {30, nullptr},
    {31, "C:\\users\\root\\Favorites"},
    {32, LOCAL "\\INetCache"},
    {33, LOCAL "\\INetCookies"},
    {34, LOCAL "\\History"},
    {35, nullptr},
    {36, "C:\\windows"},
    {40, "C:\\users\\root"},
};

// Builds one section in the registry-file text form: the key name with doubled backslashes in
// brackets, followed by the fixed number on the same line, then the value lines as given. For
// example, key("A\\B", "\"x\"=\"1\"\n") gives a newline, [A\\\\B], the number, a newline, then
// "x"="1". Callers must already double the backslashes inside values. The leading newline lets
// several sections be joined with +.
QByteArray key(const QByteArray& path, const QByteArray& values) {
    QByteArray escaped = path;
    escaped.replace("\\", "\\\\");
    return "\n[" + escaped + "] 1797180000\n" + values;
}

// Per-user Explorer keys. The tests write them into the user hive, and
// commonFoldersFromTheMachineHive also writes one into the system hive.
const QByteArray kUserShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const QByteArray kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A missing or unreadable fixture yields an empty array rather than a failure, so the problem
// surfaces in the folder rows instead.
QByteArray fixture(const QString& name) {
    QFile f(testDataDir() + QStringLiteral("/platform/fixtures/wine8/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A machine with the namespace over it.
struct Machine {
    // system and user are the hive contents handed to TempPrefix; the defaults pass empty ones.
    explicit Machine(const QByteArray& system = {}, const QByteArray& user = {})
        : temp(system, user) {}
    // The namespace is created on first use and reused afterwards. ns is declared after prefix and
    // environment, so it is destroyed before the objects it was built from.
    ShellNamespace& shell() {
        if (!ns) ns = std::make_unique<ShellNamespace>(prefix, environment);
        return *ns;
    }
    // QVERIFY inside a helper returns only from the helper: the failure is recorded, but the
    // calling test goes on.
    void makeFolder(const QString& dos) const { QVERIFY(QDir().mkpath(prefix.toHost(dos))); }
    // Creates an empty file; its parent directory must already exist, because QFile does not
    // create it.
    void makeFile(const QString& dos) const {
        QFile f(prefix.toHost(dos));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    // Must stay declared first, since prefix and environment are initialized from temp.dir();
    // moving it below them would read an unconstructed member.
    TempPrefix temp;
    Prefix prefix{temp.dir()};
    MachineEnvironment environment{temp.dir()};
    // Null until shell() is first called.
    std::unique_ptr<ShellNamespace> ns;
};

// Adds one row per entry, tagged with its number. A null path becomes known == false and an empty
// QString, so for unknown and virtual rows the path column is empty and only known tells them
// apart.
void addRows(const Expected* rows, qsizetype count) {
    QTest::addColumn<int>("csidl");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("path");
    for (qsizetype i = 0; i < count; ++i) {
        const Expected& e = rows[i];
        QTest::addRow("%d", e.csidl) << e.csidl << bool(e.path) << QString::fromLatin1(e.path);
    }
}

// A known folder must have a list and an unknown one none, and the path must match either way. The
// list's encoded size must equal its byte length, so nothing trails the terminator. The list must
// then lead back to the path; for real folders, both spellings must reach the same existing host
// directory.
void checkFolder(ShellNamespace& shell, const Prefix& prefix, int csidl, bool known,
                 const QString& path) {
    const std::optional<QByteArray> list = shell.specialFolderLocation(csidl);
    QCOMPARE(list.has_value(), known);
    QCOMPARE(shell.specialFolderPath(csidl), path);
    if (!list) return;
    QCOMPARE(int(GetPIDLSize(reinterpret_cast<const uchar*>(list->constData()))), list->size());
    // The list leads back to the same folder, named as the drive names it.
    const QString back = shell.pathFromIdList(*list);
    // Case is ignored because the registry value and the name found on the drive may differ in
    // case.
    QCOMPARE(back.compare(path, Qt::CaseInsensitive), 0);
    if (!path.isEmpty()) {
        QCOMPARE(prefix.toHost(back), prefix.toHost(path));
        QVERIFY(QFileInfo(prefix.toHost(back)).isDir());
    }
}

}  // namespace

// Data-driven slots take their rows from the matching _data slot of the same name. The two slow
// machines live in members for the whole run.
class tst_ShellNamespace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void defaultMachine_data();
    void defaultMachine();
    void wineMachine_data();
    void wineMachine();
    void folderMissingOnTheDrives();
    void userShellFoldersBeforeShellFolders();
    void commonFoldersFromTheMachineHive();
    void pathTooLongForTheShell();
    void virtualFoldersAreDistinctAndPathless();
    void listsOfPaths_data();
    void listsOfPaths();
    void foreignListsStandForNothing_data();
    void foreignListsStandForNothing();
    void childrenOfAFolder();
    void childrenOfMyComputer();
    void childrenOfTheDesktop();
    void childrenOfTheRecycleBin();
    void emptyVirtualFolders();

private:
    // Becomes XDG_DATA_HOME, so childrenOfTheRecycleBin writes its trash under this directory.
    QTemporaryDir m_data;
    QTemporaryDir m_defaultRoot;
    // These three are heap-held because they can only be built after createDefaultMachine has
    // filled the directory. Declared in this order, the shell is destroyed before the prefix and
    // environment it refers to.
    std::unique_ptr<Prefix> m_defaultPrefix;
    std::unique_ptr<MachineEnvironment> m_defaultEnvironment;
    std::unique_ptr<ShellNamespace> m_defaultShell;
    std::unique_ptr<Machine> m_wine;
};

void tst_ShellNamespace::initTestCase() {
    // The Recycle Bin reads the trash in the user's data folder; GLib reads the variable once.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    // Set alongside the data directory, before any namespace in this run is created.
    qputenv("VELTRANE_APP_DIR", QFile::encodeName(buildAppDir()));

    // One of each machine for all rows: loading Wine's hives takes a while.
    const QString dir = m_defaultRoot.filePath(QStringLiteral("machine"));
    QString error;
    // QVERIFY2 shows the error text that createDefaultMachine filled in.
    QVERIFY2(Prefix::createDefaultMachine(dir, &error), qPrintable(error));
    m_defaultPrefix = std::make_unique<Prefix>(dir);
    m_defaultEnvironment = std::make_unique<MachineEnvironment>(dir);
    m_defaultShell = std::make_unique<ShellNamespace>(*m_defaultPrefix, *m_defaultEnvironment);

    m_wine = std::make_unique<Machine>();
    // The hives are written before anything calls m_wine->shell().
    m_wine->temp.write(QStringLiteral("system.reg"), fixture(QStringLiteral("system.reg")));
    m_wine->temp.write(QStringLiteral("user.reg"), fixture(QStringLiteral("user.reg")));
    // Only rows with a real path get a folder: checkFolder requires each such folder to exist as a
    // directory. Null and virtual rows are skipped.
    for (const Expected& e : kWine8)
        if (e.path && *e.path) m_wine->makeFolder(QString::fromLatin1(e.path));
}

void tst_ShellNamespace::defaultMachine_data() {
    addRows(kDefaultMachine, std::size(kDefaultMachine));
}

void tst_ShellNamespace::defaultMachine() {
    QFETCH(int, csidl);
    QFETCH(bool, known);
    QFETCH(QString, path);

    checkFolder(*m_defaultShell, *m_defaultPrefix, csidl, known, path);
}

void tst_ShellNamespace::wineMachine_data() {
    addRows(kWine8, std::size(kWine8));
}

void tst_ShellNamespace::wineMachine() {
    QFETCH(int, csidl);
    QFETCH(bool, known);
    QFETCH(QString, path);

    checkFolder(m_wine->shell(), m_wine->prefix, csidl, known, path);
}

// A registered folder counts only while a directory exists there. The cache value resolves only
// after the folder is made, even though it is made in lower case, and the registry's spelling is
// what comes back.
void tst_ShellNamespace::folderMissingOnTheDrives() {
    Machine m({}, key(kShellFolders,
                      "\"Cache\"=\"C:\\\\WINDOWS\\\\Temporary Internet Files\"\n"
                      "\"Fonts\"=\"Q:\\\\FONTS\"\n"));
    QVERIFY(!m.shell().specialFolderLocation(CSIDL_INTERNET_CACHE));
    QCOMPARE(m.shell().specialFolderPath(CSIDL_INTERNET_CACHE), QString());
    // On a drive the machine does not have.
    QVERIFY(!m.shell().specialFolderLocation(CSIDL_FONTS));

    m.makeFolder(QStringLiteral("C:\\windows\\temporary internet files"));
    QVERIFY(m.shell().specialFolderLocation(CSIDL_INTERNET_CACHE));
    QCOMPARE(m.shell().specialFolderPath(CSIDL_INTERNET_CACHE),
             QStringLiteral("C:\\WINDOWS\\Temporary Internet Files"));
    // A file of that name is no folder.
    m.makeFile(QStringLiteral("C:\\windows\\History"));
    // Only a plain file exists at this place and the hive has no History value; the test expects
    // no location.
    QVERIFY(!m.shell().specialFolderLocation(CSIDL_HISTORY));
}

void tst_ShellNamespace::userShellFoldersBeforeShellFolders() {
    // The system hive puts CACHEROOT in the session environment. The user's expandable value
    // (str(2)) refers to %CacheRoot%, so expansion must ignore the case of the variable name,
    // giving C:\Net\Cache.
    Machine m(key("System\\CurrentControlSet\\Control\\Session Manager\\Environment",
                  "\"CACHEROOT\"=\"C:\\\\Net\"\n"),
              key(kUserShellFolders,
                  "\"Cache\"=str(2):\"%CacheRoot%\\\\Cache\"\n"
                  "\"Cookies\"=\"\"\n") +
                  key(kShellFolders,
                      "\"Cache\"=\"C:\\\\Old\\\\Cache\"\n"
                      "\"Cookies\"=\"C:\\\\Old\\\\Cookies\"\n"
                      "\"History\"=\"C:\\\\Old\\\\History\"\n"));
    // Every candidate folder exists, so each result shows which registry value won, not which
    // folder happens to exist.
    for (const char* dos :
         {"C:\\Net\\Cache", "C:\\Old\\Cache", "C:\\Old\\Cookies", "C:\\Old\\History"})
        m.makeFolder(QString::fromLatin1(dos));
    QCOMPARE(m.shell().specialFolderPath(CSIDL_INTERNET_CACHE), QStringLiteral("C:\\Net\\Cache"));
    // An empty value counts as none.
    QCOMPARE(m.shell().specialFolderPath(CSIDL_COOKIES), QStringLiteral("C:\\Old\\Cookies"));
    // History has no User Shell Folders value, so the Shell Folders one is used.
    QCOMPARE(m.shell().specialFolderPath(CSIDL_HISTORY), QStringLiteral("C:\\Old\\History"));

    // Every call reads the registry afresh.
    m.temp.write(
        QStringLiteral("user.reg"),
        TempPrefix::userHeader() + key(kShellFolders, "\"Cache\"=\"C:\\\\Old\\\\Cache\"\n"));
    // The same namespace instance sees the rewritten hive, where only Shell Folders\Cache is left.
    QCOMPARE(m.shell().specialFolderPath(CSIDL_INTERNET_CACHE), QStringLiteral("C:\\Old\\Cache"));
    // Cookies now has no value in either key, so its path is empty.
    QCOMPARE(m.shell().specialFolderPath(CSIDL_COOKIES), QString());
}

void tst_ShellNamespace::commonFoldersFromTheMachineHive() {
    // The All Users folders are the machine's; the user's values of the same name do not count.
    Machine m(key(kShellFolders, "\"Common Favorites\"=\"C:\\\\All\\\\Favorites\"\n"),
              key(kShellFolders, "\"Common Start Menu\"=\"C:\\\\All\\\\Start\"\n"));
    m.makeFolder(QStringLiteral("C:\\All\\Favorites"));
    m.makeFolder(QStringLiteral("C:\\All\\Start"));
    QCOMPARE(m.shell().specialFolderPath(CSIDL_COMMON_FAVORITES),
             QStringLiteral("C:\\All\\Favorites"));
    // Common Start Menu is set only in the user hive, so there is no location even though its
    // folder was created.
    QVERIFY(!m.shell().specialFolderLocation(CSIDL_COMMON_STARTMENU));
}

void tst_ShellNamespace::pathTooLongForTheShell() {
    // Host names have a limit of their own (255 bytes): long paths nest shorter names.
    const QByteArray a100(100, 'a');
    // The length is 3 + 100 + 1 + 100 + 1 + 54 = 259 characters, split so that no single host name
    // exceeds its limit.
    const QString fits = QStringLiteral("C:\\") + QString(100, u'a') + u'\\' + QString(100, u'a') +
                         u'\\' + QString(54, u'a');
    const QString tooLong = fits + u'a';
    QCOMPARE(fits.size(), 259);  // with its zero, the buffer is full
    // Cookies uses the same path with a last component of 55, which makes it 260 characters, one
    // more than fits.
    Machine m({}, key(kShellFolders, "\"Cache\"=\"C:\\\\" + a100 + "\\\\" + a100 + "\\\\" +
                                         QByteArray(54, 'a') + "\"\n\"Cookies\"=\"C:\\\\" + a100 +
                                         "\\\\" + a100 + "\\\\" + QByteArray(55, 'a') + "\"\n"));
    m.makeFolder(fits);
    m.makeFolder(tooLong);
    QCOMPARE(m.shell().specialFolderPath(CSIDL_INTERNET_CACHE), fits);
    QCOMPARE(m.shell().specialFolderPath(CSIDL_COOKIES), QString());
    // The over-long folder still gets a list, but neither specialFolderPath nor pathFromIdList
    // returns its path.
    const std::optional<QByteArray> list = m.shell().specialFolderLocation(CSIDL_COOKIES);
    QVERIFY(list);
    QCOMPARE(m.shell().pathFromIdList(*list), QString());
}

// Each virtual folder must have its own list, no path and its display name. seen catches two
// numbers that map to one list.
void tst_ShellNamespace::virtualFoldersAreDistinctAndPathless() {
    Machine m;
    const struct {
        int csidl;
        const char* name;
    } folders[] = {{CSIDL_INTERNET, "Internet Explorer"},
                   {CSIDL_PRINTERS, "Printers"},
                   {CSIDL_BITBUCKET, "Recycle Bin"},
                   {CSIDL_DRIVES, "My Computer"},
                   {CSIDL_NETWORK, "Network Neighborhood"}};
    QSet<QByteArray> seen;
    for (const auto& f : folders) {
        const std::optional<QByteArray> list = m.shell().specialFolderLocation(f.csidl);
        QVERIFY(list);
        QVERIFY2(!seen.contains(*list), f.name);
        seen.insert(*list);
        QCOMPARE(m.shell().pathFromIdList(*list), QString());
        QCOMPARE(m.shell().specialFolderPath(f.csidl), QString());
        QCOMPARE(m.shell().displayName(*list), QLatin1String(f.name));
    }
    // Printers lives in My Computer.
    const QByteArray printers = *m.shell().specialFolderLocation(CSIDL_PRINTERS);
    QCOMPARE(ItemIdList::Parent(printers), *m.shell().specialFolderLocation(CSIDL_DRIVES));
    // The desktop is the list of no items.
    QCOMPARE(*m.shell().specialFolderLocation(CSIDL_DESKTOP), QByteArray(2, '\0'));
    // Two zero bytes: the list is nothing but its terminator.
    QCOMPARE(m.shell().displayName(QByteArray(2, '\0')), QStringLiteral("Desktop"));
}

// Each row gives the path passed in, the path expected back, the display name and the number of
// items Split finds. A drive root gives 2 items and each further component adds one, so
// C:\windows\system.ini gives 4. In the slash row, "." and ".." are resolved first, leaving
// windows\Fonts.
void tst_ShellNamespace::listsOfPaths_data() {
    QTest::addColumn<QString>("dos");
    QTest::addColumn<QString>("back");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("items");

    QTest::newRow("drive root") << "c:\\"
                                << "C:\\"
                                << "(C:)" << 2;
    QTest::newRow("drive without backslash") << "C:"
                                             << "C:\\"
                                             << "(C:)" << 2;
    QTest::newRow("names as the drive has them") << "C:\\WINDOWS\\SYSTEM.INI"
                                                 << "C:\\windows\\system.ini"
                                                 << "system.ini" << 4;
    QTest::newRow("missing names as written") << "c:\\windows\\No Such\\Place"
                                              << "C:\\windows\\No Such\\Place"
                                              << "Place" << 5;
    QTest::newRow("slashes and dots") << "C:/windows/./x/../Fonts"
                                      << "C:\\windows\\Fonts"
                                      << "Fonts" << 4;
    QTest::newRow("other drive") << "d:"
                                 << "D:\\"
                                 << "CDROM (D:)" << 2;
    QTest::newRow("folder on the other drive") << "D:\\Data"
                                               << "D:\\Data"
                                               << "Data" << 3;
}

void tst_ShellNamespace::listsOfPaths() {
    QFETCH(QString, dos);
    QFETCH(QString, back);
    QFETCH(QString, name);
    QFETCH(int, items);

    Machine m;
    QTemporaryDir cd;
    // D: points at a temporary directory through a dosdevices link; the label file written there
    // supplies the CDROM part of D:'s display name.
    m.temp.link(QStringLiteral("dosdevices/d:"), cd.path());
    QFile label(cd.filePath(QStringLiteral(".windows-label")));
    QVERIFY(label.open(QIODevice::WriteOnly));
    label.write("CDROM\n");
    label.close();
    // Gives the last row a real folder on D:.
    QDir(cd.path()).mkpath(QStringLiteral("Data"));
    m.makeFolder(QStringLiteral("C:\\windows\\Fonts"));

    const std::optional<QByteArray> list = m.shell().idListFromPath(dos);
    QVERIFY(list);
    QCOMPARE(ItemIdList::Split(*list).size(), items);
    QCOMPARE(m.shell().pathFromIdList(*list), back);
    QCOMPARE(m.shell().displayName(*list), name);
}

void tst_ShellNamespace::foreignListsStandForNothing_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("fromPath");
    QTest::addColumn<QString>("dos");

    // Rows with a list feed raw bytes to the list-taking calls. Rows with fromPath give a path
    // that idListFromPath must refuse, and their list column is unused.
    QTest::newRow("broken bytes") << QByteArray("\x05\x00", 2) << false << QString();
    QTest::newRow("unknown item") << ItemIdList::Make({"\x77zz"}) << false << QString();
    QTest::newRow("no drive letter") << QByteArray() << true << "\\windows";
    QTest::newRow("drive the machine lacks") << QByteArray() << true << "Q:\\";
    QTest::newRow("network name") << QByteArray() << true << "\\\\server\\share";
}

void tst_ShellNamespace::foreignListsStandForNothing() {
    QFETCH(QByteArray, list);
    QFETCH(bool, fromPath);
    QFETCH(QString, dos);

    Machine m;
    // Path rows end after the refusal.
    if (fromPath) {
        QVERIFY(!m.shell().idListFromPath(dos));
        return;
    }
    // A list the namespace cannot read yields no path, no name and no children rather than an
    // error.
    QCOMPARE(m.shell().pathFromIdList(list), QString());
    QCOMPARE(m.shell().displayName(list), QString());
    QVERIFY(m.shell().children(list).isEmpty());
}

// The expected order puts folders before files, each group sorted ignoring case (Alpha, beta;
// aaa.txt, Zed.doc), and the dot-file is left out. Files have no id list but carry their host
// path. The lookup of C:\BOX finds C:\Box regardless of case.
void tst_ShellNamespace::childrenOfAFolder() {
    Machine m;
    m.makeFolder(QStringLiteral("C:\\Box\\beta"));
    m.makeFolder(QStringLiteral("C:\\Box\\Alpha"));
    m.makeFile(QStringLiteral("C:\\Box\\aaa.txt"));
    m.makeFile(QStringLiteral("C:\\Box\\Zed.doc"));
    m.makeFile(QStringLiteral("C:\\Box\\.hidden"));
    const QByteArray box = *m.shell().idListFromPath(QStringLiteral("C:\\BOX"));

    const QList<ShellItem> items = m.shell().children(box);
    QStringList names;
    for (const ShellItem& item : items) names << item.name;
    QCOMPARE(names, (QStringList{"Alpha", "beta", "aaa.txt", "Zed.doc"}));
    QCOMPARE(items.at(0).kind, ShellItem::Folder);
    QCOMPARE(items.at(2).kind, ShellItem::File);
    QVERIFY(items.at(2).idList.isEmpty());
    QCOMPARE(items.at(3).hostPath, m.prefix.toHost(QStringLiteral("C:\\Box\\Zed.doc")));
    // A folder's list opens it.
    QCOMPARE(m.shell().pathFromIdList(items.at(1).idList), QStringLiteral("C:\\Box\\beta"));
    // beta was created empty, so it has no children.
    QVERIFY(m.shell().children(items.at(1).idList).isEmpty());
}

// A: is linked to a labelled directory and E: to a path that is never created. Drives come in
// letter order, each named with its label before the letter in parentheses, and Printers comes
// last.
void tst_ShellNamespace::childrenOfMyComputer() {
    Machine m;
    QTemporaryDir floppy;
    QFile label(floppy.filePath(QStringLiteral(".windows-label")));
    QVERIFY(label.open(QIODevice::WriteOnly));
    label.write("BOOT\n");
    label.close();
    m.temp.link(QStringLiteral("dosdevices/a:"), floppy.path());
    m.temp.link(QStringLiteral("dosdevices/e:"), m.temp.path(QStringLiteral("gone")));

    const QList<ShellItem> items =
        m.shell().children(*m.shell().specialFolderLocation(CSIDL_DRIVES));
    QStringList names;
    for (const ShellItem& item : items) names << item.name;
    QCOMPARE(names, (QStringList{"BOOT (A:)", "(C:)", "(E:)", "Printers"}));
    QCOMPARE(items.at(0).kind, ShellItem::Drive);
    QCOMPARE(m.shell().pathFromIdList(items.at(1).idList), QStringLiteral("C:\\"));
    QCOMPARE(items.at(3).kind, ShellItem::VirtualFolder);
    QCOMPARE(items.at(3).idList, *m.shell().specialFolderLocation(CSIDL_PRINTERS));
    // A drive without its medium opens on nothing.
    QVERIFY(m.shell().children(items.at(2).idList).isEmpty());
    // C: does list entries, so the empty result for E: comes from its missing target.
    QVERIFY(!m.shell().children(items.at(1).idList).isEmpty());
}

// The virtual entries come first in a fixed order, including My Documents because its folder
// exists; the desktop directory's own entries follow.
void tst_ShellNamespace::childrenOfTheDesktop() {
    Machine m({}, key(kShellFolders,
                      "\"Desktop\"=\"C:\\\\WINDOWS\\\\Desktop\"\n"
                      "\"Personal\"=\"C:\\\\My Documents\"\n"));
    m.makeFolder(QStringLiteral("C:\\WINDOWS\\Desktop\\Projects"));
    m.makeFile(QStringLiteral("C:\\WINDOWS\\Desktop\\notes.txt"));
    m.makeFolder(QStringLiteral("C:\\My Documents"));

    const QList<ShellItem> items = m.shell().children(QByteArray(2, '\0'));
    QStringList names;
    for (const ShellItem& item : items) names << item.name;
    QCOMPARE(names, (QStringList{"My Computer", "My Documents", "Internet Explorer",
                                 "Network Neighborhood", "Recycle Bin", "Projects", "notes.txt"}));
    QCOMPARE(m.shell().pathFromIdList(items.at(1).idList), QStringLiteral("C:\\My Documents"));
    // The desktop directory's entries are items of the desktop itself.
    QCOMPARE(ItemIdList::Split(items.at(5).idList).size(), 1);
    QCOMPARE(m.shell().pathFromIdList(items.at(5).idList),
             QStringLiteral("C:\\WINDOWS\\Desktop\\Projects"));
    QCOMPARE(m.shell().displayName(items.at(5).idList), QStringLiteral("Projects"));
    // The empty list, unlike the virtual folders, resolves to the desktop directory's path.
    QCOMPARE(m.shell().pathFromIdList(QByteArray(2, '\0')), QStringLiteral("C:\\WINDOWS\\Desktop"));
}

// Builds a trash under XDG_DATA_HOME: files/ holds the stored entries, and info/ holds one
// .trashinfo per entry with its original, percent-encoded Path. Names are taken from that Path, so
// letter.2.txt shows as letter.txt and old%20folder as old folder.
void tst_ShellNamespace::childrenOfTheRecycleBin() {
    const QString trash = m_data.filePath(QStringLiteral("Trash"));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/files/old folder")));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/info")));
    QFile file(trash + QStringLiteral("/files/letter.2.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    for (const auto& [stored, path] : {std::pair{"letter.2.txt", "/home/ann/letter.txt"},
                                       std::pair{"old folder", "/home/ann/old%20folder"}}) {
        QFile info(trash + QStringLiteral("/info/") + QLatin1String(stored) +
                   QStringLiteral(".trashinfo"));
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write("[Trash Info]\nPath=" + QByteArray(path) +
                   "\nDeletionDate=2024-03-01T10:20:30\n");
    }

    Machine m;
    const QList<ShellItem> items =
        m.shell().children(*m.shell().specialFolderLocation(CSIDL_BITBUCKET));
    QStringList names;
    // Only entries whose host path lies in this trash are compared by name.
    for (const ShellItem& item : items)
        if (item.hostPath.startsWith(trash)) names << item.name;
    QCOMPARE(names, (QStringList{"letter.txt", "old folder"}));
    // Every item listed must be a trashed item with no id list.
    for (const ShellItem& item : items) {
        QCOMPARE(item.kind, ShellItem::TrashedItem);
        QVERIFY(item.idList.isEmpty());
    }
}

void tst_ShellNamespace::emptyVirtualFolders() {
    Machine m;
    // Each of these virtual folders must open on no children.
    for (int csidl : {CSIDL_PRINTERS, CSIDL_NETWORK, CSIDL_INTERNET})
        QVERIFY(m.shell().children(*m.shell().specialFolderLocation(csidl)).isEmpty());
}

QTEST_GUILESS_MAIN(tst_ShellNamespace)
#include "tst_shellnamespace.moc"
