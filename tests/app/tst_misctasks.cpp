/*
 * Tests that two buttons on the form's Frame17 panel run maintenance tasks and report them in
 * message boxes. Each test builds a Windows 98 machine, calls Form_Load, and only then creates
 * MessageBoxAnswers, plus FakeWine or NoWine where Wine is involved, before clicking. It then
 * checks the message text and flags, and either the files left on drive C: or the command Wine was
 * asked to run.
 */
#include "app/frmmain.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
#include "support/core/FakeWine.h"
#include "tweaks/MiscPanel.h"
#include "ui/modDialogs.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTest>

using namespace modDialogs;

namespace {

// A Windows 98 machine with the tool's keys and the update notifier installed.
struct Win98 {
    // The registry text holds the tool's key and the notifier's Uninstall entry, whose
    // UninstallString runs its uninstall section through RunDll32; the second text sets the Wine
    // version to win98. The backslashes are escaped twice, once for C++ and once for the registry
    // text format.
    Win98()
        : m(AppFixture::ToolKey() +
                AppFixture::Key("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                "Microsoft Windows Critical Update Notification",
                                "\"UninstallString\"=\"RunDll32 advpack.dll,LaunchINFSection "
                                "C:\\\\WINDOWS\\\\INF\\\\CUN.INF,DefaultUninstall\"\n"),
            AppFixture::WineVersion("win98") + AppFixture::ToolKey()),
          main(m.machine.ctx) {
        // The file only needs to exist so that the uninstall command has a rundll32.exe on drive
        // C:, the path the disable test expects as the third argument.
        m.temp.write(QStringLiteral("drive_c/windows/rundll32.exe"), "MZ");
    }
    AppFixture m;
    // Declared after m so that m is built first: members are initialised in declaration order, and
    // main needs m.machine.ctx.
    frmmain main;
};

}  // namespace

// The Miscellaneous panel's "Misc Tasks" buttons reach the maintenance tasks.
class tst_MiscTasks : public QObject {
    Q_OBJECT

private slots:
    void cleanWindowsTempFolder();
    void disableCriticalUpdateNotification();
    void disableWithoutWineSaysSo();
};

// The temporary file is written after Form_Load, so loading the form cannot be what removes it.
// The folder itself must survive the clean.
void tst_MiscTasks::cleanWindowsTempFolder() {
    Win98 w;
    QVERIFY(w.main.Form_Load());
    w.m.temp.write(QStringLiteral("drive_c/windows/temp/~wrs0001.tmp"), "x");
    MessageBoxAnswers answers;
    QTest::mouseClick(w.main.Frame17->Command20, Qt::LeftButton);
    QCOMPARE(answers.texts(), QStringList{"Windows Temporary Folders have been cleaned."});
    QCOMPARE(answers.shown().first().flags, int(vbInformation));
    QCOMPARE(answers.shown().first().title, QStringLiteral("Veltrane"));
    QVERIFY(!QFileInfo::exists(w.m.temp.path(QStringLiteral("drive_c/windows/temp/~wrs0001.tmp"))));
    QVERIFY(QFileInfo(w.m.temp.path(QStringLiteral("drive_c/windows/temp"))).isDir());
}

void tst_MiscTasks::disableCriticalUpdateNotification() {
    Win98 w;
    QVERIFY(w.main.Form_Load());
    // The fake is installed after loading and before the click, so it sees only what the click
    // starts.
    FakeWine wine;
    MessageBoxAnswers answers;
    QTest::mouseClick(w.main.Frame17->Command35, Qt::LeftButton);
    QCOMPARE(answers.texts(), QStringList{"Critical Updates Notification has been disabled!"});
    QCOMPARE(answers.shown().first().flags, int(vbInformation));
    // QTRY_VERIFY polls the event loop because the run may not have happened yet when the click
    // returns.
    QTRY_VERIFY(wine.HasRun());
    QCOMPARE(wine.Ran().value(2), QStringLiteral("C:\\windows\\rundll32.exe"));
}

void tst_MiscTasks::disableWithoutWineSaysSo() {
    Win98 w;
    QVERIFY(w.main.Form_Load());
    // With no Wine the task must show exactly one warning box, not a success box followed by an
    // error.
    NoWine none;
    MessageBoxAnswers answers;
    QTest::mouseClick(w.main.Frame17->Command35, Qt::LeftButton);
    QCOMPARE(answers.shown().size(), 1);
    // Only the start of the text is fixed; QVERIFY2 prints the whole text when it fails.
    QVERIFY2(answers.texts().first().startsWith(
                 QStringLiteral("Critical Updates Notification could not be disabled: its "
                                "uninstaller could not be started (Wine is not installed).")),
             qPrintable(answers.texts().first()));
    QCOMPARE(answers.shown().first().flags, int(vbExclamation));
}

QTEST_MAIN(tst_MiscTasks)
#include "tst_misctasks.moc"
