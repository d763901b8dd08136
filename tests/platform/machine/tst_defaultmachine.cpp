/*
 * Builds the default machine once in a temporary directory, then reads its registry hives,
 * system.ini, environment and files back through the same stores the application uses.
 * initTestCase must run first, because every other slot uses the shared Prefix and RegistryStore
 * it creates and only reads from them. Most registry checks open a key, enumerate values or
 * subkeys by increasing index until the store returns nothing, and close the key. They then map
 * each DOS path found with Prefix::toHost to see whether the machine really holds that file or
 * folder.
 */
#include "platform/machine/IniFile.h"
#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/machine/WineCommand.h"
#include "platform/text/Cp1252.h"
#include "stores/FailureLog.h"
#include "stores/IniStore.h"
#include "stores/RegistryStore.h"
#include "stores/ToolKeys.h"
#include "support/core/TestPaths.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Path relative to a root hive, shared by most checks here.
const QString kCurrentVersion = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");

// Registry strings can carry a terminating NUL and whatever follows it. indexOf gives -1 when
// there is none, and left(-1) returns the whole string, so "abc" stays "abc" while "abc\0x"
// becomes "abc".
QString text(const QString& raw) {
    return raw.left(raw.indexOf(QChar(0)));
}

}  // namespace

// The Windows 98 SE machine that a first start creates when the user has no Wine prefix.
class tst_DefaultMachine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void hivesParseAndNameWindows98SE();
    void toolKeyInBothHives();
    void systemIniHasTheTweakedSections();
    void environmentNamesExistingFolders();
    void entriesPointAtFilesThatExistAndThatDoNot_data();
    void entriesPointAtFilesThatExistAndThatDoNot();
    void transportsAndShellFolders();
    void appPathsHoldQuotedAndProgramFilesEntries();
    void updateNotifierUninstallsThroughAProgramOfTheMachine();

private:
    // Holds the machine and removes it when the test object is destroyed.
    QTemporaryDir m_root;
    std::unique_ptr<Prefix> m_prefix;
    // Declared before m_registry, so it is destroyed after the store that was handed a reference
    // to it.
    FailureLog m_failures;
    std::unique_ptr<RegistryStore> m_registry;
};

void tst_DefaultMachine::initTestCase() {
    // Set before createDefaultMachine runs, so the variable is already in place while the machine
    // is made.
    qputenv("VELTRANE_APP_DIR", QFile::encodeName(buildAppDir()));
    const QString dir = m_root.filePath(QStringLiteral("machine"));
    QString error;
    // Creation failures come back in error and are printed if the check fails.
    QVERIFY2(Prefix::createDefaultMachine(dir, &error), qPrintable(error));
    m_prefix = std::make_unique<Prefix>(dir);
    m_registry = std::make_unique<RegistryStore>(dir, m_failures);
}

void tst_DefaultMachine::hivesParseAndNameWindows98SE() {
    // VersionNumber here is what MachineEnvironment reads to report 410 below.
    const HKEY key = m_registry->OpenKey(HKEY_LOCAL_MACHINE, kCurrentVersion, KEY_QUERY_VALUE);
    QVERIFY(key);
    QCOMPARE(text(m_registry->ReadText(key, QStringLiteral("VersionNumber"))),
             QStringLiteral("4.10.2222"));
    QCOMPARE(text(m_registry->ReadText(key, QStringLiteral("ProgramFilesDir"))),
             QStringLiteral("C:\\Program Files"));
    m_registry->CloseKey(key);
    QCOMPARE(MachineEnvironment(m_prefix->dir()).windowsVersion(), 410);
    // Not a prefix Wine made: the restart prompt never hands it to wineboot.
    QVERIFY(!m_prefix->madeByWine());
    // Reading the hives must not have logged a single failure. Any entries are printed joined by
    // newlines.
    QVERIFY2(m_failures.isEmpty(), qPrintable(m_failures.entries().join(QLatin1Char('\n'))));
}

void tst_DefaultMachine::toolKeyInBothHives() {
    // The tool key must exist under both the current-user and the local-machine root.
    for (const RootKey hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const HKEY key = m_registry->OpenKey(hive, QLatin1String(kToolKeyPath), KEY_QUERY_VALUE);
        QVERIFY(key);
        m_registry->CloseKey(key);
    }
}

void tst_DefaultMachine::systemIniHasTheTweakedSections() {
    // windir comes from the machine's environment, not from the host.
    const QString sSave = MachineEnvironment(m_prefix->dir()).value(QStringLiteral("windir"));
    QCOMPARE(sSave, QStringLiteral("C:\\WINDOWS"));
    // toHost turns the DOS path into the file inside the prefix that IniFile can open.
    const QString host = m_prefix->toHost(sSave + QStringLiteral("\\system.ini"));
    IniFile ini;
    QVERIFY(IniFile::load(host, &ini, nullptr));
    QVERIFY(ini.hasSection(QStringLiteral("386enh")));
    QVERIFY(ini.hasSection(QStringLiteral("vcache")));
    // The file is serialized with CRLF line endings.
    QVERIFY(ini.serialize().contains("\r\n"));
    FailureLog failures;
    // IniStore reads through the prefix by DOS path with its own failure log, and must find the
    // value inside the tweaked 386enh section.
    QCOMPARE(IniStore(*m_prefix, failures)
                 .ReadKey(sSave + QStringLiteral("\\system.ini"), QStringLiteral("386enh"),
                          QStringLiteral("woafont")),
             QStringLiteral("dosapp.fon"));
}

void tst_DefaultMachine::environmentNamesExistingFolders() {
    const MachineEnvironment environment(m_prefix->dir());
    // Each of these variables must name a folder that exists in the machine.
    for (const char* name : {"windir", "TEMP", "TMP"}) {
        const QString dos = environment.value(QLatin1String(name));
        QVERIFY2(QFileInfo(m_prefix->toHost(dos)).isDir(), qPrintable(dos));
    }
}

void tst_DefaultMachine::entriesPointAtFilesThatExistAndThatDoNot_data() {
    QTest::addColumn<bool>("subkeys");
    QTest::newRow("SharedDlls values") << false;
    QTest::newRow("App Paths subkeys") << true;
}

void tst_DefaultMachine::entriesPointAtFilesThatExistAndThatDoNot() {
    QFETCH(bool, subkeys);

    QStringList files;
    // SharedDlls keeps each file as the name of a DWORD value, while App Paths keeps each program
    // as the default value of a subkey.
    const QString path = kCurrentVersion +
                         (subkeys ? QStringLiteral("\\App Paths") : QStringLiteral("\\SharedDlls"));
    const HKEY key = m_registry->OpenKey(HKEY_LOCAL_MACHINE, path, KEY_READ);
    QVERIFY(key);
    // Enumeration ends at the first index for which the store returns nothing.
    for (quint32 i = 0;; ++i) {
        if (!subkeys) {
            const auto value = m_registry->EnumValue(key, i);
            if (!value) break;
            QCOMPARE(value->kind, quint32(REG_DWORD));
            files.append(value->name);
            continue;
        }
        const auto name = m_registry->EnumSubkey(key, i);
        if (!name) break;
        const HKEY app = m_registry->OpenKey(HKEY_LOCAL_MACHINE, path + QLatin1Char('\\') + *name,
                                             KEY_QUERY_VALUE);
        // An empty value name reads the subkey's default value.
        files.append(text(m_registry->ReadText(app, {})));
        m_registry->CloseKey(app);
    }
    m_registry->CloseKey(key);

    int present = 0;
    for (const QString& file : files)
        if (QFileInfo(m_prefix->toHost(file)).isFile()) ++present;
    // The machine needs at least five entries for the check to mean anything.
    QVERIFY2(files.size() >= 5, qPrintable(files.join(QLatin1Char('|'))));
    // At least one listed file must exist and at least one must be missing, so both kinds of entry
    // occur in this machine.
    QVERIFY2(present > 0 && present < files.size(), qPrintable(files.join(QLatin1Char('|'))));
}

void tst_DefaultMachine::transportsAndShellFolders() {
    const QString netTrans = QStringLiteral("System\\CurrentControlSet\\Services\\Class\\NetTrans");
    const HKEY transports = m_registry->OpenKey(HKEY_LOCAL_MACHINE, netTrans, KEY_READ);
    QVERIFY(transports);
    QStringList names;
    // The next index is always the number of names read so far.
    while (const auto name = m_registry->EnumSubkey(transports, quint32(names.size())))
        names.append(*name);
    m_registry->CloseKey(transports);
    // Exactly three transports, listed in this order.
    QCOMPARE(names,
             (QStringList{QStringLiteral("0000"), QStringLiteral("0001"), QStringLiteral("0002")}));

    // Every special folder the shell names is a folder of the machine.
    const HKEY folders = m_registry->OpenKey(
        HKEY_CURRENT_USER, kCurrentVersion + QStringLiteral("\\Explorer\\Shell Folders"), KEY_READ);
    QVERIFY(folders);
    int count = 0;
    while (const auto value = m_registry->EnumValue(folders, quint32(count))) {
        ++count;
        // Value data is raw bytes. They are decoded as code page 1252 and then cut at the first
        // NUL.
        const QString dos = text(Cp1252::decode(value->data));
        QVERIFY2(QFileInfo(m_prefix->toHost(dos)).isDir(), qPrintable(value->name + dos));
    }
    m_registry->CloseKey(folders);
    // The loop has to have run at least ten times, so an empty key cannot pass.
    QVERIFY(count >= 10);
}

void tst_DefaultMachine::appPathsHoldQuotedAndProgramFilesEntries() {
    const QString appPaths = kCurrentVersion + QStringLiteral("\\App Paths");
    QStringList quoted, expandable;
    const HKEY key = m_registry->OpenKey(HKEY_LOCAL_MACHINE, appPaths, KEY_READ);
    QVERIFY(key);
    for (quint32 i = 0;; ++i) {
        const auto name = m_registry->EnumSubkey(key, i);
        if (!name) break;
        const HKEY app =
            m_registry->OpenKey(HKEY_LOCAL_MACHINE, appPaths + QLatin1Char('\\') + *name, KEY_READ);
        for (quint32 v = 0;; ++v) {
            const auto value = m_registry->EnumValue(app, v);
            if (!value) break;
            // Only the unnamed default value of each subkey holds the program path.
            if (!value->name.isEmpty()) continue;
            const QString path = text(Cp1252::decode(value->data));
            // The subkey's name is recorded when its path starts with a double quote.
            if (path.startsWith(QLatin1Char('"'))) quoted.append(*name);
            if (value->kind == REG_EXPAND_SZ && path.startsWith(QStringLiteral("%ProgramFiles%\\")))
                expandable.append(*name);
        }
        m_registry->CloseKey(app);
    }
    m_registry->CloseKey(key);
    // Exactly one App Paths entry stores a quoted path.
    QCOMPARE(quoted, QStringList{QStringLiteral("QuickTimePlayer.exe")});
    // One whose program is there, one whose program is gone.
    QCOMPARE(expandable,
             (QStringList{QStringLiteral("MPLAYER2.EXE"), QStringLiteral("REALPLAY.EXE")}));
    // This is the expandable entry whose program exists. The other entry names a program the
    // machine does not hold.
    QVERIFY(QFileInfo(m_prefix->toHost(
                          QStringLiteral("C:\\Program Files\\Windows Media Player\\mplayer2.exe")))
                .isFile());
}

void tst_DefaultMachine::updateNotifierUninstallsThroughAProgramOfTheMachine() {
    const HKEY key = m_registry->OpenKey(
        HKEY_LOCAL_MACHINE,
        kCurrentVersion +
            QStringLiteral("\\Uninstall\\Microsoft Windows Critical Update Notification"),
        KEY_QUERY_VALUE);
    QVERIFY(key);
    const QString command = text(m_registry->ReadText(key, QStringLiteral("UninstallString")));
    m_registry->CloseKey(key);
    const MachineEnvironment environment(m_prefix->dir());
    // WineCommand splits the uninstall command into a host program file and its arguments,
    // resolving names against the machine's environment.
    const WineCommand::Result r = WineCommand(*m_prefix, environment).Resolve(command);
    // An empty error means the command resolved.
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QVERIFY(QFileInfo(r.programFile).isFile());
    // The setup information file it names is there too.
    QVERIFY(
        QFileInfo(m_prefix->toHost(r.arguments.value(1).section(QLatin1Char(','), 0, 0))).isFile());
}

QTEST_GUILESS_MAIN(tst_DefaultMachine)
#include "tst_defaultmachine.moc"
