/*
 * Tests the main window frmmain end to end against temporary Windows machine folders built by
 * AppFixture. Most tests build the machine through the Win98 fixture and call Form_Load, which
 * must return true before the panels and task pane are filled. They then drive task pane items,
 * menus, panel buttons and closing the window. MessageBoxAnswers records every message box and
 * returns queued answers, so prompt texts, flags and order are checked without a person. The
 * machine context carries shared state such as RestartPending across calls, and the hives are read
 * back to show what was or was not written.
 */
#include "app/frmmain.h"

#include "app/TaskPane.h"
#include "help/HTMLHelp.h"
#include "help/HelpViewer.h"
#include "help/HtmlHelpA.h"
#include "help/frmAbout.h"
#include "iecleanup/IE2.h"
#include "maintenance/AppPathsPanel.h"
#include "maintenance/DiskCleanerPanel.h"
#include "maintenance/DriveUsagePanel.h"
#include "maintenance/SharedDllPanel.h"
#include "maintenance/ShellBrowserPanel.h"
#include "security/PasswordStore.h"
#include "security/frmchangepass.h"
#include "security/frmcreatepass.h"
#include "security/frmremovepass.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
#include "support/core/FakeWineServer.h"
#include "support/core/StderrCapture.h"
#include "support/core/TestPaths.h"
#include "tweaks/IePanel.h"
#include "tweaks/MiscPanel.h"
#include "tweaks/OptimizerPanel.h"
#include "tweaks/PerformancePanel.h"
#include "tweaks/RestoreJournal.h"
#include "tweaks/SettingsRestore.h"
#include "tweaks/SpyPanel.h"
#include "ui/ShellFolderView.h"
#include "ui/modDialogs.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace modDialogs;

namespace {

// A Windows 98 machine with the tool's keys (holding `userValues` in the user hive) and any other
// keys given.
struct Win98 {
    // systemKeys follow the tool's key in the system hive. userValues go inside the user hive's
    // tool key, and userKeys come after it. With all three empty, only the version and the bare
    // tool keys are written.
    explicit Win98(const QByteArray& userValues = {}, const QByteArray& systemKeys = {},
                   const QByteArray& userKeys = {})
        : m(AppFixture::ToolKey() + systemKeys,
            AppFixture::WineVersion("win98") + AppFixture::ToolKey(userValues) + userKeys),
          main(m.machine.ctx) {}
    // The fixture's machine, whose context the window is built on; it is declared first so it is
    // constructed before main.
    AppFixture m;
    frmmain main;
};

// Collects the texts in index order, so one comparison checks both the order and the count.
QStringList Items(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out.append(combo->itemText(i));
    return out;
}

// The question shown on close when a restart is pending; several tests compare recorded prompts
// against it.
const QString kRestartQuestion = QStringLiteral(
    "You must restart Windows before the new settings will take effect.\r\n\r\n"
    "Do you want to restart the Windows machine now?");

}  // namespace

class tst_frmmain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Only Windows 98 and ME rows expect Form_Load to succeed; 95, NT 4.0, 2000 and XP must be
    // refused.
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
        // The hives are read before the window exists, so a refused start can be shown to have
        // written nothing to either one.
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
            // A refusal is one critical box with only OK, titled with the tool's name.
            QCOMPARE(answers.shown().first().flags, int(vbCritical | vbOKOnly));
            QCOMPARE(answers.shown().first().title, QStringLiteral("Veltrane"));
            QCOMPARE(m.systemHive(), system);
            QCOMPARE(m.userHive(), user);
        }
    }

    // A restore cut short after its marker is finished at the next start; what it put back
    // takes effect at Windows' next start, so the restart is still asked for.
    void restoreFinishedAtStartAsksForTheRestart() {
        AppFixture m({}, AppFixture::WineVersion("win98"));
        // The marker sits in the machine's prefix folder under RestoreJournal::MarkerName; its
        // presence after a cut is what the second start acts on.
        const QString marker =
            QDir(m.machine.ctx.prefix.dir()).filePath(RestoreJournal::MarkerName);
        {
            MessageBoxAnswers answers;
            frmmain main(m.machine.ctx);
            QVERIFY(main.Form_Load());
            m.temp.write(QStringLiteral("drive_c/windows/system.ini"),
                         "[386enh]\r\nPageBuffers=32\r\n");
            answers.queue(vbYes);
            // Cut as soon as the marker is on disk, before anything is put in place.
            RestoreJournal::SetCutHook([&marker](int) { return QFile::exists(marker); });
            // The restore runs with the hook in place. The hook returns true once the marker
            // exists, stopping the restore right after the marker is written.
            SettingsRestore(m.machine.ctx).RestoreOriginalSettings();
            // The hook is set on the class rather than on an object, so it is cleared to keep
            // later restores running to the end.
            RestoreJournal::SetCutHook({});
        }
        QVERIFY(QFile::exists(marker));
        // Cleared here so that true after the second Form_Load can only come from finishing the
        // cut restore.
        m.machine.ctx.RestartPending = false;
        MessageBoxAnswers answers;
        frmmain again(m.machine.ctx);
        QVERIFY(again.Form_Load());
        // The second start completes the journal and removes the marker.
        QVERIFY(!QFile::exists(marker));
        QVERIFY(m.machine.ctx.RestartPending);
    }

    void firstStartKeepsTheOriginalSettingsOnce() {
        AppFixture m({}, AppFixture::WineVersion("win98"));
        // The kept settings file; the test compares its bytes across two starts.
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
        // Only the file's first two bytes are checked here; below, the whole file must stay
        // byte-for-byte the same after the next start.
        QVERIFY(kept.startsWith("\xFF\xFE"));
        QVERIFY(QFile::exists(m.temp.path(QStringLiteral("drive_c/windows/system.vel"))));
        // system.ini changes between starts, so a second start that took a fresh copy would fail
        // the comparison below.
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
        // The default fixture writes no Windows version, so Form_Load cannot read one.
        AppFixture m;
        MessageBoxAnswers answers;
        // Captures stderr so the line naming the machine folder can be checked along with the
        // refusal box.
        StderrCapture err;
        frmmain main(m.machine.ctx);
        QVERIFY(!main.Form_Load());
        QCOMPARE(answers.shown().size(), 1);
        // A refused start leaves the system hive without any of the tool's keys.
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
        // The file uses single-byte quote characters and CRLF line ends; the expected text below
        // shows both converted to Unicode quotes and plain newlines.
        spy.write("Ads \x93watch\x94 you.\r\nLine two.");
        spy.close();
        // Set before loading to show that Form_Load clears a pending restart.
        w.m.machine.ctx.RestartPending = true;

        QVERIFY(w.main.Form_Load());
        QCOMPARE(w.main.windowTitle(), QStringLiteral("Veltrane 1.2"));
        QCOMPARE(w.main.Label21->text(), QStringLiteral("Veltrane 1.2"));
        // sSave holds the machine's Windows folder as a C: path.
        QCOMPARE(w.m.machine.ctx.sSave, QStringLiteral("C:\\WINDOWS"));
        QVERIFY(!w.m.machine.ctx.RestartPending);
        QVERIFY(w.main.Frame21->Check15->isChecked());
        QCOMPARE(w.main.Frame22->Text7->toPlainText(),
                 QStringLiteral("Ads \u201cwatch\u201d you.\nLine two."));
        QCOMPARE(
            Items(w.main.Frame16->Combo2),
            (QStringList{QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048")}));
        // Eighteen entries: a prompt line at index 0, which stays selected, and seventeen speeds
        // ending with "56".
        QCOMPARE(w.main.Frame14->Combo3->count(), 18);
        QCOMPARE(w.main.Frame14->Combo3->itemText(0), QStringLiteral("Select A Download Speed"));
        QCOMPARE(w.main.Frame14->Combo3->itemText(17), QStringLiteral("56"));
        QCOMPARE(w.main.Frame14->Combo3->currentIndex(), 0);
        QCOMPARE(w.main.Frame24->Label13->text(), QStringLiteral("Total invalid Dll's Found:  "));
        QCOMPARE(w.main.Frame24->Label14->text(), QStringLiteral("Total Entries Searched:  "));
        QCOMPARE(w.main.Frame25->Label15->text(),
                 QStringLiteral("Total Invalid App Entries Found:  "));
        QCOMPARE(w.main.Frame25->Label16->text(), QStringLiteral("Total Entries Searched:  "));
        QCOMPARE(
            w.main.Frame14->Label23->text(),
            QStringLiteral(
                "Veltrane's Internet Optimization uses a test to determine the latency of your "
                "connection.  Select the rated (advertised) speed of your internet connection.  "
                "Veltrane will take these two variables and do a series of complex calculations "
                "and tweak your internet connection to the optimum setting for your individual "
                "computer.  You should get the best speed possible from your internet "
                "connection utilizing Veltrane's Internet Optimizer.  You must be connected to "
                "the internet."));
        // The shell folder list holds 29 entries, with Desktop selected after loading.
        QCOMPARE(w.main.Frame23->cboShellFolders->count(), 29);
        QCOMPARE(w.main.Frame23->cboShellFolders->currentText(), QStringLiteral("Desktop"));
        QCOMPARE(w.main.Frame23->ShellBrowser->LocationIdList(), QByteArray(2, '\0'));
    }

    // The boxes show the machine as it is: a Save right after start writes back what was there,
    // not "off" over every tweak.
    void loadingReadsTheTweakStates() {
        // Four values spread over both hives. Each should turn on one box or fill one field, while
        // a neighbouring box stays off.
        AppFixture m(
            AppFixture::ToolKey() + AppFixture::Key("Software\\Microsoft\\Windows\\CurrentVersion",
                                                    "\"CacheWriteDelay\"=dword:000007d0\n"
                                                    "\"RegisteredOwner\"=\"Ada Lovelace\"\n"),
            AppFixture::WineVersion("win98") + AppFixture::ToolKey() +
                AppFixture::Key("Control Panel\\Desktop", "\"MenuShowDelay\"=\"65\"\n") +
                AppFixture::Key("Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel",
                                "\"SecurityTab\"=dword:00000001\n"));
        frmmain main(m.machine.ctx);
        QVERIFY(main.Form_Load());
        QVERIFY(main.Frame16->Check1[0]->isChecked());
        QVERIFY(!main.Frame16->Check1[2]->isChecked());
        QCOMPARE(main.Frame17->Text2->text(), QStringLiteral("Ada Lovelace"));
        QVERIFY(main.Frame17->Check7[0]->isChecked());
        QVERIFY(!main.Frame17->Check7[2]->isChecked());
        QVERIFY(main.Frame18->Check1[6]->isChecked());
        QVERIFY(!main.Frame18->Check1[7]->isChecked());

        MessageBoxAnswers answers;
        // Saving straight after loading must write CacheWriteDelay back unchanged, which only
        // happens if the box states were read from the machine.
        main.Frame16->Command1->click();
        QVERIFY(m.systemHive().contains("\"CacheWriteDelay\"=dword:000007d0"));
    }

    void missingSpyTextLeavesTheBoxEmpty() {
        Win98 w;
        MessageBoxAnswers answers;
        QVERIFY(w.main.Form_Load());
        QVERIFY(w.main.Frame22->Text7->toPlainText().isEmpty());
        // A missing spy text file raises no message.
        QVERIFY(answers.shown().isEmpty());
    }

    void panelsAreStackedWithPerformanceInFront() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        QCOMPARE(w.main.FrontPanel(), w.main.Frame16);
        const QRect panel = w.main.FrontPanel()->parentWidget()->geometry();
        // The panel area's geometry inside the window is fixed regardless of which panel is in
        // front.
        QCOMPARE(panel, QRect(192, 48, 545, 428));
        const QList<QPair<QGroupBox*, QString>> captions = {
            {w.main.Frame20, QStringLiteral("Drive Usage")},
            {w.main.Frame21, QStringLiteral("Disk Cleaner")},
            {w.main.Frame22, QStringLiteral("IE Spy Ads")},
            {w.main.Frame23, QStringLiteral("Shell Browser")},
            {w.main.Frame24, QStringLiteral("Shared DLL's")},
            {w.main.Frame25, QStringLiteral("Invalid Application Paths")}};
        // Each panel's group box title is checked, not just its presence.
        for (const auto& [frame, caption] : captions) QCOMPARE(frame->title(), caption);
    }

    void taskPaneHoldsTheGroupsAndItems() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        TaskPane* pane = w.main.TaskPane1;
        QStringList groups;
        // Builds key:title, an optional :special and :open or :closed per group, so one comparison
        // covers order, titles, the special flag and initial expansion.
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
        // Keys are listed by group order and then by item order within the group.
        for (TaskGroup* g : pane->groups())
            for (TaskItem* i : g->items()) keys.append(i->key());
        QCOMPARE(keys, (QStringList{"PERF", "MISC", "IE", "SPY", "INT", "DRIVE", "DISK", "DLL",
                                    "APP", "SHELL", "CREATE", "CHANGE", "REMOVE", "VERSION", "COPY",
                                    "BLANK", "COMPANY", "ABOUT"}));
        TaskItem* version = pane->item(QStringLiteral("VERSION"));
        QCOMPARE(version->text(), QStringLiteral("Veltrane 1.2"));
        // VERSION is a bold plain line showing the same text as the window title.
        QVERIFY(version->bold());
        QCOMPARE(version->kind(), TaskItem::PlainText);
        QCOMPARE(pane->item(QStringLiteral("ABOUT"))->kind(), TaskItem::Link);
        QCOMPARE(pane->item(QStringLiteral("INT"))->toolTip(),
                 QStringLiteral("Optimize your internet connection to perfection"));
        QCOMPARE(pane->item(QStringLiteral("APP"))->text(), QStringLiteral("App Paths"));
    }

    // At the window's fixed size the pane shows its opening groups without a scroll bar, at
    // Qt's default font and at the larger fonts desktops set. The size is the outer one: on a
    // desktop the window manager's title bar and borders come out of it, up to 40 pixels with
    // the usual themes, so the groups leave that much room (here, without a window manager,
    // the window is all client area).
    void taskPaneFitsWithoutAScrollBar_data() {
        QTest::addColumn<int>("points");
        QTest::newRow("Qt's default font") << 0;
        QTest::newRow("10 pt") << 10;
        QTest::newRow("11 pt") << 11;
    }

    void taskPaneFitsWithoutAScrollBar() {
        QFETCH(int, points);
        const QFont before = QApplication::font();
        // The guard restores the application font even when a failed check returns early from the
        // slot, so later tests see the default font.
        const auto restore = qScopeGuard([&before] { QApplication::setFont(before); });
        // A 0 row keeps Qt's default font unchanged.
        if (points > 0) {
            QFont larger = before;
            larger.setPointSize(points);
            QApplication::setFont(larger);
        }
        Win98 w;
        QVERIFY(w.main.Form_Load());
        w.main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.main));
        // The outer size stays 744 by 494 whatever the font, so larger fonts must fit in the same
        // space.
        QCOMPARE(w.main.frameGeometry().size(), QSize(744, 494));
        // Lets pending layout requests run before the pane's heights are measured.
        QApplication::processEvents();
        TaskPane* pane = w.main.TaskPane1;
        // Reserves the room a window manager's title bar and borders can take from the outer size.
        constexpr int kWindowFrame = 40;
        const int need = pane->widget()->minimumSizeHint().height();
        const QString sizes = QStringLiteral("the pane is %1 pixels high, its groups need %2")
                                  .arg(pane->viewport()->height())
                                  .arg(need);
        QVERIFY2(!pane->verticalScrollBar()->isVisible(), qPrintable(sizes));
        // For example, a viewport 430 pixels high passes only if the groups need at most 390.
        QVERIFY2(need + kWindowFrame <= pane->viewport()->height(), qPrintable(sizes));
        for (TaskGroup* group : pane->groups()) {
            // Each group's rectangle is mapped into viewport coordinates and must lie fully inside
            // the visible area.
            const QRect at(group->mapTo(pane->viewport(), QPoint(0, 0)), group->size());
            QVERIFY2(pane->viewport()->rect().contains(at), qPrintable(group->key()));
        }
    }

    void taskPaneIsInTheAccessibilityTree() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        w.main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.main));
        QStringList found;
        // Walks the tree depth-first and records names of Link and Grouping nodes; it is a
        // std::function so the lambda can call itself.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            if (node->role() == QAccessible::Link || node->role() == QAccessible::Grouping)
                found.append(node->text(QAccessible::Name));
            // Null children are skipped instead of stopping the walk.
            for (int i = 0; i < node->childCount(); ++i)
                if (QAccessibleInterface* child = node->child(i)) walk(child);
        };
        walk(QAccessible::queryAccessibleInterface(&w.main));
        // Group names appear without their ampersands, matching the accessible name rule in the
        // pane's own test.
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
        // Counts calls to the Performance panel's memory source; the source was replaced after
        // loading, so reads during load are not counted.
        w.main.Frame16->SetMemorySource([&reads] {
            ++reads;
            return MemoryReading{};
        });
        // Starting on Misc makes every row a real switch, including PERF, whose panel is in front
        // after loading.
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
        // Moving to the Internet panel first means any plain line that switched panels would
        // change the front panel seen below.
        w.main.OnTaskItemClick(QStringLiteral("INT"));
        // Includes "perf" in lower case, which matches no key because lookup is case-sensitive.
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
        // A real mouse click on the pane reaches the main window through the pane's signal.
        QTest::mouseClick(w.main.TaskPane1->item(QStringLiteral("SPY")), Qt::LeftButton);
        QCOMPARE(w.main.FrontPanel(), w.main.Frame22);
    }

    void passwordCommandsWithoutAPassword() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        MessageBoxAnswers answers;
        // CHANGE comes from the pane and remove from the menu; both routes give the same
        // information boxes.
        w.main.OnTaskItemClick(QStringLiteral("CHANGE"));
        w.main.mnu_rempassword->trigger();
        QCOMPARE(answers.texts(),
                 (QStringList{QStringLiteral("A password needs to be set in order "
                                             "to change it"),
                              QStringLiteral("A there is no password to remove!")}));
        // Both refusals use the information icon alone.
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
        // The password is stored directly in the machine's registry, with no dialog involved.
        PasswordStore(w.m.machine.registry).StorePassword(QStringLiteral("pw"));
        MessageBoxAnswers answers;
        w.main.OnTaskItemClick(QStringLiteral("CREATE"));
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("A password is already set")});
        QVERIFY(!w.main.CreatePassDialog());
        w.main.OnTaskItemClick(QStringLiteral("CHANGE"));
        w.main.OnTaskItemClick(QStringLiteral("REMOVE"));
        QVERIFY(w.main.ChangePassDialog());
        QVERIFY(w.main.RemovePassDialog());
        // Only CREATE's refusal appears; CHANGE and REMOVE open their dialogs without a message.
        QCOMPARE(answers.shown().size(), 1);
    }

    void aboutBoxIsOneWindow() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        w.main.OnTaskItemClick(QStringLiteral("ABOUT"));
        frmAbout* about = w.main.About();
        QVERIFY(about);
        QCOMPARE(about->parentWidget(), &w.main);
        // The machine line's tooltip is the path of the machine folder.
        QCOMPARE(about->lblMachine->toolTip(), w.m.temp.dir());
        w.main.about_menu->trigger();
        QCOMPARE(w.main.About(), about);
        about->close();
        // Polled because About() clears only after the close has been processed.
        QTRY_VERIFY(!w.main.About());
        w.main.about_menu->trigger();
        QVERIFY(w.main.About());
        // Opened from the menu after a close, the box has no parent, unlike the box opened from
        // the pane item above.
        QCOMPARE(w.main.About()->parentWidget(), nullptr);
    }

    void moreOpensTheDefaultFoldersWindowOnce() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        // Command8 opens the default folders window; a second click must reuse it.
        QTest::mouseClick(w.main.Frame18->Command8, Qt::LeftButton);
        IE2* window = w.main.DefaultFoldersWindow();
        QVERIFY(window);
        QCOMPARE(window->parentWidget(), &w.main);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        // The title keeps its trailing space.
        QCOMPARE(window->windowTitle(), QStringLiteral("Internet Explorer "));
        QTest::mouseClick(w.main.Frame18->Command8, Qt::LeftButton);
        QCOMPARE(w.main.DefaultFoldersWindow(), window);
        QCOMPARE(w.main.findChildren<IE2*>().size(), 1);
        // Command6 closes the window, and the next click must open a new one.
        window->Command6->click();
        QTRY_VERIFY(!w.main.DefaultFoldersWindow());
        QTest::mouseClick(w.main.Frame18->Command8, Qt::LeftButton);
        QVERIFY(w.main.DefaultFoldersWindow());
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
        // Looked up by object name without Form_Load, so the actions, texts and shortcuts exist
        // from construction.
        auto* a = w.main.findChild<QAction*>(action);
        QVERIFY(a);
        QCOMPARE(a->text(), text);
        QCOMPARE(a->shortcut(), shortcut);
        QVERIFY(a->isEnabled());
    }

    void helpWithoutTheFileSaysItIsMissing() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        MessageBoxAnswers answers;
        // The app folder holds no help file, so the trigger shows a message instead of a viewer.
        w.main.help_menu2->trigger();
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().first().text,
                 QStringLiteral("The file ") + w.m.appDir.path() +
                     QStringLiteral("/veltrane.chm does not exist.\nPlease make sure the correct "
                                    "path and file name have been specified."));
        QCOMPARE(answers.shown().first().title, QStringLiteral("HTML Help Class"));
        QCOMPARE(answers.shown().first().flags, int(vbExclamation));
        // The message box takes the window's base colour as its background.
        QCOMPARE(answers.shown().first().background, BaseColour());
        QVERIFY(HelpWindows().isEmpty());
        // The help object is made even when the file is missing, and it records the path it looked
        // for.
        QVERIFY(w.main.hHelp);
        QCOMPARE(w.main.hHelp->CHMFile, w.m.appDir.path() + QStringLiteral("/veltrane.chm"));
    }

    void helpOpensTheManualAtItsContents_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Help > Help") << "menu";
        QTest::newRow("F1") << "key";
        QTest::newRow("banner label") << "Label22";
        QTest::newRow("banner picture") << "Image2";
    }

    void helpOpensTheManualAtItsContents() {
        QFETCH(QString, how);
        Win98 w;
        // The manual is copied from the build folder into the machine's app folder so help can
        // find it.
        QVERIFY(QFile::copy(buildAppDir() + QStringLiteral("/veltrane.chm"),
                            w.m.appDir.filePath(QStringLiteral("veltrane.chm"))));
        QVERIFY(w.main.Form_Load());
        w.main.show();
        // The window must be active so F1 and the mouse clicks reach it.
        QVERIFY(QTest::qWaitForWindowActive(&w.main));
        MessageBoxAnswers answers;
        if (how == QLatin1String("menu"))
            w.main.help_menu2->trigger();
        else if (how == QLatin1String("key"))
            QTest::keyClick(&w.main, Qt::Key_F1);
        else if (how == QLatin1String("Label22"))
            QTest::mouseClick(w.main.Label22, Qt::LeftButton);
        else
            QTest::mouseClick(w.main.Image2, Qt::LeftButton);
        QVERIFY(answers.shown().isEmpty());
        QCOMPARE(HelpWindows().size(), 1);
        HelpViewer* viewer = HelpWindows().first();
        QVERIFY(viewer->isVisible());
        // The viewer is a top-level window, not a child of the main window.
        QCOMPARE(viewer->parentWidget(), nullptr);
        QCOMPARE(viewer->tabs->currentIndex(), 0);
        // It opens on its first tab at the contents page.
        QCOMPARE(viewer->CurrentPage(), QStringLiteral("/index.htm"));
        // The help object keeps a reference to the viewer it opened.
        QCOMPARE(w.main.hHelp->HHWndHandle.data(), viewer);

        // The viewer stays open beside the tool, and closing the tool closes it.
        w.main.OnTaskItemClick(QStringLiteral("MISC"));
        QVERIFY(viewer->isVisible());
        // QPointer becomes null once the viewer is deleted, which the check below waits for.
        QPointer<HelpViewer> open = viewer;
        w.main.close();
        // Right after the close the viewer is hidden or already gone; its deletion may come later,
        // so the next check polls.
        QVERIFY(!open || !open->isVisible());
        QTRY_VERIFY(open.isNull());
        // Closing the main window also drops the help object.
        QVERIFY(!w.main.hHelp);
        QVERIFY(answers.shown().isEmpty());
    }

    void closingWithoutHelpClosesHarmlessly() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        MessageBoxAnswers answers;
        // processEnded fires once per close, and the tests count it.
        QSignalSpy ended(&w.main, &frmmain::processEnded);
        w.main.show();
        QVERIFY(!w.main.hHelp);
        w.main.close();
        QCOMPARE(ended.size(), 1);
        QVERIFY(answers.shown().isEmpty());
        QVERIFY(HelpWindows().isEmpty());
        QVERIFY(!w.main.hHelp);
    }

    void restorePointDoesNothing() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        MessageBoxAnswers answers;
        const QByteArray system = w.m.systemHive();
        // Counts top-level widgets so any window the menu opened would show up.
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
        // The window is centred; on a 1920 by 1080 screen at the origin its top-left is (588,
        // 293).
        QCOMPARE(w.main.frameGeometry().topLeft(),
                 QPoint(screen.x() + (screen.width() - 744) / 2,
                        screen.y() + (screen.height() - 494) / 2));
        // Resize requests and minimize-then-restore must leave the outer size unchanged.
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
        // The Exit menu closes the window, and with no restart pending it asks nothing.
        w.main.mnu_exit->trigger();
        QCOMPARE(ended.size(), 1);
        QVERIFY(answers.shown().isEmpty());
    }

    // The fixture's machine was not made by Wine: Yes says when the settings apply.
    void closingAfterASaveOffersTheRestart_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("texts");
        // The same text as kRestartQuestion, repeated in the data rows.
        const QString question = QStringLiteral(
            "You must restart Windows before the new settings will take effect.\r\n\r\n"
            "Do you want to restart the Windows machine now?");
        // Yes adds a second message because the fixture's machine is not run by Wine. No ends the
        // exchange after the question.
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
        // Set after loading, because Form_Load clears RestartPending.
        w.m.machine.ctx.RestartPending = true;
        w.main.close();
        QCOMPARE(answers.texts(), texts);
        QCOMPARE(answers.shown().first().flags, int(vbYesNo | vbQuestion));
        QCOMPARE(answers.shown().first().background, BaseColour());
        QCOMPARE(ended.size(), 1);
    }

    // Each tweak panel's Save reports what happened, a failure of the last save not again, and
    // the restart is pending once something reached the machine; its Exit closes the window.
    void tweakPanelButtons_data() {
        // Each row names a panel, its Save and Exit buttons, its success and failure texts, and
        // whether a failed save leaves a restart pending.
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("exit");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("failed");
        QTest::addColumn<bool>("pendingAfterFailure");
        // A save is all or nothing: system.ini is not written either while Wine runs.
        QTest::newRow("Performance")
            << "Frame16"
            << "Command1"
            << "Command2"
            << "Performance settings have been saved to the registry."
            << "The Performance settings have not been saved; the machine is unchanged:" << false;
        QTest::newRow("Miscellaneous")
            << "Frame17"
            << "Command4"
            << "Command5"
            << "Miscellaneous settings have been saved to the registry."
            << "The Miscellaneous settings have not been saved; the machine is unchanged:" << false;
        QTest::newRow("Internet Explorer")
            << "Frame18"
            << "Command6"
            << "Command7"
            << "Internet Explorer settings have been saved to the registry."
            << "The Internet Explorer settings have not been saved; the machine is unchanged:"
            << false;
    }

    void tweakPanelButtons() {
        QFETCH(QString, panel);
        QFETCH(QString, save);
        QFETCH(QString, exit);
        QFETCH(QString, saved);
        QFETCH(QString, failed);
        QFETCH(bool, pendingAfterFailure);
        // The keys the three panels write; values are created by their saves.
        Win98 w(
            {},
            AppFixture::Key("Software\\Microsoft\\Windows\\CurrentVersion") +
                AppFixture::Key("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer") +
                AppFixture::Key("System\\CurrentControlSet\\Control"),
            AppFixture::Key("Control Panel\\Desktop") +
                AppFixture::Key("Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel") +
                AppFixture::Key("Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions"));
        QVERIFY(w.main.Form_Load());
        w.main.show();
        auto* frame = w.main.findChild<QWidget*>(panel);
        QVERIFY(frame);
        auto* saveButton = frame->findChild<QPushButton*>(save);
        auto* exitButton = frame->findChild<QPushButton*>(exit);
        QVERIFY(saveButton && exitButton);
        MessageBoxAnswers answers;
        {
            // While the fake server runs for this prefix, the save fails; leaving the block stops
            // the server before the second click.
            FakeWineServer wine(w.m.temp.dir());
            QVERIFY(wine.start());
            QTest::mouseClick(saveButton, Qt::LeftButton);
        }
        QCOMPARE(answers.shown().size(), 1);
        // The failure text is followed by a blank line and then details, so only its start is
        // compared.
        QVERIFY2(answers.texts().first().startsWith(failed + QStringLiteral("\r\n\r\n")),
                 qPrintable(answers.texts().first()));
        QCOMPARE(answers.shown().first().flags, int(vbCritical));
        // Every row expects false: a failed save leaves no restart pending.
        QCOMPARE(w.m.machine.ctx.RestartPending, pendingAfterFailure);

        answers.clear();
        // With the server stopped, the same button saves and reports success.
        QTest::mouseClick(saveButton, Qt::LeftButton);
        QCOMPARE(answers.texts(), QStringList{saved});
        QCOMPARE(answers.shown().first().flags, int(vbInformation));
        QVERIFY(w.m.machine.ctx.RestartPending);

        answers.clear();
        // No answers the restart question asked when the Exit button closes the window.
        answers.queue(vbNo);
        QSignalSpy ended(&w.main, &frmmain::processEnded);
        QTest::mouseClick(exitButton, Qt::LeftButton);
        QCOMPARE(ended.size(), 1);
        QVERIFY(!w.main.isVisible());
        QCOMPARE(answers.texts(), QStringList{kRestartQuestion});
    }

    // Closing while the optimizer waits in a pause ends the run where it is; the restart prompt
    // comes once it has stopped, and nothing is written after it.
    void closingDuringTheOptimizerStopsItFirst() {
        // The value in the user tool key points the optimizer's tests at the local host.
        Win98 w("\"EchoTargetHost\"=\"127.0.0.1\"\n");
        QVERIFY(w.main.Form_Load());
        w.main.show();
        // Set so the close asks the restart question once the run has stopped.
        w.m.machine.ctx.RestartPending = true;
        const QByteArray system = w.m.systemHive();
        const QByteArray user = w.m.userHive();
        QSignalSpy stopped(w.main.Frame14, &TaskPanel::taskStopped);
        QSignalSpy ended(&w.main, &frmmain::processEnded);
        QStringList prompts;
        bool testWindowAtPrompt = true;
        // A custom responder records each prompt and whether the test window still existed at that
        // moment; the earlier responder is put back after the run.
        const modDialogs::Responder previous =
            modDialogs::SetResponder([&](QMessageBox&, const QString& text, int, const QString&) {
                prompts.append(text);
                testWindowAtPrompt = w.main.Frame14->TestWindow() != nullptr;
                return int(vbNo);
            });
        w.main.OnTaskItemClick(QStringLiteral("INT"));
        // A speed and Check9 are chosen before starting the run.
        w.main.Frame14->Combo3->setCurrentText(QStringLiteral("1500"));
        w.main.Frame14->Check9->setChecked(true);
        // The close is queued for 200 ms, while the run below is waiting in a pause.
        QTimer::singleShot(200, &w.main, [&] { w.main.close(); });
        QElapsedTimer run;
        run.start();
        // The click returns only when the run has stopped, so everything checked below happened by
        // then.
        w.main.Frame14->Command36->click();
        modDialogs::SetResponder(previous);

        // A pause cut short at the close keeps the whole run under 1500 ms.
        QVERIFY(run.elapsed() < 1500);  // the first pause ended at the close
        QCOMPARE(prompts, QStringList{kRestartQuestion});
        QCOMPARE(stopped.size(), 1);
        // The run had left its pause and closed its tests window before the prompt came.
        QVERIFY(!testWindowAtPrompt);
        QCOMPARE(ended.size(), 1);
        QVERIFY(!w.main.isVisible());
        QCOMPARE(w.m.systemHive(), system);
        QCOMPARE(w.m.userHive(), user);
    }

    void panelExitButtonsClose() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        QSignalSpy ended(&w.main, &frmmain::processEnded);
        w.main.show();
        // Emitting the panel's exit signal directly must close the window just as its button does.
        emit w.main.Frame16->exitRequested();
        QCOMPARE(ended.size(), 1);
        QVERIFY(!w.main.isVisible());
    }

    void encryptAndDecryptAreOperationsOfTheMainWindow() {
        // Encrypt maps "abc" to "hij", and Decrypt maps it back; the pair pins both directions.
        QCOMPARE(frmmain::Encrypt(QStringLiteral("abc")), QStringLiteral("hij"));
        QCOMPARE(frmmain::Decrypt(QStringLiteral("hij")), QStringLiteral("abc"));
    }

    // The picture of the main window (docs/screenshot.png is made this way: set
    // VELTRANE_SCREENSHOT to the file to write).
    void rendersTheWindow() {
        // If the variable is empty, the picture goes to a temporary folder and is removed with it.
        QString out = qEnvironmentVariable("VELTRANE_SCREENSHOT");
        QTemporaryDir temp;
        if (out.isEmpty()) out = temp.filePath(QStringLiteral("frmmain.png"));
        TempPrefix prefix(AppFixture::ToolKey(), AppFixture::WineVersion("win98"));
        // The machine uses the build folder as its app folder, so the window's files are the built
        // ones.
        Machine machine(prefix.dir(), buildAppDir());
        frmmain main(machine.ctx);
        QVERIFY(main.Form_Load());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(main.grab().save(out));
        const QImage picture(out);
        QCOMPARE(picture.size(), main.size());
        // Not a blank picture: the banner, the pane and the panel all show.
        QVERIFY(picture.pixelColor(10, 10) != picture.pixelColor(10, main.height() - 10));
        QVERIFY(picture.pixelColor(10, main.height() - 10) !=
                picture.pixelColor(main.width() - 10, main.height() - 10));
    }
};

QTEST_MAIN(tst_frmmain)
#include "tst_frmmain.moc"
