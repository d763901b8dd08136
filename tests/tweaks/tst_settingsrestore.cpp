/*
 * Tests of the backup set and of restoring the original settings, each run against a fresh copy of
 * the default machine in a temporary folder. Most tests write the set with
 * BackupSet::WriteIfMissing and change the machine through ChangeEverything or direct file writes.
 * They then run SettingsRestore::RestoreOriginalSettings with answers queued in MessageBoxAnswers,
 * and compare system.reg, user.reg and system.ini with their earlier bytes, or with the change
 * stamps removed. Each refused restore must leave all three files as they were and no restart
 * pending. The journal test stops the restore at each step through RestoreJournal's hook, then
 * lets BackupSet::Install on a new Machine finish it.
 */
#include "platform/machine/Prefix.h"
#include "platform/registry/HiveFiles.h"
#include "platform/registry/RegData.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/WineHive.h"
#include "stores/Machine.h"
#include "support/MessageBoxAnswers.h"
#include "support/TweakFixture.h"
#include "support/core/FakeWineServer.h"
#include "support/core/TestPaths.h"
#include "tweaks/BackupSet.h"
#include "tweaks/IePanel.h"
#include "tweaks/IeTweaks.h"
#include "tweaks/MiscPanel.h"
#include "tweaks/MiscTweaks.h"
#include "tweaks/OptimizeConnection.h"
#include "tweaks/OptimizerPanel.h"
#include "tweaks/PerformancePanel.h"
#include "tweaks/PerformanceTweaks.h"
#include "tweaks/RestoreJournal.h"
#include "tweaks/SettingsRestore.h"
#include "tweaks/SpyPanel.h"
#include "tweaks/TweakLoader.h"
#include "tweaks/TweakPanels.h"
#include "tweaks/ZoneLists.h"
#include "ui/modDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace catalogue;
using namespace modDialogs;

namespace {

// The exact text shown when a file of the set is gone; the tests add a blank line and the file's
// Windows path after it.
const QString kMissing = QStringLiteral(
    "One or more of your backup files is missing.  I cannot restore your original settings.  "
    "Please reinstall to create a new backup set and ensure all files are present.");
// The second box of a restore that went through; it is shown only after the question was answered
// with vbYes.
const QString kRestored = QStringLiteral("Original settings have been restored");
// The first box of every restore; answering vbNo to it must leave the machine untouched.
const QString kQuestion =
    QStringLiteral("Are you sure you want to restore your original settings?");
// The key path that both hives use for the values changed below; it is joined with subkey names
// such as SharedDlls, RunOnce and Explorer.
const QString kCurrentVersion = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");

// A copy of the default Windows 98 SE machine that comes with the tool, with its stores.
class MachineCopy {
public:
    // The environment variable is set before the default machine is made, and the same build
    // folder is passed to Machine. A machine that cannot be created ends the whole run through
    // qFatal, because no test can go on without one. The context's sSave is given the machine's
    // WINDIR value.
    MachineCopy() {
        qputenv("VELTRANE_APP_DIR", QFile::encodeName(buildAppDir()));
        QString error;
        if (!Prefix::createDefaultMachine(dir(), &error)) qFatal("%s", qPrintable(error));
        machine = std::make_unique<Machine>(dir(), buildAppDir());
        ctx().sSave = machine->environment.value(QStringLiteral("WINDIR"));
    }

    // The machine sits in a subfolder of the temporary folder, so it goes when m_temp is
    // destroyed.
    QString dir() const { return m_temp.path() + QStringLiteral("/machine"); }
    // With an empty name this gives the Windows folder itself, with a trailing slash; the tests
    // list and remove it that way.
    QString windows(const QString& name) const {
        return dir() + QStringLiteral("/drive_c/windows/") + name;
    }
    AppContext& ctx() { return machine->ctx; }
    // A missing or unreadable file reads as an empty array, so a check that a file is absent can
    // compare against QByteArray().
    QByteArray read(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // QVERIFY inside a void helper records the failure and returns from the helper only; the
    // calling test goes on, but it is already marked failed.
    void write(const QString& path, const QByteArray& bytes) const {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray systemHive() const { return read(dir() + QStringLiteral("/system.reg")); }
    QByteArray userHive() const { return read(dir() + QStringLiteral("/user.reg")); }
    QByteArray systemIni() const { return read(windows(QStringLiteral("system.ini"))); }

    // Sets a value as Wine would store it, whatever its characters.
    void setValue(HiveId id, const QString& key, const HiveValue& value) {
        // Loads the hives, makes the key if it is missing, sets the value and saves only the
        // changed hive. Any step that fails fails the test.
        HiveFiles hives(dir());
        WineHive* hive = hives.hive(id);
        QVERIFY(hive);
        hive->createKey(key);
        QVERIFY(hive->setValue(key, value));
        QVERIFY(hives.save(id));
    }

    // Public so that tests can reach the machine's environment and context directly.
    std::unique_ptr<Machine> machine;

private:
    // The folder and everything in it are removed when this member is destroyed.
    QTemporaryDir m_temp;
};

// A hive's text without Wine's change stamps (the time on key lines and the #time lines), which
// move whenever a key is written, even when it ends as it was.
QByteArray Unstamped(const QByteArray& hive) {
    // Key lines keep only the text up to their last ']', so "[Software\\Foo] 123" becomes
    // "[Software\\Foo]". A '[' line with no ']' becomes empty, because lastIndexOf gives -1 and
    // left(0) gives nothing. All other lines are kept whole.
    QByteArrayList out;
    for (const QByteArray& line : hive.split('\n')) {
        if (line.startsWith("#time=")) continue;
        out.append(line.startsWith('[') ? line.left(line.lastIndexOf(']') + 1) : line);
    }
    return out.join('\n');
}

// Ticks every tweak that belongs to the panel. Tweaks of other panels are left out of checks, not
// set to false.
TweakState AllOf(Panel panel) {
    TweakState state;
    for (const Tweak& t : Tweaks())
        if (t.panel == panel) state.checks[t.id] = true;
    return state;
}

// Answers every echo request at once, 40 ms away.
class QuickProbe : public EchoProbe {
public:
    bool SocketsStartup() override { return true; }
    void SocketsCleanup() override {}
    QString ResolveHost(const QString&) override { return QStringLiteral("127.0.0.1"); }
    // Every request succeeds with status 0 and a 40 ms round trip, whatever host or data it is
    // given.
    qint32 SendPing(const QString&, const QString&, EchoReply& reply) override {
        reply.Status = 0;
        reply.RoundTripTime = 40;
        return 0;
    }
};

// Every kind of value the tool changes, changed the way its panels change them.
void ChangeEverything(MachineCopy& m) {
    // Created before the saves, so the boxes they show are recorded and counted at the end.
    MessageBoxAnswers answers;
    AppContext& ctx = m.ctx();
    // Every tweak save below sees the same 256 MB of memory.
    const MemoryInfo memory(TweakFixture::Megabytes(256));

    TweakState performance = AllOf(Panel::Performance);
    performance.Combo2 = QStringLiteral("2048");
    PerformanceTweaks(ctx, memory).SaveSettings(performance);

    TweakState misc = AllOf(Panel::Miscellaneous);
    misc.Text2 = QStringLiteral("Someone Else");
    misc.Text3 = QStringLiteral("Other Company");
    misc.Option1 = MiscTweaks::OptimizeForOverallPerformance;
    MiscTweaks(ctx, memory).SaveSettings(misc);

    IeTweaks(ctx).SaveSettings(AllOf(Panel::InternetExplorer));

    // The optimizer reads its settings from a live panel, so the panel's controls are set first.
    // The empty progress callback ignores every progress value.
    OptimizerPanel panel(ctx);
    panel.Combo3->setEditText(QStringLiteral("8000"));
    panel.Check9->setChecked(true);
    QuickProbe probe;
    ConnectionOptimizer(ctx, panel, probe, [](float) {}).OptimizeConnection();

    ImportZoneList(ctx, ZoneList::AddAdultSites);

    // The registry finders, the folder picker and the cache eraser, as their panels write.
    RegistryStore& reg = ctx.registry;
    const QString sharedDlls = kCurrentVersion + QStringLiteral("\\SharedDlls");
    // The first SharedDlls value is read with KEY_READ. The key is then opened again with
    // KEY_SET_VALUE to delete that value. QVERIFY(dll) fails the test if the default machine has
    // no such value.
    HKEY key = reg.OpenKey(HKEY_LOCAL_MACHINE, sharedDlls, KEY_READ);
    const std::optional<RegEnumValue> dll = reg.EnumValue(key, 0);
    reg.CloseKey(key);
    QVERIFY(dll);
    key = reg.OpenKey(HKEY_LOCAL_MACHINE, sharedDlls, KEY_SET_VALUE);
    reg.DeleteValue(key, dll->name);
    reg.CloseKey(key);
    reg.DeleteKey(HKEY_LOCAL_MACHINE, kCurrentVersion + QStringLiteral("\\App Paths\\WORDPAD.EXE"));
    // The same two folder values go into both keys, as REG_EXPAND_SZ.
    for (const char* folders : {"User Shell Folders", "Shell Folders"}) {
        key = reg.OpenKey(HKEY_CURRENT_USER,
                          kCurrentVersion + QStringLiteral("\\Explorer\\") + QLatin1String(folders),
                          KEY_SET_VALUE);
        reg.WriteText(key, QStringLiteral("Cache"), QStringLiteral("D:\\Cache"), REG_EXPAND_SZ);
        reg.WriteText(key, QStringLiteral("Favorites"), QStringLiteral("D:\\Favs"), REG_EXPAND_SZ);
        reg.CloseKey(key);
    }
    key = reg.OpenKey(HKEY_LOCAL_MACHINE, kCurrentVersion + QStringLiteral("\\RunOnce"),
                      KEY_SET_VALUE);
    reg.WriteText(key, QStringLiteral("Veltrane"),
                  QStringLiteral("C:\\VELTRANE\\erase.exe eraseit"));
    reg.CloseKey(key);
    // No save or registry write recorded a failure in the context.
    QVERIFY(ctx.failures.isEmpty());
    // The saves and the imports show exactly five boxes between them.
    QCOMPARE(answers.shown().size(), 5);
    // The saves asked for a restart; what the restore does about it is what the tests look at.
    QVERIFY(ctx.RestartPending);
    ctx.RestartPending = false;
}

}  // namespace

// Each _data slot supplies the rows for the test slot with the same name without the suffix.
class TestSettingsRestore : public QObject {
    Q_OBJECT

private slots:
    void firstUseWritesTheSetOnce();
    void setWriteFailureIsNamedAndLeavesNoFiles();
    void restoreGivesBackEveryOriginalValue();
    void answeringNoChangesNothing();
    void missingFileChangesNothing_data();
    void missingFileChangesNothing();
    void damagedFileChangesNothing();
    void runningWineChangesNothing();
    void restoreKeepsTheOwnerOfSystemIni();
    void leftoversOfKilledWritesGoAtStart();
    void buttonOnTheMiscellaneousPanelRestores();
    void changedSetFileChangesNothing_data();
    void changedSetFileChangesNothing();
    void setWithoutManifestIsCheckedAsBefore();
    void cutShortRestoreIsFinishedAtNextStart_data();
    void cutShortRestoreIsFinishedAtNextStart();
    void panelsShowTheRestoredSettings();
};

void TestSettingsRestore::firstUseWritesTheSetOnce() {
    MachineCopy m;
    QString error;
    // On a fresh machine the set does not exist yet, so the first call must write it.
    QCOMPARE(BackupSet::WriteIfMissing(m.ctx(), &error), BackupSet::Outcome::Written);
    // FileNames is compared as a list, so its order matters as well as its contents.
    const QStringList names = {"velt01.reg", "velt02.reg", "velt03.reg", "velt04.reg",
                               "velt05.reg", "velt06.reg", "velt07.reg", "velt08.reg",
                               "velt09.reg", "system.vel"};
    QCOMPARE(BackupSet::FileNames(), names);
    QMap<QString, QByteArray> first;
    for (const QString& name : names) {
        first[name] = m.read(m.windows(name));
        QVERIFY2(!first[name].isEmpty(), qPrintable(name));
    }
    // system.vel is a byte-for-byte copy of system.ini as it was when the set was written.
    QCOMPARE(first[QStringLiteral("system.vel")], m.systemIni());
    // Beside them, the size and SHA-256 of each.
    const QByteArray manifest = m.read(m.windows(QStringLiteral("velt.sha256")));
    for (const QString& name : names) {
        // Each manifest line is the lowercase hex SHA-256, a space, the size in bytes in decimal,
        // a space, the name and a newline.
        const QByteArray line =
            QCryptographicHash::hash(first[name], QCryptographicHash::Sha256).toHex() + ' ' +
            QByteArray::number(first[name].size()) + ' ' + name.toLatin1() + '\n';
        QVERIFY2(manifest.contains(line), qPrintable(name));
    }
    // Every registry file reads back; a tweak value the machine lacks is kept as a deletion and
    // the CD-ROM key the Performance panel may create as a key to remove.
    for (const QString& name : names.mid(0, 9)) {
        QString why;
        QVERIFY2(RegFile::parse(first[name], name, &why), qPrintable(why));
    }
    // Skips the file's first two bytes and reads the rest as 16-bit units, half as many as the
    // bytes left. A 10-byte file gives four characters.
    const QString velt01 =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(first["velt01.reg"].constData() + 2),
                           (first["velt01.reg"].size() - 2) / 2);
    // "=-" is the .reg form for deleting a value, so restoring removes CacheWriteDelay rather than
    // setting it to an old value.
    QVERIFY(velt01.contains(QStringLiteral("\r\n\"CacheWriteDelay\"=-\r\n")));
    // A '-' before a key name marks the key for removal, so a restore deletes the CDFS key if the
    // Performance panel created it.
    QVERIFY(velt01.contains(QStringLiteral(
        "\r\n[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\FileSystem\\CDFS]\r\n")));

    // Later starts, even after changes and with a file of the set gone, leave the set alone.
    ChangeEverything(m);
    // The set counts as present even with one file gone. The missing file is not written again,
    // since that would copy the settings as changed.
    QFile::remove(m.windows(QStringLiteral("velt03.reg")));
    QCOMPARE(BackupSet::WriteIfMissing(m.ctx(), &error), BackupSet::Outcome::AlreadyThere);
    QVERIFY(!QFile::exists(m.windows(QStringLiteral("velt03.reg"))));
    for (const QString& name : names)
        if (name != QLatin1String("velt03.reg")) QCOMPARE(m.read(m.windows(name)), first[name]);
}

void TestSettingsRestore::setWriteFailureIsNamedAndLeavesNoFiles() {
    MachineCopy m;
    // The Windows folder is a file: nothing can be written into it.
    QVERIFY(QDir(m.windows({})).removeRecursively());
    m.write(m.dir() + QStringLiteral("/drive_c/windows"), "not a folder");
    MessageBoxAnswers answers;
    // Install reports a failed write itself, through one exclamation box, instead of returning an
    // error.
    BackupSet::Install(m.ctx(), nullptr);
    QCOMPARE(answers.shown().size(), 1);
    QCOMPARE(answers.shown()[0].flags, int(vbExclamation | vbOKOnly));
    // The message names the manifest's Windows path, followed by the reason for the failure.
    QVERIFY2(answers.shown()[0].text.startsWith(QStringLiteral(
                 "The backup of your original settings could not be made.  \"Restore Original "
                 "Settings\" will not be able to put them back.\r\n\r\nCannot write "
                 "C:\\WINDOWS\\velt.sha256: ")),
             qPrintable(answers.shown()[0].text));
    // QDir::Files lists only files, and "windows" is now one. So nothing else was created beside
    // it and no partial set was left.
    const QStringList left = QDir(m.dir() + QStringLiteral("/drive_c")).entryList(QDir::Files);
    QCOMPARE(left, QStringList{QStringLiteral("windows")});
}

void TestSettingsRestore::restoreGivesBackEveryOriginalValue() {
    MachineCopy m;
    // An owner name no single-byte code page holds comes back exactly.
    m.setValue(HiveId::LocalMachine, kCurrentVersion,
               {QStringLiteral("RegisteredOwner"), RegType::Sz,
                RegData::fromText(QStringLiteral("Łukasz Żółć 日本"))});
    QString error;
    QCOMPARE(BackupSet::WriteIfMissing(m.ctx(), &error), BackupSet::Outcome::Written);
    const QByteArray system = m.systemHive();
    const QByteArray user = m.userHive();
    const QByteArray ini = m.systemIni();

    ChangeEverything(m);
    // These checks prove that the changes reached each file before the restore, so equal files
    // afterwards can only come from the restore.
    QVERIFY(Unstamped(m.systemHive()) != Unstamped(system));
    QVERIFY(Unstamped(m.userHive()) != Unstamped(user));
    QVERIFY(m.systemIni() != ini);
    QVERIFY(m.systemHive().contains("CDFS"));
    QVERIFY(m.userHive().contains("pornhub.com"));
    QVERIFY(!m.systemHive().contains("D6277990"));
    // A stale renamed copy from an earlier restore goes as well.
    m.write(m.windows(QStringLiteral("SYSTEM.004")), "[old]\r\n");

    MessageBoxAnswers answers;
    // The queued vbYes answers the question; the information box that follows takes no answer.
    answers.queue(vbYes);
    SettingsRestore(m.ctx()).RestoreOriginalSettings();
    QCOMPARE(answers.texts(), (QStringList{kQuestion, kRestored}));
    QCOMPARE(answers.shown()[0].flags, int(vbQuestion | vbYesNo));
    QCOMPARE(answers.shown()[1].flags, int(vbInformation | vbOKOnly));
    QCOMPARE(answers.shown()[1].title, QStringLiteral("Veltrane"));
    QVERIFY(m.ctx().RestartPending);

    // The hives are compared without stamps, because the restore rewrites keys and moves their
    // times even where the values end as before.
    QCOMPARE(Unstamped(m.systemHive()), Unstamped(system));
    QCOMPARE(Unstamped(m.userHive()), Unstamped(user));
    // system.ini is compared byte for byte, because it is put back from system.vel as a whole
    // file.
    QCOMPARE(m.systemIni(), ini);
    QVERIFY(!QFile::exists(m.windows(QStringLiteral("SYSTEM.004"))));
    // Hidden files are listed too, so that dot-named temporary files would show up. A case-blind
    // filter on "system" must leave only the two expected names.
    const QStringList left = QDir(m.windows({})).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left.filter(QStringLiteral("system"), Qt::CaseInsensitive),
             (QStringList{QStringLiteral("system.ini"), QStringLiteral("system.vel")}));

    // A second restore finds nothing to change in the registry.
    const QByteArray restoredSystem = m.systemHive();
    answers.queue(vbYes);
    SettingsRestore(m.ctx()).RestoreOriginalSettings();
    QCOMPARE(m.systemHive(), restoredSystem);
}

void TestSettingsRestore::answeringNoChangesNothing() {
    MachineCopy m;
    QString error;
    QCOMPARE(BackupSet::WriteIfMissing(m.ctx(), &error), BackupSet::Outcome::Written);
    ChangeEverything(m);
    const QByteArray system = m.systemHive();
    const QByteArray user = m.userHive();
    const QByteArray ini = m.systemIni();
    MessageBoxAnswers answers;
    // A vbNo answer must stop everything after the question. RestartPending stays false, as
    // ChangeEverything left it.
    answers.queue(vbNo);
    SettingsRestore(m.ctx()).RestoreOriginalSettings();
    QCOMPARE(answers.texts(), QStringList{kQuestion});
    QCOMPARE(m.systemHive(), system);
    QCOMPARE(m.userHive(), user);
    QCOMPARE(m.systemIni(), ini);
    QVERIFY(!m.ctx().RestartPending);
}

void TestSettingsRestore::missingFileChangesNothing_data() {
    QTest::addColumn<QString>("name");
    // Rows for the first, a middle and the last registry file, and the system.ini copy.
    for (const char* name : {"velt01.reg", "velt05.reg", "velt09.reg", "system.vel"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestSettingsRestore::missingFileChangesNothing() {
    QFETCH(QString, name);
    MachineCopy m;
    QString error;
    QCOMPARE(BackupSet::WriteIfMissing(m.ctx(), &error), BackupSet::Outcome::Written);
    ChangeEverything(m);
    QVERIFY(QFile::remove(m.windows(name)));
    const QByteArray system = m.systemHive();
    const QByteArray user = m.userHive();
    const QByteArray ini = m.systemIni();

    MessageBoxAnswers answers;
    answers.queue(vbYes);
    SettingsRestore(m.ctx()).RestoreOriginalSettings();
    QCOMPARE(answers.shown().size(), 2);
    // The box ends with the missing file's Windows path; for the row velt05.reg that is
    // "...present.\r\n\r\nC:\\WINDOWS\\velt05.reg".
    QCOMPARE(answers.shown()[1].text, kMissing + QStringLiteral("\r\n\r\nC:\\WINDOWS\\") + name);
    QCOMPARE(answers.shown()[1].flags, int(vbCritical | vbOKOnly));
    QCOMPARE(m.systemHive(), system);
    QCOMPARE(m.userHive(), user);
    QCOMPARE(m.systemIni(), ini);
    QVERIFY(!m.ctx().RestartPending);
}

void TestSettingsRestore::damagedFileChangesNothing() {
    MachineCopy m;
    QString error;
    QCOMPARE(BackupSet::WriteIfMissing(m.ctx(), &error), BackupSet::Outcome::Written);
    ChangeEverything(m);
    // A line the importer cannot read, after keys it could, in a set made before the manifest
    // that would name it as changed.
    QVERIFY(QFile::remove(m.windows(QStringLiteral("velt.sha256"))));
    const QString velt05 = m.windows(QStringLiteral("velt05.reg"));
    QByteArray damaged = m.read(velt05);
    // Adds each character as its low byte followed by a zero byte, which matches the file's 16-bit
    // text only because every character here is below 256.
    for (QChar c :
         QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Damaged]\r\n\"A\"=dword:xyz\r\n")) {
        damaged += static_cast<char>(c.unicode());
        damaged += '\0';
    }
    m.write(velt05, damaged);
    const QByteArray system = m.systemHive();
    const QByteArray user = m.userHive();
    const QByteArray ini = m.systemIni();

    MessageBoxAnswers answers;
    answers.queue(vbYes);
    SettingsRestore(m.ctx()).RestoreOriginalSettings();
    QCOMPARE(answers.shown().size(), 2);
    const QString text = answers.shown()[1].text;
    // The text names the file and the line that failed. Only its start is checked, because the
    // line number depends on the file's length.
    QVERIFY2(text.startsWith(QStringLiteral(
                 "One or more of your backup files cannot be read.  I cannot restore your "
                 "original settings.  Nothing has been changed.\r\n\r\nC:\\WINDOWS\\velt05.reg, "
                 "line ")),
             qPrintable(text));
    QCOMPARE(answers.shown()[1].flags, int(vbCritical | vbOKOnly));
    QCOMPARE(m.systemHive(), system);
    QCOMPARE(m.userHive(), user);
    QCOMPARE(m.systemIni(), ini);
    QVERIFY(!m.ctx().RestartPending);
}

void TestSettingsRestore::runningWineChangesNothing() {
    MachineCopy m;
    QString error;
    QCOMPARE(BackupSet::WriteIfMissing(m.ctx(), &error), BackupSet::Outcome::Written);
    ChangeEverything(m);
    const QByteArray system = m.systemHive();
    const QByteArray user = m.userHive();
    const QByteArray ini = m.systemIni();
    // A server running for this machine's folder must make the restore refuse before it writes
    // anything.
    FakeWineServer server(m.dir());
    QVERIFY(server.start());

    MessageBoxAnswers answers;
    answers.queue(vbYes);
    SettingsRestore(m.ctx()).RestoreOriginalSettings();
    QCOMPARE(answers.shown().size(), 2);
    const QString text = answers.shown()[1].text;
    QVERIFY2(text.startsWith(QStringLiteral("Your original settings could not be restored.  "
                                            "Nothing has been changed.\r\n\r\n")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Wine is running")), qPrintable(text));
    QCOMPARE(m.systemHive(), system);
    QCOMPARE(m.userHive(), user);
    QCOMPARE(m.systemIni(), ini);
    QVERIFY(!m.ctx().RestartPending);
}

// Root restoring a user's machine leaves the user's system.ini the user's.
void TestSettingsRestore::restoreKeepsTheOwnerOfSystemIni() {
    // Only root can give the file to another user, so the test is skipped for everyone else.
    if (::geteuid() != 0) QSKIP("only root can make a file another user's");
    MachineCopy m;
    QString error;
    QCOMPARE(BackupSet::WriteIfMissing(m.ctx(), &error), BackupSet::Outcome::Written);
    const QByteArray ini = QFile::encodeName(m.windows(QStringLiteral("system.ini")));
    // The file gets an owner and group other than root's, and mode 0644.
    QVERIFY(::chown(ini.constData(), 65534, 65534) == 0);
    QVERIFY(::chmod(ini.constData(), 0644) == 0);
    MessageBoxAnswers answers;
    answers.queue(vbYes);
    SettingsRestore(m.ctx()).RestoreOriginalSettings();
    QCOMPARE(answers.texts(), (QStringList{kQuestion, kRestored}));
    struct stat st {};
    QCOMPARE(::stat(ini.constData(), &st), 0);
    // The restore puts a new file in place, so the owner, the group and the permission bits must
    // be carried over to it. The 07777 mask also takes in the setuid, setgid and sticky bits.
    QCOMPARE(st.st_uid, uid_t(65534));
    QCOMPARE(st.st_gid, gid_t(65534));
    QCOMPARE(st.st_mode & 07777, 0644u);
}

// Temporary files that writes of the set or of system.ini left when they were killed go at the
// next start, even when the set is already there.
void TestSettingsRestore::leftoversOfKilledWritesGoAtStart() {
    MachineCopy m;
    QString error;
    QCOMPARE(BackupSet::WriteIfMissing(m.ctx(), &error), BackupSet::Outcome::Written);
    // Stale names are a dot, the name of a set file or of system.ini, a dot and a six-character
    // tail. Each kept name differs from that pattern in one way: a four-letter tail, no leading
    // dot, or a file outside the set.
    const QStringList stale = {".velt02.reg.Ab12Cd", ".system.vel.Qq1Ww2", ".system.ini.Zz9Yy8"};
    const QStringList kept = {".velt02.reg.keep", "velt02.reg.Ab12Cd", ".win.ini.Ab12Cd"};
    for (const QString& name : stale + kept) m.write(m.windows(name), "left");
    // The set is already there, yet the clean-up still runs on this call.
    QCOMPARE(BackupSet::WriteIfMissing(m.ctx(), &error), BackupSet::Outcome::AlreadyThere);
    for (const QString& name : stale) QVERIFY2(!QFile::exists(m.windows(name)), qPrintable(name));
    for (const QString& name : kept) QCOMPARE(m.read(m.windows(name)), QByteArray("left"));
}

void TestSettingsRestore::buttonOnTheMiscellaneousPanelRestores() {
    MachineCopy m;
    QString error;
    QCOMPARE(BackupSet::WriteIfMissing(m.ctx(), &error), BackupSet::Outcome::Written);
    const QByteArray ini = m.systemIni();
    // A system.ini different from the backup, so that the restore has something to put back.
    m.write(m.windows(QStringLiteral("system.ini")), "[386enh]\r\nPageBuffers=32\r\n");
    MiscPanel panel(m.ctx());
    QCOMPARE(panel.Command12->text(), QStringLiteral("Restore Original Settings"));
    MessageBoxAnswers answers;
    answers.queue(vbYes);
    // The button runs the same question, restore and restart request as a direct call to
    // RestoreOriginalSettings.
    panel.Command12->click();
    QCOMPARE(answers.texts(), (QStringList{kQuestion, kRestored}));
    QCOMPARE(m.systemIni(), ini);
    QVERIFY(m.ctx().RestartPending);
}

// A file of the set that still reads but lost its end, or was changed, would restore only part of
// the settings: the manifest made with the set catches it before anything changes.
void TestSettingsRestore::changedSetFileChangesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("truncate");
    QTest::newRow("velt02.reg cut short") << QStringLiteral("velt02.reg") << true;
    QTest::newRow("system.vel changed") << QStringLiteral("system.vel") << false;
}

void TestSettingsRestore::changedSetFileChangesNothing() {
    QFETCH(QString, name);
    QFETCH(bool, truncate);
    MachineCopy m;
    QString error;
    QCOMPARE(BackupSet::WriteIfMissing(m.ctx(), &error), BackupSet::Outcome::Written);
    ChangeEverything(m);
    QByteArray content = m.read(m.windows(name));
    if (truncate) {
        // Up to the blank line after its first key: a whole file as far as the importer sees.
        const QByteArray blank("\r\0\n\0\r\0\n\0", 8);
        // Cuts the file just after the first blank line. The parse that follows proves the
        // importer would accept the cut file, so only the manifest can catch it.
        content.truncate(content.indexOf(blank) + blank.size());
        QString why;
        QVERIFY2(RegFile::parse(content, name, &why), qPrintable(why));
    } else {
        // The copy of system.ini gets extra lines, so its size and hash no longer match the
        // manifest.
        content += "[386enh]\r\nPageBuffers=32\r\n";
    }
    m.write(m.windows(name), content);
    const QByteArray system = m.systemHive();
    const QByteArray user = m.userHive();
    const QByteArray ini = m.systemIni();

    MessageBoxAnswers answers;
    answers.queue(vbYes);
    // A refused restore returns false and shows Damaged followed by the file's Windows path.
    QVERIFY(!SettingsRestore(m.ctx()).RestoreOriginalSettings());
    QCOMPARE(answers.shown().size(), 2);
    QCOMPARE(answers.shown()[1].text,
             SettingsRestore::Damaged + QStringLiteral("\r\n\r\nC:\\WINDOWS\\") + name);
    QCOMPARE(answers.shown()[1].flags, int(vbCritical | vbOKOnly));
    QCOMPARE(m.systemHive(), system);
    QCOMPARE(m.userHive(), user);
    QCOMPARE(m.systemIni(), ini);
    QVERIFY(!m.ctx().RestartPending);
}

// A set made before the manifest existed is restored after the checks it always had.
void TestSettingsRestore::setWithoutManifestIsCheckedAsBefore() {
    MachineCopy m;
    QString error;
    QCOMPARE(BackupSet::WriteIfMissing(m.ctx(), &error), BackupSet::Outcome::Written);
    const QByteArray ini = m.systemIni();
    // With the manifest gone, the files are still checked for presence and readability, but not
    // for size or hash.
    QVERIFY(QFile::remove(m.windows(QStringLiteral("velt.sha256"))));
    m.write(m.windows(QStringLiteral("system.ini")), "[386enh]\r\nPageBuffers=32\r\n");
    MessageBoxAnswers answers;
    answers.queue(vbYes);
    QVERIFY(SettingsRestore(m.ctx()).RestoreOriginalSettings());
    QCOMPARE(answers.texts(), (QStringList{kQuestion, kRestored}));
    QCOMPARE(m.systemIni(), ini);
}

// The restore puts three files in place: staging each new file (steps 0-2), the marker (3), and
// the three renames (4-6). A kill at any step leaves either the machine as it was, or a marker
// from which the next start finishes the restore.
void TestSettingsRestore::cutShortRestoreIsFinishedAtNextStart_data() {
    QTest::addColumn<int>("cut");
    // One row for each of the seven steps, 0 to 6, that the comment above names.
    for (int step = 0; step <= 6; ++step)
        QTest::newRow(qPrintable(QStringLiteral("after step %1").arg(step))) << step;
}

void TestSettingsRestore::cutShortRestoreIsFinishedAtNextStart() {
    QFETCH(int, cut);
    MachineCopy m;
    QString error;
    QCOMPARE(BackupSet::WriteIfMissing(m.ctx(), &error), BackupSet::Outcome::Written);
    const QByteArray system = m.systemHive();
    const QByteArray user = m.userHive();
    const QByteArray ini = m.systemIni();
    ChangeEverything(m);
    const QByteArray changedSystem = m.systemHive();
    const QByteArray changedUser = m.userHive();
    const QByteArray changedIni = m.systemIni();

    MessageBoxAnswers answers;
    answers.queue(vbYes);
    // The hook is asked at each step, and answering true at the chosen step stops the restore
    // there, as a kill would.
    RestoreJournal::SetCutHook([cut](int step) { return step == cut; });
    SettingsRestore(m.ctx()).RestoreOriginalSettings();
    // An empty hook lets every later restore in the run go through all its steps.
    RestoreJournal::SetCutHook({});
    const bool marked = QFile::exists(m.dir() + QStringLiteral("/veltrane-restore.pending"));
    // The marker is written at step 3, so it exists exactly when the cut came at step 3 or later.
    QCOMPARE(marked, cut >= 3);

    // The next start.
    answers.clear();
    // A new Machine on the same folder plays the part of the next start of the tool.
    Machine next(m.dir(), buildAppDir());
    BackupSet::Install(next.ctx, nullptr);
    // With a marker, Install finishes the restore and says so in one box. Without one, nothing is
    // shown, and the files keep their changed bytes, stamps included.
    if (marked) {
        QCOMPARE(answers.texts(), QStringList{RestoreJournal::Finished});
        QCOMPARE(Unstamped(m.systemHive()), Unstamped(system));
        QCOMPARE(Unstamped(m.userHive()), Unstamped(user));
        QCOMPARE(m.systemIni(), ini);
        QVERIFY(next.ctx.RestartPending);
    } else {
        QVERIFY(answers.shown().isEmpty());
        QCOMPARE(m.systemHive(), changedSystem);
        QCOMPARE(m.userHive(), changedUser);
        QCOMPARE(m.systemIni(), changedIni);
    }
    // The marker is gone in both cases: finished when it was there, never written when it was not.
    QVERIFY(!QFile::exists(m.dir() + QStringLiteral("/veltrane-restore.pending")));

    // Whatever a kill left behind goes with the next restore.
    answers.queue(vbYes);
    // A plain restore must succeed when no marker was left; after a finished journal its result is
    // not checked.
    QVERIFY(SettingsRestore(next.ctx).RestoreOriginalSettings() || marked);
    // Neither the machine folder nor the Windows folder may keep any file whose name contains
    // veltrane-restore.
    const QStringList left = QDir(m.dir()).entryList(QDir::Files | QDir::Hidden) +
                             QDir(m.windows({})).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left.filter(QStringLiteral("veltrane-restore")), QStringList());
    QCOMPARE(Unstamped(m.systemHive()), Unstamped(system));
}

// After a restore every tweak panel shows the machine as it is now, so that pressing Save
// Settings keeps the restored settings instead of writing the old ticks back.
void TestSettingsRestore::panelsShowTheRestoredSettings() {
    MachineCopy m;
    QString error;
    QCOMPARE(BackupSet::WriteIfMissing(m.ctx(), &error), BackupSet::Outcome::Written);
    // The frames are created with no parent, so the array below deletes them when the test ends.
    const TweakPanels created = CreateTweakPanels(m.ctx(), nullptr);
    std::unique_ptr<QWidget> owned[] = {
        std::unique_ptr<QWidget>(created.Frame16), std::unique_ptr<QWidget>(created.Frame17),
        std::unique_ptr<QWidget>(created.Frame18), std::unique_ptr<QWidget>(created.Frame22),
        std::unique_ptr<QWidget>(created.Frame14)};
    PerformancePanel& perf = *created.Frame16;
    MiscPanel& misc = *created.Frame17;
    IePanel& ie = *created.Frame18;
    // Both panels get the 256 MB memory source before they load, so their choices do not depend on
    // the host's memory.
    perf.SetMemorySource(TweakFixture::Megabytes(256));
    misc.SetMemorySource(TweakFixture::Megabytes(256));
    perf.LoadContents();
    LoadOwnerInfo(m.ctx(), misc);
    LoadTweakStates(m.ctx(), perf, misc, ie);

    MessageBoxAnswers answers;
    // Ticks every checkbox on the three panels, so the restore has as much as possible to undo.
    for (QWidget* panel :
         {static_cast<QWidget*>(&perf), static_cast<QWidget*>(&misc), static_cast<QWidget*>(&ie)})
        for (QCheckBox* box : panel->findChildren<QCheckBox*>()) box->setChecked(true);
    perf.Combo2->setCurrentText(QStringLiteral("2048"));
    misc.Option1[MiscTweaks::OptimizeForGaming]->setChecked(true);
    misc.Text2->setText(QStringLiteral("Someone Else"));
    for (QPushButton* save : {perf.Command1, misc.Command4, ie.Command6}) save->click();
    // One box for each of the three saves.
    QCOMPARE(answers.shown().size(), 3);

    answers.queue(vbYes);
    misc.Command12->click();
    // The three save boxes are skipped; the restore must then show the question and the restored
    // message.
    QCOMPARE(answers.texts().mid(3), (QStringList{kQuestion, kRestored}));
    const TweakState restored = ReadTweakStates(m.ctx());
    const TweakState owner = ReadOwnerInfo(m.ctx());
    TweakState shown = perf.State();
    // The checks of the three panels are merged into one state, to compare against the state read
    // back from the machine.
    for (const TweakState& more : {misc.State(), ie.State()})
        for (const auto& [id, checked] : more.checks) shown.checks[id] = checked;
    for (const Tweak& t : Tweaks())
        QVERIFY2(shown.checked(t.id) == restored.checked(t.id), qPrintable(ControlName(t.id)));
    QCOMPARE(perf.Combo2->currentText(), restored.Combo2);
    QCOMPARE(misc.Text2->text(), owner.Text2);
    // After the restore, no option of Option1 is left selected on the Miscellaneous panel.
    QVERIFY(!misc.State().Option1);

    const QByteArray ini = m.systemIni();
    // Saving again straight after the restore must write the restored ticks, not the ticks set
    // before it.
    for (QPushButton* save : {perf.Command1, misc.Command4, ie.Command6}) save->click();
    const TweakState saved = ReadTweakStates(m.ctx());
    for (const Tweak& t : Tweaks())
        QVERIFY2(saved.checked(t.id) == restored.checked(t.id), qPrintable(ControlName(t.id)));
    QCOMPARE(ReadOwnerInfo(m.ctx()).Text2, owner.Text2);
    // The original machine had no CacheWriteDelay value, which is why the set kept it as a
    // deletion, so this save must not create it.
    QVERIFY(!m.systemHive().contains("\"CacheWriteDelay\""));
    // Whether system.ini names MinFileCache must be the same after the save as after the restore.
    QCOMPARE(m.systemIni().contains("MinFileCache"), ini.contains("MinFileCache"));
}

// Creates the application object and runs every private slot in the order they are declared. The
// .moc include after it is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSettingsRestore)
#include "tst_settingsrestore.moc"
