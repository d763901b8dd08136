/*
 * Tests the Internet Explorer panel and its save. IeTweaks::SaveSettings runs on TweakStates built
 * from the catalogue's IE tweaks, and afterwards the test checks the HKCU policy keys, the order
 * of registry writes, the message boxes and the pending restart. TweakFixture supplies the machine
 * and context, MessageBoxAnswers catches each box, and WriteRecorder catches the writes. The later
 * tests drive the panel itself by mouse and check its texts, group boxes and layout.
 */
#include "support/MessageBoxAnswers.h"
#include "support/TweakFixture.h"
#include "tweaks/IePanel.h"
#include "tweaks/IeTweaks.h"
#include "ui/modDialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace catalogue;

namespace {

const QString kControlPanel =
    QStringLiteral("Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel");
const QString kRestrictions =
    QStringLiteral("Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions");
// Exact text of the information box that a successful save shows.
const QString kSaved =
    QStringLiteral("Internet Explorer settings have been saved to the registry.");

// The 17 Control Panel values in the order a save writes them. The 16 restrictions follow, giving
// the 33 of the first test.
const QStringList kControlPanelOrder = {
    QStringLiteral("Accessibility"),      QStringLiteral("GeneralTab"),
    QStringLiteral("SecurityTab"),        QStringLiteral("ContentTab"),
    QStringLiteral("ProgramsTab"),        QStringLiteral("PrivacyTab"),
    QStringLiteral("AdvancedTab"),        QStringLiteral("CertifPers"),
    QStringLiteral("CertifSite"),         QStringLiteral("CertifPub"),
    QStringLiteral("SecChangeSettings"),  QStringLiteral("Privacy Settings"),
    QStringLiteral("FormSuggest"),        QStringLiteral("FormSuggest Passwords"),
    QStringLiteral("Connwiz Admin Lock"), QStringLiteral("Settings"),
    QStringLiteral("ResetWebSettings")};
const QStringList kRestrictionsOrder = {
    QStringLiteral("NoBrowserClose"),      QStringLiteral("NoBrowserContextMenu"),
    QStringLiteral("NoBrowserOptions"),    QStringLiteral("NoBrowserSaveAs"),
    QStringLiteral("NoFavorites"),         QStringLiteral("NoFileNew"),
    QStringLiteral("NoFileOpen"),          QStringLiteral("NoFindFiles"),
    QStringLiteral("NoHelpMenu"),          QStringLiteral("NoNavButtons"),
    QStringLiteral("NoSelectDownloadDir"), QStringLiteral("NoTheaterMode"),
    QStringLiteral("NoViewSource"),        QStringLiteral("NoPrinting"),
    QStringLiteral("NoBrowserBars"),       QStringLiteral("AlwaysPromptWhenDownload")};

// Sets every IE tweak of the catalogue to one state; tweaks of other panels stay out of the map.
TweakState Ie(bool checked) {
    TweakState state;
    for (const Tweak& t : Tweaks())
        if (t.panel == Panel::InternetExplorer) state.checks[t.id] = checked;
    return state;
}

// The "name=value" form that WriteRecorder reports, kept in the given order.
QStringList Written(const QStringList& names, int value) {
    QStringList out;
    for (const QString& n : names) out << n + QLatin1Char('=') + QString::number(value);
    return out;
}

QStringList HiveLines(const QStringList& names, int value) {
    QStringList out;
    // Hive lines in the form HkcuValues returns. The value is padded to 8 decimal digits, which
    // matches hex for 0 and 1. The list is sorted so that comparisons ignore the file's order.
    for (const QString& n : names)
        out << QStringLiteral("\"%1\"=dword:%2").arg(n).arg(value, 8, 10, QLatin1Char('0'));
    return Sorted(out);
}

}  // namespace

class TestIePanel : public QObject {
    Q_OBJECT
private slots:
    // Both rows show that a save writes each value whether its box is on or off, not only the
    // checked ones.
    void saveWritesAll33InOrder_data() {
        QTest::addColumn<bool>("checked");
        QTest::newRow("all checked") << true;
        QTest::newRow("all unchecked") << false;
    }
    void saveWritesAll33InOrder() {
        QFETCH(bool, checked);
        TweakFixture f;
        MessageBoxAnswers answers;
        WriteRecorder recorder;
        IeTweaks(f.ctx).SaveSettings(Ie(checked));
        const int value = checked ? 1 : 0;
        // Writes compare in exact order, Control Panel first, while hive contents compare sorted.
        QCOMPARE(recorder.Writes(),
                 Written(kControlPanelOrder, value) + Written(kRestrictionsOrder, value));
        QCOMPARE(Sorted(f.HkcuValues(kControlPanel)), HiveLines(kControlPanelOrder, value));
        QCOMPARE(Sorted(f.HkcuValues(kRestrictions)), HiveLines(kRestrictionsOrder, value));
        QCOMPARE(answers.texts(), QStringList{kSaved});
        // The success box carries the information flag, not the critical one.
        QCOMPARE(answers.shown().front().flags, int(modDialogs::vbInformation));
        // A save that reached the machine leaves a restart pending.
        QVERIFY(f.ctx.RestartPending);
    }

    // As Windows' policy editor does, a save creates the policy keys a machine lacks (Wine makes
    // none of them); keys that exist keep their other values.
    void missingPolicyKeysAreCreated_data() {
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("both") << QStringList{kControlPanel, kRestrictions};
        QTest::newRow("one") << QStringList{kControlPanel};
    }
    void missingPolicyKeysAreCreated() {
        QFETCH(QStringList, missing);
        TweakSetup setup;
        setup.missingKeys = missing;
        // In the "one" row the Restrictions key already exists and holds a value the save does not
        // manage; it must survive the save.
        if (!missing.contains(kRestrictions))
            setup.hkcu[kRestrictions] = "\"NoJumpList\"=dword:00000001\n";
        TweakFixture f(setup);
        MessageBoxAnswers answers;
        TweakState state = Ie(true);
        // The expectation below pairs this cleared restriction with NoFileOpen, the one value of
        // the 33 written as 0.
        state.checks[Check10(4)] = false;
        IeTweaks(f.ctx).SaveSettings(state);
        QStringList restrictions = HiveLines(kRestrictionsOrder, 1);
        restrictions.replace(restrictions.indexOf(QStringLiteral("\"NoFileOpen\"=dword:00000001")),
                             QStringLiteral("\"NoFileOpen\"=dword:00000000"));
        if (!missing.contains(kRestrictions))
            restrictions.append(QStringLiteral("\"NoJumpList\"=dword:00000001"));
        QCOMPARE(Sorted(f.HkcuValues(kControlPanel)), HiveLines(kControlPanelOrder, 1));
        QCOMPARE(Sorted(f.HkcuValues(kRestrictions)), Sorted(restrictions));
        QCOMPARE(answers.texts(), QStringList{kSaved});
        QVERIFY(f.ctx.RestartPending);
    }

    // Value names with blanks keep them; the two "browser options" live under different keys.
    void privacySettingsAndBrowserOptionsAreSeparate() {
        TweakFixture f;
        MessageBoxAnswers answers;
        TweakState state = Ie(false);
        // The three checks below pair with these boxes. Everything else stays 0, including the
        // NoBrowserOptions restriction, which shares its wording with a Control Panel option.
        state.checks[Check1(8)] = true;
        state.checks[Check1(9)] = true;
        state.checks[Check1(13)] = true;
        IeTweaks(f.ctx).SaveSettings(state);
        const QStringList cp = f.HkcuValues(kControlPanel);
        QVERIFY(cp.contains(QStringLiteral("\"Privacy Settings\"=dword:00000001")));
        QVERIFY(cp.contains(QStringLiteral("\"SecChangeSettings\"=dword:00000001")));
        QVERIFY(cp.contains(QStringLiteral("\"Connwiz Admin Lock\"=dword:00000001")));
        QVERIFY(cp.contains(QStringLiteral("\"FormSuggest Passwords\"=dword:00000000")));
        QVERIFY(f.HkcuValues(kRestrictions)
                    .contains(QStringLiteral("\"NoBrowserOptions\"=dword:00000000")));
    }

    void failedWriteIsReported() {
        TweakFixture f;
        // An unclosed section header leaves the user hive unreadable, so the save must fail.
        f.temp.write(QStringLiteral("user.reg"), "WINE REGISTRY Version 2\n[unclosed\n");
        MessageBoxAnswers answers;
        IeTweaks(f.ctx).SaveSettings(Ie(true));
        // Exactly one box reports the failure, carrying the critical flag in place of the success
        // message.
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().front().flags, int(modDialogs::vbCritical));
        // The message starts with a fixed sentence and two CRLFs, then gives a reason that names
        // user.reg.
        QVERIFY(answers.texts().front().startsWith(
            QStringLiteral("The Internet Explorer settings have not been saved; the machine is "
                           "unchanged:\r\n\r\n")));
        QVERIFY2(answers.texts().front().contains(QStringLiteral("user.reg")),
                 qPrintable(answers.texts().front()));
        // Nothing reached the machine, so nothing waits for a restart.
        QVERIFY(!f.ctx.RestartPending);
    }

    void clickingSaveWritesTheMachine() {
        TweakFixture f;
        IePanel panel(f.ctx);
        panel.resize(kPanelWidth, kPanelHeight);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Each click lands 8 pixels from the box's left edge, at mid-height. The checks below
        // expect these three boxes to set SecChangeSettings, NoBrowserOptions and Accessibility.
        for (QCheckBox* box : {panel.Check1[9], panel.Check10[8], panel.Check1[22]})
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        // The catcher is made only now, so a box shown by either button below would be caught and
        // fail the emptiness check.
        MessageBoxAnswers answers;
        // Their windows come with the IE clean-up; until then the buttons do nothing.
        QTest::mouseClick(panel.Command10, Qt::LeftButton);
        QTest::mouseClick(panel.Command8, Qt::LeftButton);
        QVERIFY(answers.shown().isEmpty());
        // Command6 saves, so one information box is expected.
        QTest::mouseClick(panel.Command6, Qt::LeftButton);

        QCOMPARE(answers.texts(), QStringList{kSaved});
        const QStringList cp = f.HkcuValues(kControlPanel);
        QVERIFY(cp.contains(QStringLiteral("\"SecChangeSettings\"=dword:00000001")));
        QVERIFY(cp.contains(QStringLiteral("\"Accessibility\"=dword:00000001")));
        QVERIFY(cp.contains(QStringLiteral("\"GeneralTab\"=dword:00000000")));
        QVERIFY(f.HkcuValues(kRestrictions)
                    .contains(QStringLiteral("\"NoBrowserOptions\"=dword:00000001")));
        // All 16 restriction values are written, although only one was clicked.
        QCOMPARE(f.HkcuValues(kRestrictions).size(), 16);
        QVERIFY(f.ctx.RestartPending);

        QSignalSpy exit(&panel, &IePanel::exitRequested);
        // Command7 asks to leave the panel, and exitRequested is emitted once for the click.
        QTest::mouseClick(panel.Command7, Qt::LeftButton);
        QCOMPARE(exit.count(), 1);
    }

    void controlsCarryTheirTexts() {
        TweakFixture f;
        IePanel panel(f.ctx);
        QCOMPARE(panel.title(), QStringLiteral("Internet Explorer"));
        QCOMPARE(panel.Check1[9]->text(), QStringLiteral("Security Levels"));
        QCOMPARE(panel.Check1[9]->toolTip(),
                 QStringLiteral("prevents changing Security Levels for the Internet Zone "));
        QCOMPARE(panel.Check1[22]->toolTip(),
                 QStringLiteral("disables all options under Accessibility "));
        QCOMPARE(panel.Check10[10]->text(), QStringLiteral("Always Prompt when downloading"));
        QCOMPARE(panel.Check10[9]->toolTip(), QStringLiteral("Disable right-click context menu."));
        QCOMPARE(panel.Command10->text(), QStringLiteral("Erase IE Internet Files"));
        QCOMPARE(panel.Command10->toolTip(),
                 QStringLiteral("Erase IE cookies, cache, history and index.dat files.  Requires "
                                "a reboot."));
        QCOMPARE(panel.EraseLabel->text(),
                 QStringLiteral("This option erases Internet Explorer's cache, all cookies and "
                                "history.  It also requires a reboot to erase the terrible "
                                "index.dat files."));
        QCOMPARE(panel.Command8->text(), QStringLiteral("More..."));
        QCOMPARE(panel.Command6->toolTip(),
                 QStringLiteral("Save Settings for Internet Explorer tab"));
        // Check1 slots 0–5 hold no box. Slots 6–22 hold the 17 Control Panel boxes, each inside
        // the group titled "Control Panel Options".
        for (int i = 0; i < 6; ++i) QVERIFY(panel.Check1[i] == nullptr);
        for (int i = 6; i <= 22; ++i) {
            QVERIFY(panel.Check1[i]);
            // Each of these tooltips ends in a blank, as the two quoted above do.
            QVERIFY(panel.Check1[i]->toolTip().endsWith(QLatin1Char(' ')));
            QCOMPARE(qobject_cast<QGroupBox*>(panel.Check1[i]->parentWidget())->title(),
                     QStringLiteral("Control Panel Options"));
        }
        // Each Check10 box sits in the Restrictions group.
        for (QCheckBox* box : panel.Check10)
            QCOMPARE(qobject_cast<QGroupBox*>(box->parentWidget())->title(),
                     QStringLiteral("Restrictions"));
    }

    void fitsItsPlace() {
        TweakFixture f;
        IePanel panel(f.ctx);
        const QStringList problems = LayoutProblems(panel, QStringLiteral("internet-explorer"));
        // An empty list passes; otherwise each problem is printed on its own line with the
        // failure.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

// QTEST_MAIN supplies main for this test class, and the .moc include brings in the meta-object
// code that Q_OBJECT needs for a class declared in a .cpp file.
QTEST_MAIN(TestIePanel)
#include "tst_iepanel.moc"
