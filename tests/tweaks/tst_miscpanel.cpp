/*
 * Exercises the Miscellaneous panel's tweaks against a temporary machine: the disk-cache sizes
 * written to system.ini for each amount of RAM and each cache option, the registry values written
 * for checked and unchecked boxes and for owner details, the recommended preset, and the report
 * when a hive cannot be read. Logic tests drive MiscTweaks directly with a TweakState and a
 * MemoryInfo built from TweakFixture::Megabytes. Widget tests click a real MiscPanel, which builds
 * the same state from its controls. Every test then reads back the fixture's hive values, its INI
 * lines and the messages captured by MessageBoxAnswers.
 */
#include "support/MessageBoxAnswers.h"
#include "support/TweakFixture.h"
#include "tweaks/MiscPanel.h"
#include "tweaks/MiscTweaks.h"
#include "ui/modDialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace catalogue;

namespace {

const QString kCurrentVersion = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");
const QString kCurrentVersionNt = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion");
const QString kExplorer = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer");
const QString kBitBucket =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket");
const QString kUpdate = QStringLiteral("System\\CurrentControlSet\\Control\\Update");
const QString kDesktop = QStringLiteral("Control Panel\\Desktop");
const QString kSaved = QStringLiteral("Miscellaneous settings have been saved to the registry.");
// A system.ini that already has a vcache section, so each case shows whether the save replaced its
// two lines or left them alone.
const QByteArray kVcacheBefore = "[386enh]\r\n\r\n[vcache]\r\nMinFileCache=1\r\nMaxFileCache=2\r\n";

// Gives every Miscellaneous tweak's box the same value and leaves the option, the texts and other
// panels' tweaks unset.
TweakState Misc(bool checked) {
    TweakState state;
    for (const Tweak& t : Tweaks())
        if (t.panel == Panel::Miscellaneous) state.checks[t.id] = checked;
    return state;
}

}  // namespace

class TestMiscPanel : public QObject {
    Q_OBJECT
private slots:
    void vcacheSizes_data() {
        QTest::addColumn<int>("ram");
        QTest::addColumn<int>("option");  // -1: neither
        QTest::addColumn<QStringList>("vcache");
        const QStringList before = {QStringLiteral("MinFileCache=1"),
                                    QStringLiteral("MaxFileCache=2")};
        auto sizes = [](const char* min, const char* max) {
            return QStringList{QStringLiteral("MinFileCache=") + QLatin1String(min),
                               QStringLiteral("MaxFileCache=") + QLatin1String(max)};
        };
        // A nullptr entry means that option writes nothing and the section keeps its lines. Gaming
        // uses one value for both sizes: 2048 from 16 MB, 4096 from 32 MB, 8192 from 128 MB.
        // Overall keeps the minimum at 2048, and each maximum matches the megabytes times 256
        // taken to the nearest multiple of 2048, e.g. 134 × 256 = 34304 → 34816.
        const struct {
            int ram;
            const char* gaming;
            const char* overall;
        } rows[] = {{14, nullptr, nullptr},
                    {16, "2048", "4096"},
                    {30, "2048", "8192"},
                    {32, "4096", "8192"},
                    {64, "4096", "16384"},
                    {96, "4096", "24576"},
                    {126, "4096", "32768"},
                    {128, "8192", "32768"},
                    {130, "8192", "32768"},
                    {134, "8192", "34816"},
                    {256, "8192", "65536"},
                    // A host with more than 2 GB counts as 2048 MB, as on Windows 98.
                    {24576, "8192", "524288"}};
        // Each RAM size yields three rows: one per option, and one with no option, which must
        // never touch the section.
        for (const auto& r : rows) {
            QTest::addRow("gaming, %d MB", r.ram)
                << r.ram << 0 << (r.gaming ? sizes(r.gaming, r.gaming) : before);
            QTest::addRow("overall, %d MB", r.ram)
                << r.ram << 1 << (r.overall ? sizes("2048", r.overall) : before);
            QTest::addRow("neither, %d MB", r.ram) << r.ram << -1 << before;
        }
    }
    void vcacheSizes() {
        QFETCH(int, ram);
        QFETCH(int, option);
        QFETCH(QStringList, vcache);
        TweakSetup setup;
        setup.systemIni = kVcacheBefore;
        TweakFixture f(setup);
        MemoryInfo memory(TweakFixture::Megabytes(ram));
        TweakState state;
        // An option of -1 leaves Option1 empty instead of setting it; this is the 'neither' case.
        if (option >= 0) state.Option1 = option;
        MiscTweaks(f.ctx, memory).SaveDiskCacheSize(state);
        QCOMPARE(f.IniLines(QStringLiteral("vcache")), vcache);
        QVERIFY(f.failures.isEmpty());
    }

    // With every box checked, the recorder must see these five values in this order. Owner and
    // company go to both CurrentVersion keys. No vcache section appears because no cache option is
    // chosen. A successful save shows one information message and flags a restart.
    void saveChecked() {
        TweakFixture f;
        MemoryInfo memory(TweakFixture::Megabytes(64));
        MessageBoxAnswers answers;
        WriteRecorder recorder;
        TweakState state = Misc(true);
        state.Text2 = QStringLiteral("Jane Doe");
        state.Text3 = QStringLiteral("Doe & Co");
        MiscTweaks(f.ctx, memory).SaveSettings(state);

        QCOMPARE(recorder.Writes(),
                 (QStringList{QStringLiteral("MenuShowDelay=65"), QStringLiteral("FontSmoothing=1"),
                              QStringLiteral("Max Cached Icons=4096"),
                              QStringLiteral("NukeOnDelete=1"), QStringLiteral("UpdateMode=0")}));
        const QStringList owner = {QStringLiteral("\"RegisteredOrganization\"=\"Doe & Co\""),
                                   QStringLiteral("\"RegisteredOwner\"=\"Jane Doe\"")};
        QCOMPARE(Sorted(f.HklmValues(kCurrentVersion)), owner);
        QCOMPARE(Sorted(f.HklmValues(kCurrentVersionNt)), owner);
        QCOMPARE(Sorted(f.HkcuValues(kDesktop)),
                 (QStringList{QStringLiteral("\"FontSmoothing\"=\"1\""),
                              QStringLiteral("\"MenuShowDelay\"=\"65\"")}));
        QCOMPARE(Sorted(f.HklmValues(kExplorer)),
                 QStringList{QStringLiteral("\"Max Cached Icons\"=\"4096\"")});
        QCOMPARE(Sorted(f.HklmValues(kBitBucket)),
                 QStringList{QStringLiteral("\"NukeOnDelete\"=dword:00000001")});
        QCOMPARE(Sorted(f.HklmValues(kUpdate)),
                 QStringList{QStringLiteral("\"UpdateMode\"=dword:00000000")});
        QCOMPARE(f.IniLines(QStringLiteral("vcache")), QStringList());
        QCOMPARE(answers.texts(), QStringList{kSaved});
        QCOMPARE(answers.shown().front().flags, int(modDialogs::vbInformation));
        QVERIFY(f.ctx.RestartPending);
    }

    // Unchecked boxes write their off values, such as a 250 menu delay and 500 cached icons,
    // instead of leaving the values alone. An empty company replaces the old one with an empty
    // string, the missing Windows NT key is not created, and gaming at 64 MB sets both cache sizes
    // to 4096.
    void saveUncheckedAndEmptyCompany() {
        TweakSetup setup;
        setup.hklm[kCurrentVersion] =
            "\"RegisteredOwner\"=\"Old\"\n\"RegisteredOrganization\"=\"Old Co\"\n";
        setup.missingKeys = QStringList{kCurrentVersionNt};
        TweakFixture f(setup);
        MemoryInfo memory(TweakFixture::Megabytes(64));
        MessageBoxAnswers answers;
        TweakState state = Misc(false);
        state.Text2 = QStringLiteral("Jane Doe");
        state.Option1 = MiscTweaks::OptimizeForGaming;
        MiscTweaks(f.ctx, memory).SaveSettings(state);

        QCOMPARE(Sorted(f.HklmValues(kCurrentVersion)),
                 (QStringList{QStringLiteral("\"RegisteredOrganization\"=\"\""),
                              QStringLiteral("\"RegisteredOwner\"=\"Jane Doe\"")}));
        // found starts true, so the check proves that HklmValues cleared it.
        bool found = true;
        f.HklmValues(kCurrentVersionNt, &found);
        QVERIFY(!found);
        QCOMPARE(Sorted(f.HkcuValues(kDesktop)),
                 (QStringList{QStringLiteral("\"FontSmoothing\"=\"0\""),
                              QStringLiteral("\"MenuShowDelay\"=\"250\"")}));
        QCOMPARE(Sorted(f.HklmValues(kExplorer)),
                 QStringList{QStringLiteral("\"Max Cached Icons\"=\"500\"")});
        QCOMPARE(Sorted(f.HklmValues(kBitBucket)),
                 QStringList{QStringLiteral("\"NukeOnDelete\"=dword:00000000")});
        QCOMPARE(Sorted(f.HklmValues(kUpdate)),
                 QStringList{QStringLiteral("\"UpdateMode\"=dword:00000001")});
        QCOMPARE(f.IniLines(QStringLiteral("vcache")),
                 (QStringList{QStringLiteral("MinFileCache=4096"),
                              QStringLiteral("MaxFileCache=4096")}));
        QCOMPARE(answers.texts(), QStringList{kSaved});
    }

    // Check14 is tried both ways to show that the preset neither sets nor clears it.
    void recommendedLeavesRecycleBinAndOwner_data() {
        QTest::addColumn<bool>("recycleBin");
        QTest::newRow("recycle bin disabled") << true;
        QTest::newRow("recycle bin on") << false;
    }
    // RecommendedSettings only edits the state: it checks Check7(0..2) and Check1(5) and picks the
    // overall-performance option, leaving Check14 and the owner text as they were.
    void recommendedLeavesRecycleBinAndOwner() {
        QFETCH(bool, recycleBin);
        TweakState state = Misc(false);
        state.checks[Check14()] = recycleBin;
        state.Text2 = QStringLiteral("Jane");
        MiscTweaks::RecommendedSettings(state);
        for (const ControlId id : {Check7(0), Check7(1), Check7(2), Check1(5)})
            QVERIFY(state.checked(id));
        QCOMPARE(state.checked(Check14()), recycleBin);
        QCOMPARE(state.Option1, std::optional<int>(MiscTweaks::OptimizeForOverallPerformance));
        QCOMPARE(state.Text2, QStringLiteral("Jane"));
    }

    // A hive that cannot be read is never written; the error names it instead of "saved", and
    // the other hive is not written either.
    void failedWriteIsReported() {
        TweakFixture f;
        // Text that is not a hive makes user.reg unreadable before anything is written.
        f.temp.write(QStringLiteral("user.reg"), "this is no hive\n");
        MemoryInfo memory(TweakFixture::Megabytes(64));
        MessageBoxAnswers answers;
        MiscTweaks(f.ctx, memory).SaveSettings(Misc(true));
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().front().flags, int(modDialogs::vbCritical));
        QVERIFY(answers.texts().front().startsWith(
            QStringLiteral("The Miscellaneous settings have not been saved; the machine is "
                           "unchanged:\r\n\r\n")));
        QVERIFY2(answers.texts().front().contains(QStringLiteral("user.reg")),
                 qPrintable(answers.texts().front()));
        QCOMPARE(f.temp.read(QStringLiteral("user.reg")), QByteArray("this is no hive\n"));
        QVERIFY(!f.ctx.RestartPending);
        // The Update key is empty, so the readable system hive was not written either.
        QCOMPARE(f.HklmValues(kUpdate), QStringList());
    }

    // Drives the panel with the mouse and keyboard. At 130 MB the overall option gives 2048/32768,
    // as in the vcache table, and checking Check14 writes NukeOnDelete 1. Recommended Settings
    // then checks boxes with no message and keeps the earlier Check14 and option choices. Command5
    // only emits exitRequested.
    void clickingSaveWritesTheMachine() {
        TweakFixture f;
        MiscPanel panel(f.ctx);
        // Sets the memory the save will use, so the cache sizes follow 130 MB.
        panel.SetMemorySource(TweakFixture::Megabytes(130));
        panel.resize(kPanelWidth, kPanelHeight);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The click lands at x = 8, on the box itself, halfway down the widget.
        QTest::mouseClick(panel.Check14, Qt::LeftButton, {},
                          QPoint(8, panel.Check14->height() / 2));
        QTest::mouseClick(panel.Option1[1], Qt::LeftButton, {},
                          QPoint(8, panel.Option1[1]->height() / 2));
        QTest::keyClicks(panel.Text2, QStringLiteral("Jane Doe"));
        MessageBoxAnswers answers;
        QTest::mouseClick(panel.Command4, Qt::LeftButton);

        QCOMPARE(answers.texts(), QStringList{kSaved});
        QCOMPARE(Sorted(f.HklmValues(kBitBucket)),
                 QStringList{QStringLiteral("\"NukeOnDelete\"=dword:00000001")});
        QCOMPARE(Sorted(f.HklmValues(kUpdate)),
                 QStringList{QStringLiteral("\"UpdateMode\"=dword:00000001")});
        QVERIFY(f.HklmValues(kCurrentVersionNt)
                    .contains(QStringLiteral("\"RegisteredOwner\"=\"Jane Doe\"")));
        QCOMPARE(f.IniLines(QStringLiteral("vcache")),
                 (QStringList{QStringLiteral("MinFileCache=2048"),
                              QStringLiteral("MaxFileCache=32768")}));
        QVERIFY(f.ctx.RestartPending);

        answers.clear();
        QTest::mouseClick(panel.Command9, Qt::LeftButton);
        QVERIFY(answers.shown().isEmpty());
        QVERIFY(panel.Check1[5]->isChecked());
        QVERIFY(panel.Check7[0]->isChecked());
        QVERIFY(panel.Check14->isChecked());
        QVERIFY(panel.Option1[1]->isChecked());

        QSignalSpy exit(&panel, &MiscPanel::exitRequested);
        QTest::mouseClick(panel.Command5, Qt::LeftButton);
        QCOMPARE(exit.count(), 1);
    }

    // Texts are compared exactly, spelling included. Both cache options start unselected, so a
    // save made without choosing one writes no vcache section.
    void controlsCarryTheirTexts() {
        TweakFixture f;
        MiscPanel panel(f.ctx);
        QCOMPARE(panel.title(), QStringLiteral("Miscellaneous"));
        QCOMPARE(panel.Check14->toolTip(),
                 QStringLiteral("Checking this causes Windows to bypass the recycle bin a delete "
                                "files directly."));
        QCOMPARE(panel.Option1[0]->text(), QStringLiteral("Optimize For Gaming"));
        QCOMPARE(panel.Option1[1]->toolTip(),
                 QStringLiteral("This option uses a larger cache to increase performance in "
                                "running applications, browsing, etc.  Cache size is determined "
                                "by amount of system memory."));
        QCOMPARE(panel.Text3->toolTip(), QStringLiteral("Change the company name."));
        QCOMPARE(panel.Command9->toolTip(),
                 QStringLiteral("Set recommended settings for optimum performance."));
        QCOMPARE(panel.Command12->text(), QStringLiteral("Restore Original Settings"));
        QCOMPARE(panel.Command35->text(), QStringLiteral("Disable Critical Update Notification"));
        QCOMPARE(panel.Command20->text(), QStringLiteral("Clean Windows Temp Folder"));
        QStringList frames;
        for (const QGroupBox* g : panel.findChildren<QGroupBox*>()) frames << g->title();
        frames.sort();
        QCOMPARE(frames, (QStringList{QStringLiteral("Misc Tasks"), QStringLiteral("Misc Tweaks"),
                                      QStringLiteral("Optimize Hard Drive Cache"),
                                      QStringLiteral("Owner Information"),
                                      QStringLiteral("Restore Original Settings")}));
        QVERIFY(!panel.Option1[0]->isChecked());
        QVERIFY(!panel.Option1[1]->isChecked());
    }

    // Long owner and company strings are shown first, so the layout check covers the filled
    // fields.
    void fitsItsPlace() {
        TweakFixture f;
        MiscPanel panel(f.ctx);
        panel.ShowOwnerInfo(QStringLiteral("Jane Doe"), QStringLiteral("Doe & Co"));
        const QStringList problems = LayoutProblems(panel, QStringLiteral("miscellaneous"));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

// QTEST_MAIN creates the application object that the widget tests need.
QTEST_MAIN(TestMiscPanel)
#include "tst_miscpanel.moc"
