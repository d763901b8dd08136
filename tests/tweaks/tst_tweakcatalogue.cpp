/*
 * Checks the tweak catalogue and the loader that reads it. The structure tests check that each
 * control sits on exactly one panel, appears once in the save and load orders, and that each order
 * group shares one registry key. The rule tests seed a TweakFixture::Setup with `.reg`-style lines
 * for one HKLM key, one HKCU key and a system.ini text. They then call ReadTweakStates and compare
 * the sorted checked names and the Combo2 text, and confirm that the backing files are unchanged.
 * The last tests load real panels with LoadOwnerInfo and LoadTweakStates and inspect their
 * widgets.
 */
#include "support/TweakFixture.h"
#include "tweaks/IePanel.h"
#include "tweaks/MiscPanel.h"
#include "tweaks/PerformancePanel.h"
#include "tweaks/TweakCatalogue.h"
#include "tweaks/TweakLoader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <set>

using namespace catalogue;

namespace {

// Only entries whose flag is true are kept, and sorting makes the result independent of the map's
// order. For example, checks {Check1(5): true, Check1(3): true, Check1(2): false} give
// "Check1(3)", "Check1(5)", which matches the sorted expected lists.
QStringList CheckedNames(const TweakState& state) {
    QStringList out;
    for (const auto& [id, checked] : state.checks)
        if (checked) out.append(ControlName(id));
    out.sort();
    return out;
}

// Concatenates the groups of several orders in sequence and keeps duplicates, so ExpectEachOnce
// can still detect an id listed twice.
std::vector<ControlId> Flatten(std::initializer_list<const Order*> orders) {
    std::vector<ControlId> out;
    for (const Order* o : orders)
        for (const KeyGroup& g : *o) out.insert(out.end(), g.begin(), g.end());
    return out;
}

// Being a set, a repeated id collapses here, so the size counts distinct ids on that panel.
std::set<ControlId> IdsOf(Panel panel) {
    std::set<ControlId> out;
    for (const Tweak& t : Tweaks())
        if (t.panel == panel) out.insert(t.id);
    return out;
}

// Size equality and set equality together mean each id appears exactly once. If an id is repeated
// while another is missing, the sizes match but the sets differ; if an id is repeated with nothing
// missing, the order is longer than the set.
void ExpectEachOnce(const std::vector<ControlId>& order, const std::set<ControlId>& ids) {
    QCOMPARE(order.size(), ids.size());
    QCOMPARE(std::set<ControlId>(order.begin(), order.end()), ids);
}

// These key paths are used as Setup hive-key names in the rows below; each doubled backslash in
// the source is one backslash in the key.
const QString kCurrentVersion = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");
const QString kFileSystem = QStringLiteral("System\\CurrentControlSet\\Control\\FileSystem");
const QString kDesktop = QStringLiteral("Control Panel\\Desktop");
const QString kCpPolicies =
    QStringLiteral("Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel");
const QString kRestrictions =
    QStringLiteral("Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions");
// Shown checked on a machine without any of the values: a missing number reads as 0.
const QStringList kMissingValuesChecked = {QStringLiteral("Check1(3)"),
                                           QStringLiteral("Check1(5)")};

}  // namespace

// Qt Test class: each private slot is one test, and loadRules_data supplies the rows that
// loadRules runs once each.
class TestTweakCatalogue : public QObject {
    Q_OBJECT
private slots:
    // The panel counts 12 + 5 + 33 add up to the full 50, so no tweak lies outside these three
    // panels and no id is shared. The loop then checks that Find returns the entry that carries
    // each tweak's own caption.
    void everyControlOnceOnItsPanel() {
        QCOMPARE(IdsOf(Panel::Performance).size(), size_t(12));
        QCOMPARE(IdsOf(Panel::Miscellaneous).size(), size_t(5));
        QCOMPARE(IdsOf(Panel::InternetExplorer).size(), size_t(33));
        QCOMPARE(Tweaks().size(), size_t(50));
        for (const Tweak& t : Tweaks()) QCOMPARE(Find(t.id).caption, t.caption);
    }

    // The four Performance save orders, the Misc save order and the two Internet Explorer save
    // orders must cover their panel's ids once each. The four load orders together must cover
    // every tweak once.
    void ordersCoverEachBoxOnce() {
        ExpectEachOnce(Flatten({&SaveFileSystemOrder(), &SaveMemoryOrder(), &SaveCdRomOrder(),
                                &SaveTimeoutOrder()}),
                       IdsOf(Panel::Performance));
        ExpectEachOnce(Flatten({&SaveMiscOrder()}), IdsOf(Panel::Miscellaneous));
        ExpectEachOnce(Flatten({&SaveIeControlPanelOrder(), &SaveIeRestrictionsOrder()}),
                       IdsOf(Panel::InternetExplorer));
        // The set of all ids in the catalogue, which the combined load orders must match exactly.
        std::set<ControlId> all;
        for (const Tweak& t : Tweaks()) all.insert(t.id);
        ExpectEachOnce(Flatten({&LoadOrderBeforePolicies(), &LoadOrderIeRestrictions(),
                                &LoadOrderIeControlPanel(), &LoadOrderAfterPolicies()}),
                       all);
    }

    // A group is one opening of one key, so its members must name the same key.
    void groupsShareOneKey() {
        // Every load and save order is checked, since each group is one key opening whether the
        // catalogue is being read or written.
        for (const Order* order :
             {&LoadOrderBeforePolicies(), &LoadOrderIeRestrictions(), &LoadOrderIeControlPanel(),
              &LoadOrderAfterPolicies(), &SaveFileSystemOrder(), &SaveMemoryOrder(),
              &SaveCdRomOrder(), &SaveTimeoutOrder(), &SaveMiscOrder(), &SaveIeControlPanelOrder(),
              &SaveIeRestrictionsOrder()}) {
            for (const KeyGroup& g : *order) {
                // The first member defines the hive and key that the rest of the group must match.
                const Store& first = Find(g.front()).store;
                // An INI-stored entry has no registry key to share, so it must form a group of
                // one.
                if (first.kind == StoreKind::Ini) QCOMPARE(g.size(), size_t(1));
                for (const ControlId id : g) {
                    QCOMPARE(Find(id).store.hive, first.hive);
                    QCOMPARE(Find(id).store.key, first.key);
                    QVERIFY(Find(id).store.kind != StoreKind::Ini || g.size() == 1);
                }
            }
        }
    }

    // Reading order at start, by value name; the Control Panel policies are read in another
    // order than they are saved.
    void readingOrder() {
        // Value names are collected in the exact sequence the loader visits them, group by group
        // and order by order.
        QStringList names;
        for (const Order* o : {&LoadOrderBeforePolicies(), &LoadOrderIeRestrictions(),
                               &LoadOrderIeControlPanel(), &LoadOrderAfterPolicies()})
            for (const KeyGroup& g : *o)
                for (const ControlId id : g) names << Find(id).store.name;
        // The expected sequence ends with the four system.ini switches that the INI rows below
        // exercise.
        const QStringList expected = {"CacheWriteDelay",
                                      "DisableLowDiskSpaceBroadcast",
                                      "ContigFileAllocSize",
                                      "UpdateMode",
                                      "WaitToKillAppTimeout",
                                      "HungAppTimeout",
                                      "MenuShowDelay",
                                      "FontSmoothing",
                                      "AutoEndTasks",
                                      "AlwaysUnloadDLL",
                                      "CacheSize",
                                      "Max Cached Icons",
                                      "NukeOnDelete",
                                      "NoBrowserClose",
                                      "NoBrowserContextMenu",
                                      "NoBrowserOptions",
                                      "NoBrowserSaveAs",
                                      "NoFavorites",
                                      "NoFileNew",
                                      "NoFileOpen",
                                      "NoFindFiles",
                                      "NoHelpMenu",
                                      "NoNavButtons",
                                      "NoSelectDownloadDir",
                                      "NoTheaterMode",
                                      "NoViewSource",
                                      "NoPrinting",
                                      "NoBrowserBars",
                                      "AlwaysPromptWhenDownload",
                                      "Accessibility",
                                      "GeneralTab",
                                      "SecurityTab",
                                      "ContentTab",
                                      "ProgramsTab",
                                      "AdvancedTab",
                                      "PrivacyTab",
                                      "CertifPers",
                                      "CertifSite",
                                      "CertifPub",
                                      "SecChangeSettings",
                                      "Privacy Settings",
                                      "FormSuggest",
                                      "FormSuggest Passwords",
                                      "Connwiz Admin Lock",
                                      "Settings",
                                      "ResetWebSettings",
                                      "32BitDiskAccess",
                                      "PageBuffers",
                                      "ConservativeSwapfileUsage",
                                      "DMABufferSize"};
        QCOMPARE(names, expected);
    }

    // hklmKey/hklmLines and hkcuKey/hkcuLines each seed at most one key in that hive. ini is the
    // whole system.ini text, checked is the sorted list of expected names, and combo2 is the
    // expected Combo2 text.
    void loadRules_data() {
        QTest::addColumn<QString>("hklmKey");
        QTest::addColumn<QByteArray>("hklmLines");
        QTest::addColumn<QString>("hkcuKey");
        QTest::addColumn<QByteArray>("hkcuLines");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QString>("combo2");

        // Rows where the stored value breaks one of the two missing-value rules list their names
        // explicitly instead of using this default.
        const QStringList none = kMissingValuesChecked;
        // Adds the two names that missing values check and sorts the result, so it matches the
        // sorted CheckedNames output.
        auto with = [&](QStringList extra) {
            extra += none;
            extra.sort();
            return extra;
        };
        // A system.ini with its section header but no switches, so no INI rule fires.
        const QByteArray noIni = "[386enh]\r\n";
        // An empty key makes loadRules skip seeding that hive (see the isEmpty checks there).
        const QString noKey;

        // Baseline: with nothing stored only the two missing-value boxes are checked, and Combo2
        // shows "0".
        QTest::newRow("nothing stored")
            << noKey << QByteArray() << noKey << QByteArray() << noIni << none << "0";
        // UpdateMode 1 leaves Check1(3) but drops Check1(5), so Check1(5) follows UpdateMode
        // reading as 0.
        QTest::newRow("UpdateMode 1")
            << QStringLiteral("System\\CurrentControlSet\\Control\\Update")
            << QByteArray("\"UpdateMode\"=dword:00000001\n") << noKey << QByteArray() << noIni
            << QStringList{QStringLiteral("Check1(3)")} << "0";
        // ContigFileAllocSize 512 drops Check1(3), and Combo2 shows the stored number as decimal
        // text (0x200 = 512).
        QTest::newRow("ContigFileAllocSize 512")
            << kFileSystem << QByteArray("\"ContigFileAllocSize\"=dword:00000200\n") << noKey
            << QByteArray() << noIni << QStringList{QStringLiteral("Check1(5)")} << "512";
        // 1024 (0x400) keeps both default boxes, so only 512 clears Check1(3); Combo2 shows
        // "1024".
        QTest::newRow("ContigFileAllocSize 1024")
            << kFileSystem << QByteArray("\"ContigFileAllocSize\"=dword:00000400\n") << noKey
            << QByteArray() << noIni << none << "1024";
        QTest::newRow("Low disk space warning off")
            << kFileSystem << QByteArray("\"DisableLowDiskSpaceBroadcast\"=dword:03ffffff\n")
            << noKey << QByteArray() << noIni << with({QStringLiteral("Check1(2)")}) << "0";
        // 0x7d0 is 2000 as a dword and checks Check1(0), whereas the same 2000 stored as text in
        // the next row does not, so the value type matters.
        QTest::newRow("CacheWriteDelay 2000")
            << kCurrentVersion << QByteArray("\"CacheWriteDelay\"=dword:000007d0\n") << noKey
            << QByteArray() << noIni << with({QStringLiteral("Check1(0)")}) << "0";
        QTest::newRow("CacheWriteDelay as text")
            << kCurrentVersion << QByteArray("\"CacheWriteDelay\"=\"2000\"\n") << noKey
            << QByteArray() << noIni << none << "0";
        // A binary (`hex:`) value under the CDFS key still checks Check5.
        QTest::newRow("CD-ROM cache as binary")
            << QStringLiteral("System\\CurrentControlSet\\Control\\FileSystem\\CDFS")
            << QByteArray("\"CacheSize\"=hex:ef,05,00,00\n") << noKey << QByteArray() << noIni
            << with({QStringLiteral("Check5")}) << "0";
        // Both Explorer values are stored as strings, and each checks its own box.
        QTest::newRow("AlwaysUnloadDLL 1")
            << QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer")
            << QByteArray("\"AlwaysUnloadDLL\"=\"1\"\n\"Max Cached Icons\"=\"4096\"\n") << noKey
            << QByteArray() << noIni
            << with({QStringLiteral("Check2(3)"), QStringLiteral("Check7(1)")}) << "0";
        QTest::newRow("NukeOnDelete 1")
            << QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket")
            << QByteArray("\"NukeOnDelete\"=dword:00000001\n") << noKey << QByteArray() << noIni
            << with({QStringLiteral("Check14")}) << "0";
        QTest::newRow("AutoEndTasks 1")
            << QStringLiteral("System\\CurrentControlSet\\Control")
            << QByteArray("\"AutoEndTasks\"=\"1\"\n") << noKey << QByteArray() << noIni
            << with({QStringLiteral("Check3(2)")}) << "0";

        // The desktop timeouts, menu delay and font smoothing are HKCU strings; each matching text
        // checks one box.
        QTest::newRow("desktop texts as written")
            << noKey << QByteArray() << kDesktop
            << QByteArray(
                   "\"WaitToKillAppTimeout\"=\"2000\"\n\"HungAppTimeout\"=\"1000\"\n"
                   "\"MenuShowDelay\"=\"65\"\n\"FontSmoothing\"=\"1\"\n")
            << noIni
            << with({QStringLiteral("Check3(0)"), QStringLiteral("Check3(1)"),
                     QStringLiteral("Check7(0)"), QStringLiteral("Check7(2)")})
            << "0";
        // hex(1) is a string value in `.reg` form. Without the trailing two zero bytes the read
        // text loses a character and no longer matches, so Check3(0) stays clear.
        QTest::newRow("text without its terminating zero loses a character")
            << noKey << QByteArray() << kDesktop
            << QByteArray("\"WaitToKillAppTimeout\"=hex(1):32,00,30,00,30,00,30,00\n") << noIni
            << none << "0";
        QTest::newRow("text stored as hex with its zero")
            << noKey << QByteArray() << kDesktop
            << QByteArray("\"WaitToKillAppTimeout\"=hex(1):32,00,30,00,30,00,30,00,00,00\n")
            << noIni << with({QStringLiteral("Check3(0)")}) << "0";
        // Text is compared exactly, so "065" and "65 " do not count as 65, and "TRUE" does not
        // count as 1.
        QTest::newRow("MenuShowDelay 065")
            << noKey << QByteArray() << kDesktop << QByteArray("\"MenuShowDelay\"=\"065\"\n")
            << noIni << none << "0";
        QTest::newRow("MenuShowDelay 65 and a blank")
            << noKey << QByteArray() << kDesktop << QByteArray("\"MenuShowDelay\"=\"65 \"\n")
            << noIni << none << "0";
        QTest::newRow("FontSmoothing TRUE is not 1")
            << noKey << QByteArray() << kDesktop << QByteArray("\"FontSmoothing\"=\"TRUE\"\n")
            << noIni << none << "0";

        // The same value name is honoured only under the Restrictions key; under the Control Panel
        // policies key it changes nothing.
        QTest::newRow("NoBrowserOptions under Control Panel has no effect")
            << noKey << QByteArray() << kCpPolicies
            << QByteArray("\"NoBrowserOptions\"=dword:00000001\n") << noIni << none << "0";
        QTest::newRow("NoBrowserOptions under Restrictions")
            << noKey << QByteArray() << kRestrictions
            << QByteArray("\"NoBrowserOptions\"=dword:00000001\n") << noIni
            << with({QStringLiteral("Check10(8)")}) << "0";
        // Privacy Settings 2 and Connwiz Admin Lock 1 check the two boxes, and SecurityTab 0 adds
        // none, so these policies test for any non-zero number.
        QTest::newRow("Privacy Settings, any number but 0")
            << noKey << QByteArray() << kCpPolicies
            << QByteArray(
                   "\"Privacy Settings\"=dword:00000002\n\"Connwiz Admin "
                   "Lock\"=dword:00000001\n\"SecurityTab\"=dword:00000000\n")
            << noIni << with({QStringLiteral("Check1(8)"), QStringLiteral("Check1(13)")}) << "0";

        // Each of these spellings turns the switch on and checks Check1(1); addRow gives each
        // spelling its own row.
        for (const char* on : {"On", "TRUE", "1", "on", "True"})
            QTest::addRow("32BitDiskAccess %s", on)
                << noKey << QByteArray() << noKey << QByteArray()
                << QByteArray("[386enh]\r\n32BitDiskAccess=") + on + "\r\n"
                << with({QStringLiteral("Check1(1)")}) << "0";
        // None of these spellings count as on, including an empty value after the equals sign.
        for (const char* off : {"yes", "01", "OFF", ""})
            QTest::addRow("32BitDiskAccess '%s'", off)
                << noKey << QByteArray() << noKey << QByteArray()
                << QByteArray("[386enh]\r\n32BitDiskAccess=") + off + "\r\n"
                << none << "0";
        // PageBuffers must read exactly "32", so the "032" row leaves Check1(4) clear.
        QTest::newRow("PageBuffers 32") << noKey << QByteArray() << noKey << QByteArray()
                                        << QByteArray("[386enh]\r\nPageBuffers=32\r\n")
                                        << with({QStringLiteral("Check1(4)")}) << "0";
        QTest::newRow("PageBuffers 032")
            << noKey << QByteArray() << noKey << QByteArray()
            << QByteArray("[386enh]\r\nPageBuffers=032\r\n") << none << "0";
        QTest::newRow("swap file and DMA")
            << noKey << QByteArray() << noKey << QByteArray()
            << QByteArray("[386enh]\r\nConservativeSwapfileUsage=true\r\nDMABufferSize=64\r\n")
            << with({QStringLiteral("Check2(0)"), QStringLiteral("Check2(1)")}) << "0";
        // The switch counts only under [386enh], so the same line under [vcache] is ignored.
        QTest::newRow("switch in another section")
            << noKey << QByteArray() << noKey << QByteArray()
            << QByteArray("[vcache]\r\nPageBuffers=32\r\n") << none << "0";
    }
    // Runs once per loadRules_data row: it builds the fixture, snapshots the files, reads the
    // states and compares them against the row.
    void loadRules() {
        QFETCH(QString, hklmKey);
        QFETCH(QByteArray, hklmLines);
        QFETCH(QString, hkcuKey);
        QFETCH(QByteArray, hkcuLines);
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, checked);
        QFETCH(QString, combo2);
        // Hives left unset in the Setup are built by the fixture without the seeded keys.
        TweakFixture::Setup setup;
        if (!hklmKey.isEmpty()) setup.hklm[hklmKey] = hklmLines;
        if (!hkcuKey.isEmpty()) setup.hkcu[hkcuKey] = hkcuLines;
        setup.systemIni = ini;
        TweakFixture f(setup);
        // The snapshots are taken before reading, so the later comparisons show that reading wrote
        // nothing back.
        const QByteArray systemBefore = f.temp.read(QStringLiteral("system.reg"));
        const QByteArray userBefore = f.temp.read(QStringLiteral("user.reg"));

        const TweakState state = ReadTweakStates(f.ctx);
        QCOMPARE(CheckedNames(state), checked);
        QCOMPARE(state.Combo2, combo2);
        // Loading only reads.
        QCOMPARE(f.temp.read(QStringLiteral("system.reg")), systemBefore);
        QCOMPARE(f.temp.read(QStringLiteral("user.reg")), userBefore);
        // system.ini is compared with the seeded text itself, not with a snapshot.
        QCOMPARE(f.temp.read(QStringLiteral("drive_c/windows/system.ini")), ini);
        // Reading must record no failures in the fixture for any row.
        QVERIFY(f.failures.isEmpty());
    }

    // Keys that do not exist at all must give the same result as existing keys without the values:
    // the two default boxes and "0".
    void missingKeysReadLikeMissingValues() {
        TweakFixture::Setup setup;
        setup.missingKeys =
            QStringList{kFileSystem, QStringLiteral("System\\CurrentControlSet\\Control\\Update"),
                        kDesktop, kCpPolicies, kRestrictions};
        // An empty system.ini, which has no [386enh] section at all.
        setup.systemIni = {};
        TweakFixture f(setup);
        const TweakState state = ReadTweakStates(f.ctx);
        QCOMPARE(CheckedNames(state), kMissingValuesChecked);
        QCOMPARE(state.Combo2, QStringLiteral("0"));
    }

    // Only RegisteredOwner is seeded, so the missing organisation must read as an empty Text3.
    void ownerInfo() {
        TweakFixture::Setup setup;
        setup.hklm[kCurrentVersion] = "\"RegisteredOwner\"=\"Jane Doe\"\n";
        TweakFixture f(setup);
        const TweakState owner = ReadOwnerInfo(f.ctx);
        QCOMPARE(owner.Text2, QStringLiteral("Jane Doe"));
        QCOMPARE(owner.Text3, QString());
    }

    // The main window's loading: boxes are only ever checked, Combo2 always shows the number.
    void loadingFillsThePanels() {
        TweakFixture::Setup setup;
        setup.hklm[kCurrentVersion] =
            "\"RegisteredOwner\"=\"Jane Doe\"\n\"RegisteredOrganization\"=\"Doe & Co\"\n";
        setup.hklm[kFileSystem] = "\"ContigFileAllocSize\"=dword:00000200\n";
        setup.hkcu[kRestrictions] = "\"NoHelpMenu\"=dword:00000001\n";
        setup.hkcu[kCpPolicies] = "\"Accessibility\"=dword:00000001\n";
        setup.systemIni = "[386enh]\r\nPageBuffers=32\r\n[vcache]\r\nMinFileCache=2048\r\n";
        TweakFixture f(setup);
        // All three panels share the fixture's context, as the loader functions require.
        PerformancePanel perf(f.ctx);
        MiscPanel misc(f.ctx);
        IePanel ie(f.ctx);
        // The combo is given choices here, and after loading its current text must be the stored
        // 512.
        perf.Combo2->addItems(
            {QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048")});
        perf.Check3[0]->setChecked(true);  // as the user might have, before loading

        LoadOwnerInfo(f.ctx, misc);
        LoadTweakStates(f.ctx, perf, misc, ie);

        // Both owner strings come from the same CurrentVersion key through LoadOwnerInfo.
        QCOMPARE(misc.Text2->text(), QStringLiteral("Jane Doe"));
        QCOMPARE(misc.Text3->text(), QStringLiteral("Doe & Co"));
        // ContigFileAllocSize 512 is shown in Combo2 and clears Check1(3), while PageBuffers=32
        // checks Check1(4).
        QCOMPARE(perf.Combo2->currentText(), QStringLiteral("512"));
        QVERIFY(!perf.Check1[3]->isChecked());
        QVERIFY(perf.Check1[4]->isChecked());
        // The box ticked before loading stays ticked, because loading only ever checks boxes and
        // never clears them.
        QVERIFY(perf.Check3[0]->isChecked());
        QVERIFY(misc.Check1[5]->isChecked());
        // These Internet Explorer boxes reflect the seeded NoHelpMenu restriction and
        // Accessibility policy.
        QVERIFY(ie.Check10[15]->isChecked());
        QVERIFY(ie.Check1[22]->isChecked());
        QVERIFY(!ie.Check1[21]->isChecked());
        // Neither Misc radio button is set by loading.
        QVERIFY(!misc.Option1[0]->isChecked());
        QVERIFY(!misc.Option1[1]->isChecked());
    }
};

// QTEST_MAIN provides main() and runs each private slot, with loadRules once per data row.
QTEST_MAIN(TestTweakCatalogue)
#include "tst_tweakcatalogue.moc"
