/*
 * Tests that removing the critical update notifier looks up its uninstall entry in the machine's
 * registry text and either starts that uninstall command through Wine or reports why it could not.
 * CunMachine builds the machine from registry text, puts a placeholder rundll32.exe in it, and
 * links drive Z: to a temporary host folder holding a file with an ELF header. Each test builds a
 * machine, sets up a FakeWine or NoWine, calls Run, and then checks the outcome, the message and
 * icon derived from the result, and whether Wine was started.
 */
#include "maintenance/UpdateNotifierRemoval.h"
#include "support/AppFixture.h"
#include "support/core/FakeWine.h"
#include "ui/modDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Puts the given value lines under the notifier's uninstall key, always after a DisplayName line.
// Passing empty bytes gives an entry that has no UninstallString.
QByteArray Uninstall(const QByteArray& valueLines) {
    return AppFixture::Key(
        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Microsoft "
        "Windows Critical Update Notification",
        "\"DisplayName\"=\"Windows Critical Update Notification\"\n" + valueLines);
}

// The registry text doubles each backslash, so the command read back is RunDll32
// advpack.dll,LaunchINFSection C:\WINDOWS\INF\CUN.INF,DefaultUninstall.
const QByteArray kCommand =
    "\"UninstallString\"=\"RunDll32 advpack.dll,LaunchINFSection "
    "C:\\\\WINDOWS\\\\INF\\\\CUN.INF,DefaultUninstall\"\n";

// Z: stands for the host's root folder, with a Linux program in it.
struct CunMachine : AppFixture {
    explicit CunMachine(const QByteArray& system) : AppFixture(system) {
        // The "MZ" file gives RunDll32 something to resolve to inside the machine; the started
        // test expects it as C:\windows\rundll32.exe.
        temp.write(QStringLiteral("drive_c/windows/rundll32.exe"), "MZ");
        temp.link(QStringLiteral("dosdevices/z:"), host.path());
        // The ELF-headed python3.11 under Z: exists, so the "a program of this computer" row is
        // refused for lying outside the machine's folder, not for being missing.
        QDir().mkpath(host.filePath(QStringLiteral("usr/bin")));
        QFile python(host.filePath(QStringLiteral("usr/bin/python3.11")));
        if (python.open(QIODevice::WriteOnly))
            python.write(
                "\x7f"
                "ELF");
    }
    // Each call builds a fresh UpdateNotifierRemoval over the fixture's context.
    UpdateNotifierRemoval::Result Run() { return UpdateNotifierRemoval(machine.ctx).Run(); }

    QTemporaryDir host;
};

}  // namespace

class tst_UpdateNotifierRemoval : public QObject {
    Q_OBJECT

private slots:
    void notInstalledRunsNothing();
    void startsTheUninstallCommandThroughWine();
    void commandThatCannotStartIsReported_data();
    void commandThatCannotStartIsReported();
};

void tst_UpdateNotifierRemoval::notInstalledRunsNothing() {
    // Only the parent Uninstall key exists, with no notifier subkey, which must give NotInstalled.
    CunMachine m(AppFixture::Key("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    FakeWine wine;
    const UpdateNotifierRemoval::Result r = m.Run();
    QCOMPARE(r.outcome, UpdateNotifierRemoval::Outcome::NotInstalled);
    QCOMPARE(UpdateNotifierRemoval::Message(r),
             QStringLiteral("Critical Updates Notification does not appear to be installed on "
                            "this computer."));
    QCOMPARE(UpdateNotifierRemoval::Icon(r), int(modDialogs::vbInformation));
    // Waits briefly so that a launch started in error would have time to reach the fake before the
    // check.
    QTest::qWait(100);
    QVERIFY(!wine.HasRun());
}

void tst_UpdateNotifierRemoval::startsTheUninstallCommandThroughWine() {
    CunMachine m(Uninstall(kCommand));
    FakeWine wine;
    const UpdateNotifierRemoval::Result r = m.Run();
    QCOMPARE(r.outcome, UpdateNotifierRemoval::Outcome::Started);
    QCOMPARE(UpdateNotifierRemoval::Message(r),
             QStringLiteral("Critical Updates Notification has been disabled!"));
    QCOMPARE(UpdateNotifierRemoval::Icon(r), int(modDialogs::vbInformation));
    // QTRY_VERIFY polls, because the launch may reach the fake only after Run has returned.
    QTRY_VERIFY(wine.HasRun());
    const QStringList ran = wine.Ran();
    QCOMPARE(ran.first(), m.temp.dir());
    // From index 2 on come the program and its arguments: RunDll32 as C:\windows\rundll32.exe,
    // then the two arguments with their doubled backslashes halved.
    QCOMPARE(ran.mid(2), (QStringList{"C:\\windows\\rundll32.exe", "advpack.dll,LaunchINFSection",
                                      "C:\\WINDOWS\\INF\\CUN.INF,DefaultUninstall"}));
}

void tst_UpdateNotifierRemoval::commandThatCannotStartIsReported_data() {
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<bool>("wineInstalled");
    QTest::addColumn<QString>("error");
    QTest::newRow("no Wine") << kCommand << false << "Wine is not installed";
    QTest::newRow("program missing")
        << QByteArray("\"UninstallString\"=\"C:\\\\WINDOWS\\\\SYSTEM\\\\CUNUNINS.EXE /u\"\n")
        << true << "C:\\WINDOWS\\SYSTEM\\CUNUNINS.EXE was not found on the Windows machine";
    // Empty value bytes mean the entry has no UninstallString at all.
    QTest::newRow("no uninstall command") << QByteArray() << true << "the command line is empty";
    // %1: the machine's folder
    QTest::newRow("a program of this computer")
        << QByteArray("\"UninstallString\"=\"Z:\\\\usr\\\\bin\\\\python3.11 -c print(1)\"\n")
        << true << "Z:\\usr\\bin\\python3.11 lies outside the Windows machine's folder %1";
}

void tst_UpdateNotifierRemoval::commandThatCannotStartIsReported() {
    QFETCH(QByteArray, values);
    QFETCH(bool, wineInstalled);
    QFETCH(QString, error);
    CunMachine m(Uninstall(values));
    // Only one of the two is constructed, depending on the row.
    std::optional<FakeWine> wine;
    std::optional<NoWine> noWine;
    if (wineInstalled)
        wine.emplace();
    else
        noWine.emplace();
    const UpdateNotifierRemoval::Result r = m.Run();
    QCOMPARE(r.outcome, UpdateNotifierRemoval::Outcome::NotStarted);
    // The canonical form resolves any links in the temporary folder's path, matching the path in
    // the error.
    error.replace(QStringLiteral("%1"), QFileInfo(m.temp.dir()).canonicalFilePath());
    QCOMPARE(r.error, error);
    // Recomputes the command from the row as the text between the third and fourth double quotes.
    // For the "program missing" row that gives C:\WINDOWS\SYSTEM\CUNUNINS.EXE /u.
    const QString command = values.isEmpty() ? QString()
                                             : QString::fromLatin1(values)
                                                   .section(QLatin1Char('"'), 3, 3)
                                                   .replace(QStringLiteral("\\\\"), "\\");
    QString message = QStringLiteral(
                          "Critical Updates Notification could not be disabled: its uninstaller "
                          "could not be started (%1).")
                          .arg(error);
    // The command line is appended after a blank line only when there is one, so the "no uninstall
    // command" message ends at the closing parenthesis.
    if (!command.isEmpty())
        message += QStringLiteral("\r\n\r\nThe uninstall command is: ") + command;
    QCOMPARE(UpdateNotifierRemoval::Message(r), message);
    QCOMPARE(UpdateNotifierRemoval::Icon(r), int(modDialogs::vbExclamation));
    // A NoWine row has no fake to ask whether anything ran.
    if (wine) {
        QTest::qWait(100);
        QVERIFY(!wine->HasRun());
    }
}

QTEST_MAIN(tst_UpdateNotifierRemoval)
#include "tst_updatenotifierremoval.moc"
