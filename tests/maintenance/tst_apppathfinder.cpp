/*
 * Tests AppPathFinder and the AppPathsPanel built on it. Search reads each subkey of App Paths
 * from the system hive and derives a program path from its default value with ProgramPath. It
 * lists the entries whose file is missing on disk, counting the subkeys searched. Remove deletes
 * the named subkeys with their subtrees. The panel's find button fills the visible path list and
 * the hidden subkey list and sets the count labels; its remove button deletes what the last search
 * found and reports through message boxes, captured by MessageBoxAnswers. AppMachine supplies a
 * hive with one subkey for each kind of entry, plus a few real files.
 */
#include "maintenance/AppPathFinder.h"
#include "maintenance/AppPathsPanel.h"
#include "stores/RegistryStore.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
#include "support/TweakFixture.h"
#include "support/core/FakeWineServer.h"
#include "ui/modDialogs.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace modDialogs;

namespace {

// Opened under HKEY_LOCAL_MACHINE by Subkeys.
const QByteArray kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";

// Backslashes are doubled before quotes are escaped; the reverse order would double the backslash
// just added before each quote. Example: a"b\c becomes a\"b\\c.
QByteArray Escaped(QByteArray text) {
    text.replace("\\", "\\\\");
    text.replace("\"", "\\\"");
    return text;
}

// One App Paths subkey whose default value is the given line of the hive ("@=..."), or none.
QByteArray App(const QByteArray& name, const QByteArray& defaultLine) {
    // Each subkey also gets a Path value, so an empty defaultLine still leaves a key, one with no
    // default value.
    return AppFixture::Key(
        kAppPaths + "\\" + name,
        defaultLine + (defaultLine.isEmpty() ? "" : "\n") + "\"Path\"=\"C:\\\\Somewhere;\"\n");
}
// expandable writes the default with the str(2) type marker instead of a plain string; either way
// the path is escaped first.
QByteArray App(const QByteArray& name, const QByteArray& path, bool expandable) {
    return App(name, (expandable ? "@=str(2):\"" : "@=\"") + Escaped(path) + "\"");
}

// Without this value, a hive gives %ProgramFiles% nothing to expand to.
QByteArray ProgramFilesDir(const QByteArray& folder) {
    return AppFixture::Key("Software\\Microsoft\\Windows\\CurrentVersion",
                           "\"ProgramFilesDir\"=\"" + Escaped(folder) + "\"\n");
}

// Fourteen direct subkeys. Five are expected missing: GONE, QUOTED, PFGONE, FOLDER and LASTCHAR.
// QUOTEDHERE and PF reach the existing here.exe by other spellings or case. NESTED.EXE has only a
// subkey of its own.
QByteArray MixedApps() {
    return App("HERE.EXE", "C:\\Program Files\\Here\\here.exe", false) +
           App("GONE.EXE", "C:\\Program Files\\Gone\\gone.exe", false) +
           App("QUOTED.EXE", "\"C:\\Program Files\\Quoted\\quoted.exe\"", false) +
           App("QUOTEDHERE.EXE", "\"C:\\PROGRAM FILES\\HERE\\HERE.EXE\"", false) +
           App("PF.EXE", "%ProgramFiles%\\Here\\here.exe", true) +
           App("PFGONE.EXE", "%PROGRAMFILES%\\Real\\realplay.exe", true) +
           App("SYSROOT.EXE", "%SystemRoot%\\NOTEPAD.EXE", true) +
           App("HIDDEN.EXE", "C:\\Program Files\\Here\\.hidden.exe", false) +
           App("NODEFAULT.EXE", "") +
           App("TOOLONG.EXE", "C:\\" + QByteArray(300, 'x') + ".exe", false) +
           App("NUMBER.EXE", "@=dword:00000001") +
           App("FOLDER.EXE", "C:\\Program Files\\Here", false) +
           AppFixture::Key(kAppPaths + "\\NESTED.EXE\\Sub", "\"x\"=\"y\"\n") +
           App("LASTCHAR.EXE", "@=hex(1):43,00,3a,00,5c,00,61,00");
}

struct AppMachine : AppFixture {
    // The default hive has both ProgramFilesDir and the mixed entries; tests pass a smaller hive
    // to drop one or the other.
    explicit AppMachine(const QByteArray& system = ProgramFilesDir("C:\\Program Files") +
                                                   MixedApps())
        : AppFixture(system) {
        // These files give HERE, QUOTEDHERE, PF, HIDDEN and SYSROOT something to find; only the
        // existence of the file matters, not its contents.
        temp.write(QStringLiteral("drive_c/Program Files/Here/here.exe"), "MZ");
        temp.write(QStringLiteral("drive_c/Program Files/Here/.hidden.exe"), "MZ");
        temp.write(QStringLiteral("drive_c/windows/notepad.exe"), "MZ");
    }
    AppContext& ctx() { return machine.ctx; }

    // The subkeys of App Paths as the hive on disk holds them now.
    QStringList Subkeys() const {
        // A fresh RegistryStore reads the hive from the temp directory, so the list shows what was
        // written to disk, not what any finder holds in memory.
        FailureLog failures;
        RegistryStore registry(temp.dir(), failures);
        const HKEY key = registry.OpenKey(HKEY_LOCAL_MACHINE, QLatin1String(kAppPaths), KEY_READ);
        QStringList out;
        while (const auto name = registry.EnumSubkey(key, quint32(out.size()))) out.append(*name);
        registry.CloseKey(key);
        return out;
    }
};

// Paths in hive order. An existing folder, as FOLDER.EXE names, still counts as missing.
const QStringList kMissingPaths = {
    "C:\\Program Files\\Gone\\gone.exe", "C:\\Program Files\\Quoted\\quoted.exe",
    "C:\\Program Files\\Real\\realplay.exe", "C:\\Program Files\\Here",
    // A value stored without its terminating zero loses its last character, as it is read.
    "C:\\"};
// Same order as kMissingPaths, one subkey name per path.
const QStringList kMissingKeys = {"GONE.EXE", "QUOTED.EXE", "PFGONE.EXE", "FOLDER.EXE",
                                  "LASTCHAR.EXE"};

QStringList Items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
    return out;
}

}  // namespace

class tst_AppPathFinder : public QObject {
    Q_OBJECT

private slots:
    void programPath_data();
    void programPath();
    void listsEntriesWhoseProgramIsGone();
    void unknownProgramFilesFolderListsNoEntryThatNeedsIt();
    void missingKeyIsNotSearched();
    void removesExactlyTheListedSubkeysWithTheirSubtrees();
    void removalThatCannotBeWrittenSaysSo();

    void panelStartsWithCaptions();
    void panelSearchFillsBothListsAndCounts();
    void panelCannotOpenKey();
    void panelRemoveWithNothingFound();
    void panelRemoveAfterSearch();
    void panelRemoveFailureKeepsTheLists();
    void panelFits();
};

void tst_AppPathFinder::programPath_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("needsFolder");  // %ProgramFiles% or %SystemRoot% is expanded
    QTest::newRow("plain") << "C:\\A\\a.exe"
                           << "C:\\A\\a.exe" << false;
    QTest::newRow("quoted") << "\"C:\\A B\\a.exe\""
                            << "C:\\A B\\a.exe" << false;
    QTest::newRow("%ProgramFiles%") << "%ProgramFiles%\\Foo\\foo.exe"
                                    << "D:\\Progs\\Foo\\foo.exe" << true;
    QTest::newRow("%PROGRAMFILES% in capitals") << "%PROGRAMFILES%\\Foo\\foo.exe"
                                                << "D:\\Progs\\Foo\\foo.exe" << true;
    QTest::newRow("%systemroot%") << "%systemroot%\\x.exe"
                                  << "C:\\WIN\\x.exe" << true;
    QTest::newRow("quoted %ProgramFiles%") << "\"%programfiles%\\Foo\\foo.exe\""
                                           << "D:\\Progs\\Foo\\foo.exe" << true;
    QTest::newRow("variable elsewhere stays") << "C:\\%ProgramFiles%\\x.exe"
                                              << "C:\\%ProgramFiles%\\x.exe" << false;
    QTest::newRow("other variables stay") << "%windir%\\x.exe"
                                          << "%windir%\\x.exe" << false;
    QTest::newRow("a quote anywhere drops the first and last character") << "C:\\a\"b.exe"
                                                                         << ":\\a\"b.ex" << false;
    QTest::newRow("a lone quote stays") << "\""
                                        << "\"" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void tst_AppPathFinder::programPath() {
    QFETCH(QString, value);
    QFETCH(QString, path);
    QFETCH(bool, needsFolder);
    // The program files folder is optional; D:\Progs and C:\WIN make expansions easy to spot.
    QCOMPARE(
        AppPathFinder::ProgramPath(value, QStringLiteral("D:\\Progs"), QStringLiteral("C:\\WIN")),
        std::optional<QString>(path));
    // Without the folder it needs, a path is not made up.
    QCOMPARE(AppPathFinder::ProgramPath(value, std::nullopt, {}),
             needsFolder ? std::nullopt : std::optional<QString>(path));
}

void tst_AppPathFinder::listsEntriesWhoseProgramIsGone() {
    AppMachine m;
    QStringList shown;
    // The callback receives the shown text of each searched subkey once, so 14 calls match
    // r.searched.
    const AppPathFinder::Result r = AppPathFinder(m.ctx()).Search(
        [&](const QString& text, const AppPathFinder::Entry*) { shown.append(text); });
    QVERIFY(r.opened);
    QStringList paths, keys;
    for (const auto& e : r.missing) {
        paths.append(e.path);
        keys.append(e.subkey);
    }
    QCOMPARE(paths, kMissingPaths);
    QCOMPARE(keys, kMissingKeys);
    QCOMPARE(r.searched, 14);
    QCOMPARE(shown.size(), 14);
    // Entries that could not be read show their name.
    QVERIFY(shown.contains(QStringLiteral("NODEFAULT.EXE")));
    QVERIFY(shown.contains(QStringLiteral("C:\\WINDOWS\\NOTEPAD.EXE")));
}

void tst_AppPathFinder::unknownProgramFilesFolderListsNoEntryThatNeedsIt() {
    // Without ProgramFilesDir, PFGONE is no longer listed: an entry whose path cannot be built is
    // skipped, not reported.
    AppMachine m(MixedApps());
    const AppPathFinder::Result r = AppPathFinder(m.ctx()).Search();
    QStringList keys;
    for (const auto& e : r.missing) keys.append(e.subkey);
    QCOMPARE(keys, (QStringList{"GONE.EXE", "QUOTED.EXE", "FOLDER.EXE", "LASTCHAR.EXE"}));
}

void tst_AppPathFinder::missingKeyIsNotSearched() {
    // The hive has no App Paths key at all, so opened is false and nothing is searched.
    AppMachine m(ProgramFilesDir("C:\\Program Files"));
    const AppPathFinder::Result r = AppPathFinder(m.ctx()).Search();
    QVERIFY(!r.opened);
    QCOMPARE(r.searched, 0);
}

// NESTED.EXE has only a subkey, Sub; removing it must take the whole subtree from the hive text.
// Eight of the fourteen remain, and a new search finds nothing missing.
void tst_AppPathFinder::removesExactlyTheListedSubkeysWithTheirSubtrees() {
    AppMachine m;
    AppPathFinder finder(m.ctx());
    QVERIFY(finder.Remove(QStringList{kMissingKeys} << QStringLiteral("NESTED.EXE")));
    QCOMPARE(m.Subkeys(),
             (QStringList{"HERE.EXE", "QUOTEDHERE.EXE", "PF.EXE", "SYSROOT.EXE", "HIDDEN.EXE",
                          "NODEFAULT.EXE", "TOOLONG.EXE", "NUMBER.EXE"}));
    QVERIFY(!m.systemHive().contains("NESTED.EXE"));
    QCOMPARE(finder.Search().missing.size(), 0);
}

void tst_AppPathFinder::removalThatCannotBeWrittenSaysSo() {
    AppMachine m;
    // While FakeWineServer runs on this prefix, Remove returns false, logs a failure naming
    // system.reg, and leaves all 14 subkeys on disk.
    FakeWineServer server(m.temp.dir());
    QVERIFY(server.start());
    QVERIFY(!AppPathFinder(m.ctx()).Remove(kMissingKeys));
    QVERIFY(m.ctx().failures.describe({}).contains(QStringLiteral("system.reg")));
    server.stop();
    QCOMPARE(m.Subkeys().size(), 14);
}

// Before any search, both count labels end with no number and the subkey list is hidden.
void tst_AppPathFinder::panelStartsWithCaptions() {
    AppMachine m;
    AppPathsPanel panel(m.ctx());
    panel.LoadContents();
    QCOMPARE(panel.title(), QStringLiteral("Invalid Application Paths"));
    QCOMPARE(panel.Command32->text(), QStringLiteral("Find Invalid Application Paths"));
    QCOMPARE(panel.Command30->text(), QStringLiteral("Remove Invalid Entries Above"));
    QCOMPARE(panel.Label15->text(), QStringLiteral("Total Invalid App Entries Found:  "));
    QCOMPARE(panel.Label16->text(), QStringLiteral("Total Entries Searched:  "));
    QVERIFY(panel.List3->isHidden());
    QStringList captions;
    // Labels without an object name are the fixed captions; sorting makes the check independent of
    // child order.
    for (const QLabel* label : panel.findChildren<QLabel*>())
        if (label->objectName().isEmpty()) captions.append(label->text());
    captions.sort();
    QCOMPARE(captions, (QStringList{"Invalid App Paths", "Searching:"}));
}

void tst_AppPathFinder::panelSearchFillsBothListsAndCounts() {
    AppMachine m;
    AppPathsPanel panel(m.ctx());
    panel.LoadContents();
    MessageBoxAnswers answers;
    QTest::mouseClick(panel.Command32, Qt::LeftButton);
    QCOMPARE(Items(panel.List2), kMissingPaths);
    QCOMPARE(Items(panel.List3), kMissingKeys);
    QCOMPARE(panel.Label19->text(), QStringLiteral("Finished Searching!"));
    QCOMPARE(panel.Label15->text(), QStringLiteral("Total invalid App Entries Found:  5"));
    QCOMPARE(panel.Label16->text(), QStringLiteral("Total Entries Searched:  14"));
    // A second search replaces the lists instead of appending, and neither search shows a message
    // box.
    panel.Command32_Click();
    QCOMPARE(Items(panel.List2), kMissingPaths);
    QCOMPARE(Items(panel.List3), kMissingKeys);
    QCOMPARE(answers.texts(), QStringList());
}

void tst_AppPathFinder::panelCannotOpenKey() {
    // Without the key, one OK-only box appears, and labels and lists stay as they were.
    AppMachine m(ProgramFilesDir("C:\\Program Files"));
    AppPathsPanel panel(m.ctx());
    panel.LoadContents();
    MessageBoxAnswers answers;
    panel.Command32_Click();
    QCOMPARE(answers.texts(), QStringList{"Cannot open key"});
    QCOMPARE(answers.shown().first().flags, int(vbOKOnly));
    QCOMPARE(panel.Label15->text(), QStringLiteral("Total Invalid App Entries Found:  "));
    QCOMPARE(panel.Label16->text(), QStringLiteral("Total Entries Searched:  "));
    QCOMPARE(panel.List2->count(), 0);
}

// With no search run, the finder has nothing to remove; a critical box appears and the hive's
// bytes stay the same.
void tst_AppPathFinder::panelRemoveWithNothingFound() {
    AppMachine m;
    AppPathsPanel panel(m.ctx());
    const QByteArray before = m.systemHive();
    MessageBoxAnswers answers;
    panel.Command30_Click();
    QCOMPARE(answers.texts(), QStringList{"There isn't any invalid Application Paths to remove"});
    QCOMPARE(answers.shown().first().flags, int(vbCritical));
    QCOMPARE(m.systemHive(), before);
}

// After removal both lists are cleared but the found count stays at 5; 14 - 5 leaves 9 subkeys,
// NESTED.EXE among them.
void tst_AppPathFinder::panelRemoveAfterSearch() {
    AppMachine m;
    AppPathsPanel panel(m.ctx());
    panel.Command32_Click();
    MessageBoxAnswers answers;
    QTest::mouseClick(panel.Command30, Qt::LeftButton);
    QCOMPARE(answers.texts(),
             QStringList{"Invalid Application Path Registry Entries have been removed."});
    QCOMPARE(answers.shown().first().flags, int(vbInformation));
    QCOMPARE(panel.List2->count(), 0);
    QCOMPARE(panel.List3->count(), 0);
    QCOMPARE(panel.Label15->text(), QStringLiteral("Total invalid App Entries Found:  5"));
    for (const QString& gone : kMissingKeys) QVERIFY(!m.Subkeys().contains(gone));
    QCOMPARE(m.Subkeys().size(), 9);
}

// When the removal cannot be written, one critical box gives the reason after a fixed lead-in, and
// both lists keep their items.
void tst_AppPathFinder::panelRemoveFailureKeepsTheLists() {
    AppMachine m;
    AppPathsPanel panel(m.ctx());
    panel.Command32_Click();
    FakeWineServer server(m.temp.dir());
    QVERIFY(server.start());
    MessageBoxAnswers answers;
    panel.Command30_Click();
    QCOMPARE(answers.shown().size(), 1);
    const QString text = answers.texts().first();
    QVERIFY2(text.startsWith(QStringLiteral("The invalid Application Path Registry Entries could "
                                            "not be removed:\r\n\r\n")),
             qPrintable(text));
    QCOMPARE(answers.shown().first().flags, int(vbCritical));
    QCOMPARE(Items(panel.List2), kMissingPaths);
    QCOMPARE(Items(panel.List3), kMissingKeys);
}

void tst_AppPathFinder::panelFits() {
    AppMachine m;
    AppPathsPanel panel(m.ctx());
    panel.LoadContents();
    // A search first fills the lists, so the layout is checked with contents; an empty list means
    // LayoutProblems found nothing under "app-paths".
    panel.Command32_Click();
    QCOMPARE(LayoutProblems(panel, QStringLiteral("app-paths")), QStringList());
}

QTEST_MAIN(tst_AppPathFinder)
#include "tst_apppathfinder.moc"
