#include "app/frmmain.h"

#include "app/TaskPane.h"
#include "help/frmAbout.h"
#include "maintenance/AppPathsPanel.h"
#include "maintenance/DiskCleanerPanel.h"
#include "maintenance/DriveUsagePanel.h"
#include "maintenance/SharedDllPanel.h"
#include "maintenance/ShellBrowserPanel.h"
#include "security/PasswordMessages.h"
#include "security/PasswordStore.h"
#include "security/frmchangepass.h"
#include "security/frmcreatepass.h"
#include "security/frmremovepass.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
#include "support/core/StderrCapture.h"
#include "support/core/TestPaths.h"
#include "tweaks/OptimizerPanel.h"
#include "tweaks/PerformancePanel.h"
#include "tweaks/SpyPanel.h"
#include "ui/modDialogs.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace modDialogs;

namespace {

// A Windows 98 machine with the tool's keys.
struct Win98 {
    explicit Win98(const QByteArray& userValues = {})
        : m(AppFixture::ToolKey(),
            AppFixture::WineVersion("win98") + AppFixture::ToolKey(userValues)),
          main(m.machine.ctx) {}
    AppFixture m;
    frmmain main;
};

QStringList Items(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out.append(combo->itemText(i));
    return out;
}

}  // namespace

class tst_frmmain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void versionGate_data() {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("runs");
        QTest::newRow("Windows 98") << QByteArray("win98") << true;
        QTest::newRow("Windows ME") << QByteArray("winme") << true;
        QTest::newRow("Windows 95") << QByteArray("win95") << false;
        QTest::newRow("NT 4.0") << QByteArray("nt40") << false;
        QTest::newRow("Windows 2000") << QByteArray("win2k") << false;
        QTest::newRow("Windows XP") << QByteArray("winxp") << false;
    }

    void versionGate() {
        QFETCH(QByteArray, version);
        QFETCH(bool, runs);
        // A fresh machine without the tool's keys.
        AppFixture m({}, AppFixture::WineVersion(version));
        const QByteArray system = m.systemHive();
        const QByteArray user = m.userHive();
        MessageBoxAnswers answers;
        frmmain main(m.machine.ctx);
        QCOMPARE(main.Form_Load(), runs);
        if (runs) {
            QVERIFY(answers.shown().isEmpty());
            // The first accepted start makes the tool's key in both hives.
            QVERIFY(m.systemHive().contains("[Software\\\\Harnbeck Software\\\\Veltrane]"));
            QVERIFY(m.userHive().contains("[Software\\\\Harnbeck Software\\\\Veltrane]"));
        } else {
            QCOMPARE(answers.texts(), QStringList{QStringLiteral(
                                          "Veltrane is designed only for Windows 98, Windows 98 "
                                          "SE, and Windows ME.")});
            QCOMPARE(answers.shown().first().flags, int(vbCritical | vbOKOnly));
            QCOMPARE(answers.shown().first().title, QStringLiteral("Veltrane"));
            QCOMPARE(m.systemHive(), system);
            QCOMPARE(m.userHive(), user);
        }
    }

    void firstStartKeepsTheOriginalSettingsOnce() {
        AppFixture m({}, AppFixture::WineVersion("win98"));
        const QString set = m.temp.path(QStringLiteral("drive_c/windows/velt04.reg"));
        {
            MessageBoxAnswers answers;
            frmmain main(m.machine.ctx);
            QVERIFY(main.Form_Load());
            QVERIFY(answers.shown().isEmpty());
        }
        QFile first(set);
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray kept = first.readAll();
        QVERIFY(kept.startsWith("\xFF\xFE"));
        QVERIFY(QFile::exists(m.temp.path(QStringLiteral("drive_c/windows/system.vel"))));
        m.temp.write(QStringLiteral("drive_c/windows/system.ini"),
                     "[386enh]\r\nPageBuffers=32\r\n");
        MessageBoxAnswers answers;
        frmmain again(m.machine.ctx);
        QVERIFY(again.Form_Load());
        QFile second(set);
        QVERIFY(second.open(QIODevice::ReadOnly));
        QCOMPARE(second.readAll(), kept);
        QCOMPARE(m.temp.read(QStringLiteral("drive_c/windows/system.vel")), QByteArray());
    }

    void unreadableVersionIsRefused() {
        AppFixture m;
        MessageBoxAnswers answers;
        StderrCapture err;
        frmmain main(m.machine.ctx);
        QVERIFY(!main.Form_Load());
        QCOMPARE(answers.shown().size(), 1);
        QVERIFY(!m.systemHive().contains("Harnbeck"));
        QVERIFY(err.text().startsWith(QStringLiteral("veltrane: ") + m.temp.dir() +
                                      QStringLiteral(" holds no Windows version that can be "
                                                     "read; Veltrane runs only on Windows 98, 98 "
                                                     "SE and ME.\n")));
    }

    void loadingFillsThePanels() {
        Win98 w;
        QFile spy(w.m.appDir.filePath(QStringLiteral("iespy.txt")));
        QVERIFY(spy.open(QIODevice::WriteOnly));
        spy.write("Ads \x93watch\x94 you.\r\nLine two.");
        spy.close();
        w.m.machine.ctx.RestartPending = true;

        QVERIFY(w.main.Form_Load());
        QCOMPARE(w.main.windowTitle(), QStringLiteral("Veltrane 1.2"));
        QCOMPARE(w.main.Label21->text(), QStringLiteral("Veltrane 1.2"));
        QCOMPARE(w.m.machine.ctx.sSave, QStringLiteral("C:\\WINDOWS"));
        QVERIFY(!w.m.machine.ctx.RestartPending);
        QVERIFY(w.main.Frame21->Check15->isChecked());
        QCOMPARE(w.main.Frame22->Text7->toPlainText(),
                 QStringLiteral("Ads \u201cwatch\u201d you.\nLine two."));
        QCOMPARE(
            Items(w.main.Frame16->Combo2),
            (QStringList{QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048")}));
        QCOMPARE(w.main.Frame14->Combo3->count(), 18);
        QCOMPARE(w.main.Frame14->Combo3->itemText(0), QStringLiteral("Select A Download Speed"));
        QCOMPARE(w.main.Frame14->Combo3->itemText(17), QStringLiteral("56"));
        QCOMPARE(w.main.Frame14->Combo3->currentIndex(), 0);
        QCOMPARE(w.main.Frame24->Label13->text(), QStringLiteral("Total invalid Dll's Found:  "));
        QCOMPARE(w.main.Frame24->Label14->text(), QStringLiteral("Total Entries Searched:  "));
        QCOMPARE(w.main.Frame25->Label15->text(),
                 QStringLiteral("Total Invalid App Entries Found:  "));
        QCOMPARE(w.main.Frame25->Label16->text(), QStringLiteral("Total Entries Searched:  "));
        QCOMPARE(w.main.Frame14->Label23->text(), OptimizerPanel::OptimizerInformation);
    }

    void missingSpyTextLeavesTheBoxEmpty() {
        Win98 w;
        MessageBoxAnswers answers;
        QVERIFY(w.main.Form_Load());
        QVERIFY(w.main.Frame22->Text7->toPlainText().isEmpty());
        QVERIFY(answers.shown().isEmpty());
    }

    void panelsAreStackedWithPerformanceInFront() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        QCOMPARE(w.main.FrontPanel(), w.main.Frame16);
        const QRect panel = w.main.FrontPanel()->parentWidget()->geometry();
        QCOMPARE(panel, QRect(192, 48, 545, 428));
        const QList<QPair<QGroupBox*, QString>> captions = {
            {w.main.Frame20, QStringLiteral("Drive Usage")},
            {w.main.Frame21, QStringLiteral("Disk Cleaner")},
            {w.main.Frame22, QStringLiteral("IE Spy Ads")},
            {w.main.Frame23, QStringLiteral("Shell Browser")},
            {w.main.Frame24, QStringLiteral("Shared DLL's")},
            {w.main.Frame25, QStringLiteral("Invalid Application Paths")}};
        for (const auto& [frame, caption] : captions) QCOMPARE(frame->title(), caption);
    }

    void taskPaneHoldsTheGroupsAndItems() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        TaskPane* pane = w.main.TaskPane1;
        QStringList groups;
        for (TaskGroup* g : pane->groups())
            groups.append(g->key() + QLatin1Char(':') + g->title() +
                          (g->special() ? QStringLiteral(":special") : QString()) +
                          (g->expanded() ? QStringLiteral(":open") : QStringLiteral(":closed")));
        QCOMPARE(groups, (QStringList{QStringLiteral("TWEAKS:&Tweaks:special:open"),
                                      QStringLiteral("MAINTENANCE:&Maintenance:closed"),
                                      QStringLiteral("PASS:&Passwords:closed"),
                                      QStringLiteral("DETAILS:&Details:open")}));
        QCOMPARE(pane->group(QStringLiteral("TWEAKS"))->tip(),
                 QStringLiteral("These tasks apply tweaks to your Windows XP Operating System."));
        QStringList keys;
        for (TaskGroup* g : pane->groups())
            for (TaskItem* i : g->items()) keys.append(i->key());
        QCOMPARE(keys, (QStringList{"PERF", "MISC", "IE", "SPY", "INT", "DRIVE", "DISK", "DLL",
                                    "APP", "SHELL", "CREATE", "CHANGE", "REMOVE", "VERSION", "COPY",
                                    "BLANK", "COMPANY", "ABOUT"}));
        TaskItem* version = pane->item(QStringLiteral("VERSION"));
        QCOMPARE(version->text(), QStringLiteral("Veltrane 1.2"));
        QVERIFY(version->bold());
        QCOMPARE(version->kind(), TaskItem::PlainText);
        QCOMPARE(pane->item(QStringLiteral("ABOUT"))->kind(), TaskItem::Link);
        QCOMPARE(pane->item(QStringLiteral("INT"))->toolTip(),
                 QStringLiteral("Optimize your internet connection to perfection"));
        QCOMPARE(pane->item(QStringLiteral("APP"))->text(), QStringLiteral("App Paths"));
    }

    void taskPaneIsInTheAccessibilityTree() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        w.main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.main));
        QStringList found;
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            if (node->role() == QAccessible::Link || node->role() == QAccessible::Grouping)
                found.append(node->text(QAccessible::Name));
            for (int i = 0; i < node->childCount(); ++i)
                if (QAccessibleInterface* child = node->child(i)) walk(child);
        };
        walk(QAccessible::queryAccessibleInterface(&w.main));
        for (const char* name : {"Tweaks", "Maintenance", "Passwords", "Details", "Performance",
                                 "Internet Optimizer", "About..."})
            QVERIFY2(found.contains(QLatin1String(name)), name);
    }

    void panelItemsBringTheirPanelToTheFront_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("frame");
        QTest::newRow("SPY") << "SPY"
                             << "Frame22";
        QTest::newRow("IE") << "IE"
                            << "Frame18";
        QTest::newRow("MISC") << "MISC"
                              << "Frame17";
        QTest::newRow("APP") << "APP"
                             << "Frame25";
        QTest::newRow("DLL") << "DLL"
                             << "Frame24";
        QTest::newRow("DRIVE") << "DRIVE"
                               << "Frame20";
        QTest::newRow("DISK") << "DISK"
                              << "Frame21";
        QTest::newRow("SHELL") << "SHELL"
                               << "Frame23";
        QTest::newRow("INT") << "INT"
                             << "Frame14";
        QTest::newRow("PERF") << "PERF"
                              << "Frame16";
    }

    void panelItemsBringTheirPanelToTheFront() {
        QFETCH(QString, key);
        QFETCH(QString, frame);
        Win98 w;
        QVERIFY(w.main.Form_Load());
        int reads = 0;
        w.main.Frame16->SetMemorySource([&reads] {
            ++reads;
            return MemoryReading{};
        });
        w.main.OnTaskItemClick(QStringLiteral("MISC"));
        w.main.OnTaskItemClick(key);
        QCOMPARE(w.main.FrontPanel()->objectName(), frame);
        // Only the Performance item refreshes the memory figures.
        QCOMPARE(reads > 0, key == QLatin1String("PERF"));
    }

    void plainLinesDoNothing() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        MessageBoxAnswers answers;
        w.main.OnTaskItemClick(QStringLiteral("INT"));
        for (const char* key : {"VERSION", "COPY", "BLANK", "COMPANY", "perf"})
            w.main.OnTaskItemClick(QLatin1String(key));
        QCOMPARE(w.main.FrontPanel(), w.main.Frame14);
        QVERIFY(answers.shown().isEmpty());
    }

    void aClickOnThePaneSwitches() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        w.main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.main));
        QTest::mouseClick(w.main.TaskPane1->item(QStringLiteral("SPY")), Qt::LeftButton);
        QCOMPARE(w.main.FrontPanel(), w.main.Frame22);
    }

    void passwordCommandsWithoutAPassword() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        MessageBoxAnswers answers;
        w.main.OnTaskItemClick(QStringLiteral("CHANGE"));
        w.main.mnu_rempassword->trigger();
        QCOMPARE(answers.texts(),
                 (QStringList{QStringLiteral("A password needs to be set in order "
                                             "to change it"),
                              QStringLiteral("A there is no password to remove!")}));
        for (const auto& shown : answers.shown()) QCOMPARE(shown.flags, int(vbInformation));
        QVERIFY(!w.main.ChangePassDialog());
        QVERIFY(!w.main.RemovePassDialog());

        w.main.mnu_createpass->trigger();
        frmcreatepass* dialog = w.main.CreatePassDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->parentWidget(), &w.main);
        QVERIFY(!dialog->isModal());
        // The command again shows the same dialog.
        w.main.OnTaskItemClick(QStringLiteral("CREATE"));
        QCOMPARE(w.main.CreatePassDialog(), dialog);
    }

    void passwordCommandsWithAPassword() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        PasswordStore(w.m.machine.registry).StorePassword(QStringLiteral("pw"));
        MessageBoxAnswers answers;
        w.main.OnTaskItemClick(QStringLiteral("CREATE"));
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("A password is already set")});
        QVERIFY(!w.main.CreatePassDialog());
        w.main.OnTaskItemClick(QStringLiteral("CHANGE"));
        w.main.OnTaskItemClick(QStringLiteral("REMOVE"));
        QVERIFY(w.main.ChangePassDialog());
        QVERIFY(w.main.RemovePassDialog());
        QCOMPARE(answers.shown().size(), 1);
    }

    void aboutBoxIsOneWindow() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        w.main.OnTaskItemClick(QStringLiteral("ABOUT"));
        frmAbout* about = w.main.About();
        QVERIFY(about);
        QCOMPARE(about->parentWidget(), &w.main);
        QCOMPARE(about->lblMachine->toolTip(), w.m.temp.dir());
        w.main.about_menu->trigger();
        QCOMPARE(w.main.About(), about);
        about->close();
        QTRY_VERIFY(!w.main.About());
        w.main.about_menu->trigger();
        QVERIFY(w.main.About());
        QCOMPARE(w.main.About()->parentWidget(), nullptr);
    }

    void menusAndShortcuts_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("create") << "mnu_createpass"
                                << "Create Password" << QKeySequence(Qt::Key_F3);
        QTest::newRow("change") << "mnu_changepass"
                                << "Change Password" << QKeySequence(Qt::Key_F4);
        QTest::newRow("remove") << "mnu_rempassword"
                                << "Remove Password" << QKeySequence(Qt::Key_F5);
        QTest::newRow("restore") << "restore_menu"
                                 << "Create Restore Point" << QKeySequence(Qt::Key_F6);
        QTest::newRow("exit") << "mnu_exit"
                              << "Exit" << QKeySequence(Qt::CTRL | Qt::Key_X);
        QTest::newRow("help") << "help_menu2"
                              << "Help" << QKeySequence(Qt::Key_F1);
        QTest::newRow("about") << "about_menu"
                               << "About" << QKeySequence(Qt::Key_F2);
    }

    void menusAndShortcuts() {
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(QKeySequence, shortcut);
        Win98 w;
        auto* a = w.main.findChild<QAction*>(action);
        QVERIFY(a);
        QCOMPARE(a->text(), text);
        QCOMPARE(a->shortcut(), shortcut);
        QVERIFY(a->isEnabled());
    }

    void restorePointDoesNothing() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        MessageBoxAnswers answers;
        const QByteArray system = w.m.systemHive();
        const int windows = QApplication::topLevelWidgets().size();
        w.main.restore_menu->trigger();
        QVERIFY(answers.shown().isEmpty());
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
        QCOMPARE(w.m.systemHive(), system);
    }

    void fixedSizeInTheMiddleOfTheScreen() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        w.main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.main));
        QCOMPARE(w.main.frameGeometry().size(), QSize(744, 494));
        const QRect screen = w.main.screen()->geometry();
        QCOMPARE(w.main.frameGeometry().topLeft(),
                 QPoint(screen.x() + (screen.width() - 744) / 2,
                        screen.y() + (screen.height() - 494) / 2));
        w.main.resize(900, 700);
        QCOMPARE(w.main.frameGeometry().size(), QSize(744, 494));
        w.main.showMinimized();
        w.main.showNormal();
        QCOMPARE(w.main.frameGeometry().size(), QSize(744, 494));
    }

    void closingWithoutAPendingRestart() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        MessageBoxAnswers answers;
        QSignalSpy ended(&w.main, &frmmain::processEnded);
        w.main.show();
        w.main.mnu_exit->trigger();
        QCOMPARE(ended.size(), 1);
        QVERIFY(answers.shown().isEmpty());
    }

    // The fixture's machine was not made by Wine: Yes says when the settings apply.
    void closingAfterASaveOffersTheRestart_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("texts");
        const QString question = QStringLiteral(
            "You must restart Windows before the new settings will take effect.\r\n\r\n"
            "Do you want to restart the Windows machine now?");
        QTest::newRow("yes") << int(vbYes)
                             << QStringList{question,
                                            QStringLiteral(
                                                "This Windows machine is not run by Wine, so there "
                                                "is nothing to restart now.\r\n\r\nThe new "
                                                "settings will take effect the next time the "
                                                "machine starts.")};
        QTest::newRow("no") << int(vbNo) << QStringList{question};
    }

    void closingAfterASaveOffersTheRestart() {
        QFETCH(int, answer);
        QFETCH(QStringList, texts);
        Win98 w;
        QVERIFY(w.main.Form_Load());
        MessageBoxAnswers answers;
        answers.queue(answer);
        QSignalSpy ended(&w.main, &frmmain::processEnded);
        w.main.show();
        w.m.machine.ctx.RestartPending = true;
        w.main.close();
        QCOMPARE(answers.texts(), texts);
        QCOMPARE(answers.shown().first().flags, int(vbYesNo | vbQuestion));
        QCOMPARE(answers.shown().first().background, BaseColour());
        QCOMPARE(ended.size(), 1);
    }

    void panelExitButtonsClose() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        QSignalSpy ended(&w.main, &frmmain::processEnded);
        w.main.show();
        emit w.main.Frame16->exitRequested();
        QCOMPARE(ended.size(), 1);
        QVERIFY(!w.main.isVisible());
    }

    void encryptAndDecryptAreOperationsOfTheMainWindow() {
        QCOMPARE(frmmain::Encrypt(QStringLiteral("abc")), QStringLiteral("hij"));
        QCOMPARE(frmmain::Decrypt(QStringLiteral("hij")), QStringLiteral("abc"));
    }

    void render() {
        const QString out = qEnvironmentVariable("VELTRANE_SCREENSHOT");
        if (out.isEmpty()) QSKIP("VELTRANE_SCREENSHOT names the PNG file to render the window to");
        TempPrefix temp(AppFixture::ToolKey(), AppFixture::WineVersion("win98"));
        Machine machine(temp.dir(), buildAppDir());
        frmmain main(machine.ctx);
        QVERIFY(main.Form_Load());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(main.grab().save(out));
    }
};

QTEST_MAIN(tst_frmmain)
#include "tst_frmmain.moc"
