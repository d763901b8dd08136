/*
 * Qt Test cases for the Performance tweaks, run against a TweakFixture whose temporary directory
 * holds system.reg and drive_c/windows/system.ini. Most cases build a TweakState with AllChecked
 * or NoneChecked, pick a memory size through MemoryInfo, and queue answers in a MessageBoxAnswers
 * that also records each box's text, flags and title. They then call PerformanceTweaks or drive a
 * PerformancePanel by mouse and keyboard, and read back registry values, 386enh lines and the
 * order of recorded writes. The memory size decides which warning questions come up, and the
 * answers change both the ticked boxes and the values written.
 */
#include "support/MessageBoxAnswers.h"
#include "support/TweakFixture.h"
#include "tweaks/PerformancePanel.h"
#include "tweaks/PerformanceTweaks.h"
#include "ui/modDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace catalogue;

namespace {

// Key paths carry no hive prefix: kDesktop is read through HkcuValues and the others through
// HklmValues, while WriteRecorder's where field includes the "HKLM\\" prefix.
const QString kCurrentVersion = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");
const QString kFileSystem = QStringLiteral("System\\CurrentControlSet\\Control\\FileSystem");
const QString kCdfs = QStringLiteral("System\\CurrentControlSet\\Control\\FileSystem\\CDFS");
const QString kExplorer = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer");
const QString kControl = QStringLiteral("System\\CurrentControlSet\\Control");
const QString kDesktop = QStringLiteral("Control Panel\\Desktop");

// Dialog texts are compared verbatim, double spaces and \r\n pairs included, so any change to the
// wording must be made here too.
const QString kSaved = QStringLiteral("Performance settings have been saved to the registry.");
const QString kSwapQuestion = QStringLiteral(
    "You have chosen the \"Enable Conservative Swapfile\" tweak.  You have less than 128 MB of "
    "memory.  This is not recommended.  Enabling this tweak with less than 128 MB of memory can "
    "cause low system performance, stability problems, and crashes.\r\n\r\nDo you wish to "
    "continue using this tweak?");
const QString kCdQuestion = QStringLiteral(
    "You have chosen the \"Optimize CD ROM/RW\" tweak.  You have less than 64 MB of memory.  "
    "This tweak sets a large cache for your CD Drive using up system memory.  Enabling this "
    "option with less than 64MB of memory can cause low performance, system instability and "
    "crashes.\r\n\r\nDo you wish to continue with this tweak?");
// Each warning question must show Yes and No buttons with the exclamation icon; memoryRules checks
// this for every question shown.
constexpr int kQuestionFlags = modDialogs::vbYesNo | modDialogs::vbExclamation;

// The CDFS key as read back after a CD tweak save, sorted. The fixture stores these values as hex
// byte lists, while WriteRecorder logs the same three as the decimal numbers in kCdWrites.
const QStringList kCdValues = {QStringLiteral("\"CacheSize\"=hex:ef,05,00,00"),
                               QStringLiteral("\"Prefetch\"=hex:68,04,00,00"),
                               QStringLiteral("\"PrefetchTail\"=hex:80,00,00,00")};
// The old values go first, so that the new ones are written as a set.
const QStringList kCdWrites = {
    QStringLiteral("CacheSize=delete"), QStringLiteral("PrefetchTail=delete"),
    QStringLiteral("Prefetch=delete"),  QStringLiteral("PrefetchTail=128"),
    QStringLiteral("CacheSize=1519"),   QStringLiteral("Prefetch=1128")};

// Ticks every tweak whose panel is Performance and sets the contiguous-size text that SaveSettings
// parses; tweaks of other panels get no entry.
TweakState AllChecked(const QString& combo2) {
    TweakState state;
    for (const Tweak& t : Tweaks())
        if (t.panel == Panel::Performance) state.checks[t.id] = true;
    state.Combo2 = combo2;
    return state;
}

// Starts from AllChecked so that every Performance id is present with the value false, rather than
// absent from checks.
TweakState NoneChecked(const QString& combo2) {
    TweakState state = AllChecked(combo2);
    for (auto& [id, checked] : state.checks) checked = false;
    return state;
}

// A machine where every Performance value is set to something else than the tweaks write.
TweakSetup Preset() {
    // ContigFileAllocSize starts at 0x1000 (4096), a size none of the cases choose, so a case can
    // tell an untouched size from a written one.
    TweakSetup s;
    s.hklm[kCurrentVersion] = "\"CacheWriteDelay\"=dword:00000001\n";
    s.hklm[kFileSystem] =
        "\"DisableLowDiskSpaceBroadcast\"=dword:00000001\n\"ContigFileAllocSize\"=dword:00001000\n";
    s.hklm[kCdfs] =
        "\"Prefetch\"=hex:01,00,00,00\n\"CacheSize\"=hex:02,00,00,00\n\"PrefetchTail\"=dword:3\n";
    // The ini uses \r\n line ends. Its ON and 32 equal the ticked values, so only an unchecked
    // save visibly changes these lines.
    s.systemIni = "[386enh]\r\n32BitDiskAccess=ON\r\nPageBuffers=32\r\n";
    return s;
}

}  // namespace

class TestPerformancePanel : public QObject {
    Q_OBJECT
private slots:
    // Full save with every box ticked, checking the recorded write order, each key's final
    // contents, the 386enh lines, the confirmation box and the restart flag.
    void saveCheckedWritesCatalogueValuesInOrder() {
        TweakFixture f;
        MemoryInfo memory(TweakFixture::Megabytes(256));
        MessageBoxAnswers answers;
        WriteRecorder recorder;
        // 256 MB is above both memory limits, so no question is asked and nothing is unticked
        // before writing.
        TweakState state = AllChecked(QStringLiteral("2048"));
        PerformanceTweaks(f.ctx, memory).SaveSettings(state);

        // The recorded order runs: file system values, 386enh lines, the CD set, then the
        // time-outs. The text "2048" turns into ContigFileAllocSize=2048.
        QCOMPARE(recorder.Writes(),
                 QStringList({QStringLiteral("CacheWriteDelay=2000"),
                              QStringLiteral("DisableLowDiskSpaceBroadcast=67108863"),
                              QStringLiteral("ContigFileAllocSize=2048"),
                              QStringLiteral("32BitDiskAccess=ON"),
                              QStringLiteral("PageBuffers=32"), QStringLiteral("AlwaysUnloadDLL=1"),
                              QStringLiteral("ConservativeSwapfileUsage=1"),
                              QStringLiteral("DMABufferSize=64")}) +
                     kCdWrites +
                     QStringList({QStringLiteral("WaitToKillAppTimeout=2000"),
                                  QStringLiteral("HungAppTimeout=1000"),
                                  QStringLiteral("AutoEndTasks=1")}));
        // The first write goes to the CurrentVersion key and the last to the Control key that
        // holds AutoEndTasks.
        QCOMPARE(recorder.records.front().where,
                 QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion"));
        QCOMPARE(recorder.records.back().where,
                 QStringLiteral("HKLM\\System\\CurrentControlSet\\Control"));

        // Registry dwords read back in hex: 0x7d0 is the 2000 written, 0x800 is 2048 and 0x3ffffff
        // is 67108863.
        QCOMPARE(Sorted(f.HklmValues(kCurrentVersion)),
                 QStringList{QStringLiteral("\"CacheWriteDelay\"=dword:000007d0")});
        QCOMPARE(Sorted(f.HklmValues(kFileSystem)),
                 (QStringList{QStringLiteral("\"ContigFileAllocSize\"=dword:00000800"),
                              QStringLiteral("\"DisableLowDiskSpaceBroadcast\"=dword:03ffffff")}));
        QCOMPARE(Sorted(f.HklmValues(kExplorer)),
                 QStringList{QStringLiteral("\"AlwaysUnloadDLL\"=\"1\"")});
        QCOMPARE(Sorted(f.HklmValues(kCdfs)), kCdValues);
        QCOMPARE(Sorted(f.HkcuValues(kDesktop)),
                 (QStringList{QStringLiteral("\"HungAppTimeout\"=\"1000\""),
                              QStringLiteral("\"WaitToKillAppTimeout\"=\"2000\"")}));
        QCOMPARE(Sorted(f.HklmValues(kControl)),
                 QStringList{QStringLiteral("\"AutoEndTasks\"=\"1\"")});
        // IniLines keeps file order, so the two new keys are expected after the two that already
        // existed.
        QCOMPARE(
            f.IniLines(QStringLiteral("386enh")),
            (QStringList{QStringLiteral("32BitDiskAccess=ON"), QStringLiteral("PageBuffers=32"),
                         QStringLiteral("ConservativeSwapfileUsage=1"),
                         QStringLiteral("DMABufferSize=64")}));
        QCOMPARE(answers.texts(), QStringList{kSaved});
        QCOMPARE(answers.shown().front().flags, int(modDialogs::vbInformation));
        QCOMPARE(answers.shown().front().title, QStringLiteral("Veltrane"));
        // A successful save marks the context as needing a restart.
        QVERIFY(f.ctx.RestartPending);
    }

    // With nothing ticked, some values are deleted, others are set to their unticked value, and
    // the contiguous size is left as it was.
    void saveUncheckedDeletesOrWritesTheOtherValue() {
        TweakFixture f(Preset());
        MemoryInfo memory(TweakFixture::Megabytes(256));
        MessageBoxAnswers answers;
        TweakState state = NoneChecked(QStringLiteral("512"));
        PerformanceTweaks(f.ctx, memory).SaveSettings(state);

        // CacheWriteDelay is deleted, and no other value remains in that key.
        QCOMPARE(Sorted(f.HklmValues(kCurrentVersion)), QStringList());
        // Unchecking "Optimize contiguous file size" leaves the size as it was.
        QCOMPARE(Sorted(f.HklmValues(kFileSystem)),
                 QStringList{QStringLiteral("\"ContigFileAllocSize\"=dword:00001000")});
        // The found flag separates a CDFS key left empty, after its three values were deleted,
        // from a key that does not exist.
        bool found = false;
        QCOMPARE(f.HklmValues(kCdfs, &found), QStringList());
        QVERIFY(found);
        QCOMPARE(Sorted(f.HklmValues(kExplorer)),
                 QStringList{QStringLiteral("\"AlwaysUnloadDLL\"=\"0\"")});
        // Unticked time-outs are written as 5000 and 20000 rather than deleted.
        QCOMPARE(Sorted(f.HkcuValues(kDesktop)),
                 (QStringList{QStringLiteral("\"HungAppTimeout\"=\"5000\""),
                              QStringLiteral("\"WaitToKillAppTimeout\"=\"20000\"")}));
        QCOMPARE(Sorted(f.HklmValues(kControl)),
                 QStringList{QStringLiteral("\"AutoEndTasks\"=\"0\"")});
        // The Preset's ON and 32 become OFF and 4, and the swap and DMA keys are added as 0 and
        // 16.
        QCOMPARE(
            f.IniLines(QStringLiteral("386enh")),
            (QStringList{QStringLiteral("32BitDiskAccess=OFF"), QStringLiteral("PageBuffers=4"),
                         QStringLiteral("ConservativeSwapfileUsage=0"),
                         QStringLiteral("DMABufferSize=16")}));
        QCOMPARE(answers.texts(), QStringList{kSaved});
    }

    // SaveCdRomTweak alone writes only the CD set. 64 MB sits at the CD limit, so no question
    // comes up.
    void cdRomValuesAreReplaced() {
        TweakFixture f(Preset());
        MemoryInfo memory(TweakFixture::Megabytes(64));
        MessageBoxAnswers answers;
        WriteRecorder recorder;
        TweakState state = NoneChecked(QStringLiteral("512"));
        state.checks[Check5()] = true;
        PerformanceTweaks(f.ctx, memory).SaveCdRomTweak(state);
        QCOMPARE(recorder.Writes(), kCdWrites);
        QCOMPARE(Sorted(f.HklmValues(kCdfs)), kCdValues);
        QVERIFY(answers.shown().isEmpty());
    }

    // The fixture starts without a CDFS key, and saving the CD tweak must create it with all three
    // values.
    void cdRomKeyIsCreatedWhenMissing() {
        TweakFixture f;
        MemoryInfo memory(TweakFixture::Megabytes(128));
        MessageBoxAnswers answers;
        bool found = true;
        // Passing true first makes the later false a real result of the lookup, not a leftover
        // value.
        f.HklmValues(kCdfs, &found);
        QVERIFY(!found);
        TweakState state = NoneChecked(QStringLiteral("512"));
        state.checks[Check5()] = true;
        PerformanceTweaks(f.ctx, memory).SaveSettings(state);
        QCOMPARE(f.HklmValues(kCdfs, &found), kCdValues);
        QVERIFY(found);
    }

    // Machines Wine made lack most of the panel's keys: a save creates them, as Windows has
    // them, so that every ticked box is there at the next start.
    void missingKeysAreCreated() {
        // All these keys are removed before the save; the two keys with no tweak value are listed
        // only so that they are absent too.
        TweakSetup setup;
        setup.missingKeys = QStringList{
            kCurrentVersion,
            kExplorer,
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket"),
            QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion"),
            kControl,
            kFileSystem,
            QStringLiteral("System\\CurrentControlSet\\Control\\Update"),
            kDesktop};
        TweakFixture f(setup);
        MemoryInfo memory(TweakFixture::Megabytes(128));
        MessageBoxAnswers answers;
        TweakState state = AllChecked(QStringLiteral("1024"));
        PerformanceTweaks(f.ctx, memory).SaveSettings(state);
        // "1024" is read back as dword 0x400.
        QCOMPARE(f.HklmValues(kCurrentVersion),
                 QStringList{QStringLiteral("\"CacheWriteDelay\"=dword:000007d0")});
        QCOMPARE(f.HklmValues(kExplorer), QStringList{QStringLiteral("\"AlwaysUnloadDLL\"=\"1\"")});
        QCOMPARE(Sorted(f.HklmValues(kFileSystem)),
                 (QStringList{QStringLiteral("\"ContigFileAllocSize\"=dword:00000400"),
                              QStringLiteral("\"DisableLowDiskSpaceBroadcast\"=dword:03ffffff")}));
        QCOMPARE(Sorted(f.HklmValues(kControl)),
                 QStringList{QStringLiteral("\"AutoEndTasks\"=\"1\"")});
        QCOMPARE(Sorted(f.HklmValues(kCdfs)), kCdValues);
        QCOMPARE(Sorted(f.HkcuValues(kDesktop)),
                 (QStringList{QStringLiteral("\"HungAppTimeout\"=\"1000\""),
                              QStringLiteral("\"WaitToKillAppTimeout\"=\"2000\"")}));
        QCOMPARE(answers.texts(), QStringList{kSaved});
    }

    // Each row gives the reported size, the answers queued in order, the questions expected, and
    // whether the swap and CD boxes stay ticked. Per the row names, sizes are rounded up to 128,
    // 96 or 64 before comparison. The swap question comes below 128 and the CD question below 64,
    // always swap first.
    void memoryRules_data() {
        QTest::addColumn<double>("reported");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<bool>("swapKept");
        QTest::addColumn<bool>("cdKept");
        const QList<int> none;
        const int no = modDialogs::vbNo;
        const int yes = modDialogs::vbYes;
        // 127.4 and 127 both count as 128, so neither question is asked.
        QTest::newRow("127.4 MB counts as 128") << 127.4 << none << QStringList() << true << true;
        QTest::newRow("127 MB counts as 128") << 127.0 << none << QStringList() << true << true;
        // 96 is under 128 but not under 64, so only the swap question comes up; answering No
        // unticks swap.
        QTest::newRow("95.5 MB counts as 96")
            << 95.5 << QList<int>{no} << QStringList{kSwapQuestion} << false << true;
        QTest::newRow("63 MB counts as 64")
            << 63.0 << QList<int>{yes} << QStringList{kSwapQuestion} << true << true;
        QTest::newRow("62.6 MB counts as 64")
            << 62.6 << QList<int>{yes} << QStringList{kSwapQuestion} << true << true;
        QTest::newRow("48 MB, No to both")
            << 48.0 << QList<int>{no, no} << QStringList{kSwapQuestion, kCdQuestion} << false
            << false;
        QTest::newRow("48 MB, Yes to both")
            << 48.0 << QList<int>{yes, yes} << QStringList{kSwapQuestion, kCdQuestion} << true
            << true;
        // Shows that the two answers are used in order and each affects only its own box.
        QTest::newRow("48 MB, No then Yes")
            << 48.0 << QList<int>{no, yes} << QStringList{kSwapQuestion, kCdQuestion} << false
            << true;
    }
    // Answers are queued before the save because the questions are asked inside SaveSettings. A No
    // must untick the box in the caller's state and write the unticked value.
    void memoryRules() {
        QFETCH(double, reported);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, questions);
        QFETCH(bool, swapKept);
        QFETCH(bool, cdKept);
        TweakFixture f(Preset());
        MemoryInfo memory(TweakFixture::Megabytes(reported));
        MessageBoxAnswers boxes;
        for (const int a : answers) boxes.queue(a);
        TweakState state = AllChecked(QStringLiteral("1024"));
        PerformanceTweaks(f.ctx, memory).SaveSettings(state);

        // Questions come first and the confirmation box last, whatever the answers.
        QCOMPARE(boxes.texts(), questions + QStringList{kSaved});
        for (int i = 0; i < questions.size(); ++i) QCOMPARE(boxes.shown()[i].flags, kQuestionFlags);
        QCOMPARE(state.checked(Check2(0)), swapKept);
        QCOMPARE(state.checked(Check5()), cdKept);
        // A kept swap box writes 1 and a dropped one writes 0; the line is there in both cases.
        QVERIFY(f.IniLines(QStringLiteral("386enh"))
                    .contains(swapKept ? QStringLiteral("ConservativeSwapfileUsage=1")
                                       : QStringLiteral("ConservativeSwapfileUsage=0")));
        // A dropped CD tweak deletes the Preset's three CDFS values, leaving an empty list.
        QCOMPARE(Sorted(f.HklmValues(kCdfs)), cdKept ? kCdValues : QStringList());
    }

    // Texts that do not parse as a 32-bit signed integer: 2147483648 is one above the largest, and
    // a fraction or empty text also fails.
    void combo2ThatIsNoNumberWritesNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << QStringLiteral("abc");
        QTest::newRow("empty") << QString();
        QTest::newRow("beyond 32 bits") << QStringLiteral("2147483648");
        QTest::newRow("fraction") << QStringLiteral("1024.5");
    }
    // A size that cannot be parsed skips only ContigFileAllocSize, which keeps the Preset's
    // 0x1000. The rest of the save goes on and still reports success.
    void combo2ThatIsNoNumberWritesNothing() {
        QFETCH(QString, text);
        TweakFixture f(Preset());
        MemoryInfo memory(TweakFixture::Megabytes(256));
        MessageBoxAnswers answers;
        TweakState state = AllChecked(text);
        PerformanceTweaks(f.ctx, memory).SaveSettings(state);
        QVERIFY(f.HklmValues(kFileSystem)
                    .contains(QStringLiteral("\"ContigFileAllocSize\"=dword:00001000")));
        QVERIFY(f.HklmValues(kFileSystem)
                    .contains(QStringLiteral("\"DisableLowDiskSpaceBroadcast\"=dword:03ffffff")));
        QCOMPARE(Sorted(f.HklmValues(kCdfs)), kCdValues);
        QCOMPARE(answers.texts(), QStringList{kSaved});
    }

    // Recommended settings use the same rounded limits as memoryRules: swap needs 128 after
    // rounding and the CD tweak needs 64, so 62.6 qualifies for the CD tweak but 48 does not.
    void recommendedSettingsDependOnMemory_data() {
        QTest::addColumn<double>("reported");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<bool>("cd");
        QTest::newRow("256 MB") << 256.0 << true << true;
        QTest::newRow("127 MB") << 127.0 << true << true;
        QTest::newRow("96 MB") << 96.0 << false << true;
        QTest::newRow("62.6 MB") << 62.6 << false << true;
        QTest::newRow("48 MB") << 48.0 << false << false;
    }
    // RecommendedSettings only changes the state: it ticks every other Performance box, resets
    // Combo2 to "1024", shows no box, sets no restart and leaves system.reg byte for byte as
    // before.
    void recommendedSettingsDependOnMemory() {
        QFETCH(double, reported);
        QFETCH(bool, swap);
        QFETCH(bool, cd);
        TweakFixture f(Preset());
        const QByteArray before = f.temp.read(QStringLiteral("system.reg"));
        MemoryInfo memory(TweakFixture::Megabytes(reported));
        MessageBoxAnswers answers;
        TweakState state = AllChecked(QStringLiteral("abc"));
        PerformanceTweaks(f.ctx, memory).RecommendedSettings(state);
        for (const Tweak& t : Tweaks()) {
            if (t.panel != Panel::Performance) continue;
            // Only Check2(0) and Check5() depend on memory; every other Performance tweak must be
            // ticked.
            const bool expected = t.id == Check2(0) ? swap : t.id == Check5() ? cd : true;
            QCOMPARE(state.checked(t.id), expected);
        }
        QCOMPARE(state.Combo2, QStringLiteral("1024"));
        QVERIFY(answers.shown().isEmpty());
        QVERIFY(!f.ctx.RestartPending);
        QCOMPARE(f.temp.read(QStringLiteral("system.reg")), before);
    }

    // A file that cannot be written replaces the success message by an error naming it, and the
    // save is all or nothing: no other value is written and no restart is due.
    void failedWriteIsReported() {
        // A directory named system.ini is put in place of the ini file, so writing that file
        // cannot succeed.
        TweakFixture f;
        QDir(f.temp.dir()).remove(QStringLiteral("drive_c/windows/system.ini"));
        QVERIFY(QDir(f.temp.dir()).mkpath(QStringLiteral("drive_c/windows/system.ini")));
        MemoryInfo memory(TweakFixture::Megabytes(256));
        MessageBoxAnswers answers;
        TweakState state = AllChecked(QStringLiteral("1024"));
        PerformanceTweaks(f.ctx, memory).SaveSettings(state);
        // The error box replaces the confirmation: exactly one box, with the critical icon.
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().front().flags, int(modDialogs::vbCritical));
        QVERIFY(answers.texts().front().startsWith(
            QStringLiteral("The Performance settings have not been saved; the machine is "
                           "unchanged:\r\n\r\n")));
        QVERIFY(answers.texts().front().contains(QStringLiteral("system.ini")));
        QVERIFY(!f.ctx.RestartPending);
        // CurrentVersion starts empty in a fresh fixture, so an empty list shows the registry part
        // of the save was not written either.
        QCOMPARE(f.HklmValues(kCurrentVersion), QStringList());
    }

    // Memory figures appear in Label4[7] to Label4[13], and captions sit at the lower indices.
    void memoryFigures() {
        TweakFixture f;
        PerformancePanel panel(f.ctx);
        panel.SetMemorySource([] {
            MemoryReading r;
            // The first figure is free resources: 100 minus MemoryLoad, so 63 shows as 37 %, and
            // an all-zero reading shows 100 %.
            r.MemoryLoad = 63;
            // As expected below, the total of 127.4 MB shows as 128 MB, while the 2.5 MB and 3.5
            // MB halves show as 2 and 4, the even neighbour.
            r.TotalPhys = quint64(127.4 * 1024 * 1024);
            r.AvailPhys = quint64(2.5 * 1024 * 1024);
            r.TotalPageFile = quint64(3.5 * 1024 * 1024);
            r.AvailPageFile = quint64(24) << 30;
            r.TotalVirtual = quint64(2048) << 20;
            r.AvailVirtual = quint64(2047) << 20;
            return r;
        });
        panel.ShowMemoryInfo();
        // The 32-bit record holds at most 2147483647 bytes: 24 GB of paging file reads as 2048 MB.
        const QStringList expected = {QStringLiteral("37 %"),    QStringLiteral("128 MB"),
                                      QStringLiteral("2 MB"),    QStringLiteral("4 MB"),
                                      QStringLiteral("2048 MB"), QStringLiteral("2048 MB"),
                                      QStringLiteral("2047 MB")};
        for (int i = 0; i < 7; ++i) QCOMPARE(panel.Label4[7 + i]->text(), expected[i]);
        QCOMPARE(panel.Label4[0]->text(), QStringLiteral("Free Resources:"));
        QCOMPARE(panel.Label4[6]->text(), QStringLiteral("Free Virtual Memory:"));

        // A host with more than 2 GB has 2048 MB, as a Windows 98 program sees it.
        panel.SetMemorySource(TweakFixture::Megabytes(24 * 1024));
        panel.ShowMemoryInfo();
        QCOMPARE(panel.Label4[8]->text(), QStringLiteral("2048 MB"));

        panel.SetMemorySource([] { return MemoryReading{}; });
        panel.ShowMemoryInfo();
        QCOMPARE(panel.Label4[7]->text(), QStringLiteral("100 %"));
    }

    void controlsCarryTheirTexts() {
        TweakFixture f;
        PerformancePanel panel(f.ctx);
        QCOMPARE(panel.title(), QStringLiteral("Performance"));
        QCOMPARE(panel.Check1[1]->text(), QStringLiteral("Enable 32-Bit Disk Access"));
        QCOMPARE(panel.Check1[1]->toolTip(),
                 QStringLiteral("This option will increase the speed of your hard drive by using "
                                "larger 32 bit \"pipes\" instead of 16 bit."));
        QCOMPARE(panel.Check2[3]->text(), QStringLiteral("Unload Dll's directly"));
        QCOMPARE(panel.Check5->text(), QStringLiteral("Optimize CD ROM\\RW"));
        QCOMPARE(panel.Command3->toolTip(),
                 QStringLiteral("Sets settings based on your system  for optimum performance"));
        QCOMPARE(panel.Command1->text(), QStringLiteral("Save Settings"));
        QCOMPARE(panel.Command2->text(), QStringLiteral("Exit"));
        QVERIFY(panel.Check2[2] == nullptr);
        QStringList frames;
        for (const QGroupBox* g : panel.findChildren<QGroupBox*>()) frames << g->title();
        frames.sort();
        QCOMPARE(frames, (QStringList{QStringLiteral("CD ROM\\RW"), QStringLiteral("FileSystem"),
                                      QStringLiteral("Memory"), QStringLiteral("Memory Info"),
                                      QStringLiteral("TimeOuts")}));
    }

    // Ticks boxes as a user would, presses Save, answers the two questions and reads the files.
    void clickingSaveWritesTheMachine() {
        TweakFixture f;
        QWidget window;
        window.resize(545, 428);
        // The panel is placed in a sized window and shown so the mouse clicks reach real, laid-out
        // checkboxes.
        PerformancePanel panel(f.ctx, &window);
        panel.setGeometry(0, 0, 545, 428);
        // 48 MB is under both limits, so saving asks both questions.
        panel.SetMemorySource(TweakFixture::Megabytes(48));
        panel.Combo2->addItems(
            {QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048")});
        window.show();
        // Clicks land 8 pixels in from the left, at mid height, where a checkbox indicator sits.
        // Check1[1], the 32-bit disk access box, is not clicked, which is why the ini later reads
        // OFF.
        for (QCheckBox* box : {panel.Check1[0], panel.Check1[3], panel.Check2[0], panel.Check5})
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        // Index 2 is "2048", which is read back below as 0x800.
        panel.Combo2->setCurrentIndex(2);
        MessageBoxAnswers answers;
        // No to the swap question, then Yes to the CD question.
        answers.queue(modDialogs::vbNo);
        answers.queue(modDialogs::vbYes);
        QTest::mouseClick(panel.Command1, Qt::LeftButton);

        QCOMPARE(answers.texts(), (QStringList{kSwapQuestion, kCdQuestion, kSaved}));
        // The answers are reflected back onto the panel's checkboxes, not only into the values
        // written.
        QVERIFY(!panel.Check2[0]->isChecked());
        QVERIFY(panel.Check5->isChecked());
        QVERIFY(f.ctx.RestartPending);
        QCOMPARE(Sorted(f.HklmValues(kCurrentVersion)),
                 QStringList{QStringLiteral("\"CacheWriteDelay\"=dword:000007d0")});
        QCOMPARE(Sorted(f.HklmValues(kFileSystem)),
                 QStringList{QStringLiteral("\"ContigFileAllocSize\"=dword:00000800")});
        QCOMPARE(Sorted(f.HklmValues(kCdfs)), kCdValues);
        QCOMPARE(
            f.IniLines(QStringLiteral("386enh")),
            (QStringList{QStringLiteral("32BitDiskAccess=OFF"), QStringLiteral("PageBuffers=4"),
                         QStringLiteral("ConservativeSwapfileUsage=0"),
                         QStringLiteral("DMABufferSize=16")}));

        // Recommended settings at 48 MB untick both memory-dependent boxes without asking
        // anything, and reset the size to 1024.
        answers.clear();
        QTest::mouseClick(panel.Command3, Qt::LeftButton);
        QVERIFY(answers.shown().isEmpty());
        QVERIFY(!panel.Check2[0]->isChecked());
        QVERIFY(!panel.Check5->isChecked());
        QVERIFY(panel.Check3[2]->isChecked());
        QCOMPARE(panel.Combo2->currentText(), QStringLiteral("1024"));

        // Exit only emits exitRequested, counted once by the spy.
        QSignalSpy exit(&panel, &PerformancePanel::exitRequested);
        QTest::mouseClick(panel.Command2, Qt::LeftButton);
        QCOMPARE(exit.count(), 1);
    }

    // A typed size is used as typed; the list keeps its three sizes.
    void typedSizeIsNotAddedToTheList() {
        TweakFixture f;
        PerformancePanel panel(f.ctx);
        // LoadContents fills the size list; the test expects three entries afterwards.
        panel.LoadContents();
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.Combo2->setFocus();
        panel.Combo2->lineEdit()->selectAll();
        // selectAll before typing makes "4096" replace the current text rather than add to it.
        QTest::keyClicks(panel.Combo2, QStringLiteral("4096"));
        QTest::keyClick(panel.Combo2, Qt::Key_Return);
        QCOMPARE(panel.Combo2->currentText(), QStringLiteral("4096"));
        // Pressing Return must not add the typed text to the list, yet State() still reports it as
        // the chosen size.
        QCOMPARE(panel.Combo2->count(), 3);
        QCOMPARE(panel.State().Combo2, QStringLiteral("4096"));
    }

    // LayoutProblems checks the panel's layout under the name "performance" and returns one line
    // per problem; they are joined into the failure message.
    void fitsItsPlace() {
        TweakFixture f;
        PerformancePanel panel(f.ctx);
        // Memory figures and the size list are filled first, so the layout is checked with the
        // texts it shows in use.
        panel.ShowMemoryInfo();
        panel.Combo2->addItems(
            {QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048")});
        const QStringList problems = LayoutProblems(panel, QStringLiteral("performance"));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestPerformancePanel)
#include "tst_performancepanel.moc"
