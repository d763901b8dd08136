#include "app/RestartPrompt.h"

#include "support/MessageBoxAnswers.h"
#include "support/core/TempPrefix.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace modDialogs;

namespace {

// Stand-ins for Wine's programs: for as long as it lives, PATH holds only its folder. Each
// program records its WINEPREFIX and its arguments, one a line, in <program>.ran, then runs
// the body it was given.
class StandInWine {
public:
    // Saves PATH and replaces it with only the temporary folder, so only programs added here can
    // be found; a test that adds none sees no Wine at all. The destructor puts the saved PATH
    // back.
    StandInWine() : m_path(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(m_dir.path())); }
    ~StandInWine() { qputenv("PATH", m_path); }

    void add(const QString& name, const QByteArray& body) {
        QFile program(m_dir.filePath(name));
        QVERIFY(program.open(QIODevice::WriteOnly));
        // Every script first writes WINEPREFIX and each argument, one per line, to its own path
        // plus .ran ($0 is the script's path), so ran() can read back how it was called. The body
        // runs after that, so the body's exit status becomes the script's.
        program.write("#!/bin/sh\nprintf '%s\\n' \"$WINEPREFIX\" \"$@\" > \"$0.ran\"\n" + body);
        program.close();
        // Owner-only read, write and execute; without the execute bit the script could not be
        // started from PATH.
        QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // WINEPREFIX and the arguments of the program's run; empty when it never ran.
    QStringList ran(const QString& name) const {
        QFile record(m_dir.filePath(name + QStringLiteral(".ran")));
        // No record file means the program was never started, which callers read as an empty list.
        if (!record.open(QIODevice::ReadOnly)) return {};
        // Empty lines are dropped, so an empty WINEPREFIX leaves no line in the result.
        return QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

// A prefix as wineboot leaves it.
class WineMadePrefix : public TempPrefix {
public:
    WineMadePrefix() {
        write(QStringLiteral(".update-timestamp"), "1676678400\n");
        QDir().mkpath(path(QStringLiteral("drive_c/windows/system32")));
    }
};

// CRLF line breaks, as in the shown text, which the tests compare exactly.
const QString kQuestion = QStringLiteral(
    "You must restart Windows before the new settings will take effect.\r\n\r\n"
    "Do you want to restart the Windows machine now?");

// The expected failure text: a fixed heading, the reason, and a fixed closing line, separated by
// blank CRLF lines.
QString Failure(const QString& why) {
    return QStringLiteral("The Windows machine could not be restarted:\r\n\r\n") + why +
           QStringLiteral(
               "\r\n\r\nThe new settings will take effect the next time the machine "
               "starts.");
}

}  // namespace

class tst_RestartPrompt : public QObject {
    Q_OBJECT

private slots:
    // Keeps the application running when a test's last window closes, so later tests still have an
    // event loop.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void yesRestartsAMachineWineMade_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        // With wineboot on PATH it must be run as wineboot --restart; with only wine, as wine
        // wineboot --restart.
        QTest::newRow("wineboot") << "wineboot" << QStringList{"--restart"};
        QTest::newRow("wine only") << "wine" << QStringList{"wineboot", "--restart"};
    }

    void yesRestartsAMachineWineMade() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        WineMadePrefix prefix;
        StandInWine wine;
        wine.add(program, "exit 0\n");
        MessageBoxAnswers answers;
        answers.queue(vbYes);
        RestartPrompt(prefix.dir()).Run(nullptr);
        QCOMPARE(answers.texts(), QStringList{kQuestion});
        QCOMPARE(answers.shown().first().flags, int(vbYesNo | vbQuestion));
        QCOMPARE(answers.shown().first().title, QStringLiteral("System Settings Change"));
        // The record's first line is the prefix passed as WINEPREFIX, followed by the expected
        // arguments.
        QCOMPARE(wine.ran(program), QStringList{prefix.dir()} + arguments);
    }

    void aFailedRestartSaysWhyInWinesWords_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("why");
        // As Debian's Wine without its 32-bit half answers for a 32-bit prefix.
        QTest::newRow("Wine's message after Debian's advice")
            << QByteArray(
                   "echo \"it looks like wine32 is missing, you should install it.\" >&2\n"
                   "echo \"multiarch needs to be enabled first.  as root, please\" >&2\n"
                   "echo \"wine: '$WINEPREFIX' is a 32-bit installation, it cannot "
                   "support 64-bit applications.\" >&2\n"
                   "echo \"wine: a second line\" >&2\nexit 1\n")
            << "wine: '%1' is a 32-bit installation, it cannot support 64-bit applications.";
        QTest::newRow("an error after Wine's notes")
            << QByteArray(
                   "echo \"0024:fixme:ntdll:NtQuerySystemInformation info_class 0\" >&2\n"
                   "echo \"fixme:heap:RtlSetHeapInformation 0 1 0 0 stub\" >&2\n"
                   "echo >&2\n"
                   "echo \"0024:err:module:import_dll Library ucrtbase.dll not found\" >&2\n"
                   "echo \"a second line\" >&2\nexit 1\n")
            << "0024:err:module:import_dll Library ucrtbase.dll not found";
        // Output on standard output alone is not taken as a message, so the reason falls back to
        // the exit status.
        QTest::newRow("no message")
            << QByteArray("echo on stdout\nexit 3\n") << "%2 ended with exit status 3.";
        // $$ is the shell's own process id, so the script dies by signal instead of exiting.
        QTest::newRow("killed") << QByteArray("kill -KILL $$\n") << "%2 stopped unexpectedly.";
    }

    void aFailedRestartSaysWhyInWinesWords() {
        QFETCH(QByteArray, body);
        QFETCH(QString, why);
        WineMadePrefix prefix;
        StandInWine wine;
        wine.add(QStringLiteral("wineboot"), body);
        MessageBoxAnswers answers;
        answers.queue(vbYes);
        RestartPrompt(prefix.dir()).Run(nullptr);
        why.replace(QStringLiteral("%1"), prefix.dir())
            .replace(QStringLiteral("%2"), wine.filePath(QStringLiteral("wineboot")));
        QCOMPARE(answers.texts(), (QStringList{kQuestion, Failure(why)}));
        // A failure box carries only the exclamation icon and the tool's name as title, unlike the
        // question box.
        QCOMPARE(answers.shown().last().flags, int(vbExclamation));
        QCOMPARE(answers.shown().last().title, QStringLiteral("Veltrane"));
    }

    void aRestartThatCannotStartIsReported() {
        WineMadePrefix prefix;
        StandInWine wine;
        // Found on PATH, but not a program the system can run.
        wine.add(QStringLiteral("wineboot"), "exit 0\n");
        // Rewrites the added script in place: it keeps its execute bit but names an interpreter
        // that does not exist, so starting it fails instead of running and exiting.
        QFile program(wine.filePath(QStringLiteral("wineboot")));
        QVERIFY(program.open(QIODevice::WriteOnly | QIODevice::Truncate));
        program.write("#!/nonexistent/interpreter\n");
        program.close();
        MessageBoxAnswers answers;
        answers.queue(vbYes);
        RestartPrompt(prefix.dir()).Run(nullptr);
        QCOMPARE(answers.shown().size(), 2);
        // Only the start is fixed, because the text in the parentheses comes from the system's
        // error; QVERIFY2 prints the whole text when it does not match.
        QVERIFY2(answers.texts().last().startsWith(
                     QStringLiteral("The Windows machine could not be restarted:\r\n\r\n") +
                     wine.filePath(QStringLiteral("wineboot")) +
                     QStringLiteral(" could not be started (")),
                 qPrintable(answers.texts().last()));
        QCOMPARE(answers.shown().last().flags, int(vbExclamation));
    }

    // The window keeps handling events while Wine works: the stand-in ends only when the test's
    // timer, which needs the event loop, lets it go. It takes no clicks meanwhile.
    void theWindowStaysResponsiveWhileWineWorks() {
        WineMadePrefix prefix;
        StandInWine wine;
        const QString go = wine.filePath(QStringLiteral("go"));
        // The script checks every 0.05 s for the file go, at most 200 times (about 10 s), and
        // fails with status 2 if it never appears. Only the timer creates go, and only if events
        // are handled while Run waits.
        wine.add(QStringLiteral("wineboot"),
                 "i=0\n"
                 "while [ ! -e '" +
                     QFile::encodeName(go) +
                     "' ] && [ $i -lt 200 ]; do\n"
                     "  /bin/sleep 0.05; i=$((i+1))\n"
                     "done\n"
                     "[ -e '" +
                     QFile::encodeName(go) + "' ] || { echo never let go >&2; exit 2; }\n");
        QWidget owner;
        owner.show();
        bool enabledWhileWaiting = true;
        // The timer is owned by owner; when it fires it records whether owner was disabled at that
        // moment, then lets the script finish.
        QTimer::singleShot(100, &owner, [&] {
            enabledWhileWaiting = owner.isEnabled();
            QFile(go).open(QIODevice::WriteOnly);
        });
        MessageBoxAnswers answers;
        answers.queue(vbYes);
        RestartPrompt(prefix.dir()).Run(&owner);
        QCOMPARE(answers.texts(), QStringList{kQuestion});
        // While Wine works the owner must be disabled, and once Run returns it must be enabled
        // again with no override cursor left behind.
        QVERIFY(!enabledWhileWaiting);
        QVERIFY(owner.isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

    // The tool's own machine, or any folder Wine did not make, is never handed to wineboot.
    void aMachineWineDidNotMakeWaitsForItsNextStart() {
        TempPrefix prefix;
        // A plain TempPrefix has neither Wine marker.
        QVERIFY(QFile(prefix.path(QStringLiteral("drive_c/windows/system32"))).exists() == false);
        StandInWine wine;
        wine.add(QStringLiteral("wineboot"), "exit 0\n");
        wine.add(QStringLiteral("wine"), "exit 0\n");
        MessageBoxAnswers answers;
        answers.queue(vbYes);
        RestartPrompt(prefix.dir()).Run(nullptr);
        QCOMPARE(answers.texts(),
                 (QStringList{kQuestion,
                              QStringLiteral("This Windows machine is not run by Wine, so there is "
                                             "nothing to restart now.\r\n\r\nThe new settings will "
                                             "take effect the next time the machine starts.")}));
        QCOMPARE(answers.shown().last().flags, int(vbInformation));
        QVERIFY(wine.ran(QStringLiteral("wineboot")).isEmpty());
        QVERIFY(wine.ran(QStringLiteral("wine")).isEmpty());
        // The prompt must not create the timestamp file itself either.
        QVERIFY(!QFile::exists(prefix.path(QStringLiteral(".update-timestamp"))));
    }

    // Each row gives only one of the two markers; either one alone must not make the prefix count
    // as Wine's.
    void halfAWineMachineIsNotOne_data() {
        QTest::addColumn<bool>("timestamp");
        QTest::addColumn<bool>("system32");
        QTest::newRow("timestamp only") << true << false;
        QTest::newRow("system32 only") << false << true;
    }

    void halfAWineMachineIsNotOne() {
        QFETCH(bool, timestamp);
        QFETCH(bool, system32);
        TempPrefix prefix;
        if (timestamp) prefix.write(QStringLiteral(".update-timestamp"), "1\n");
        if (system32) QDir().mkpath(prefix.path(QStringLiteral("drive_c/windows/system32")));
        StandInWine wine;
        wine.add(QStringLiteral("wineboot"), "exit 0\n");
        MessageBoxAnswers answers;
        answers.queue(vbYes);
        RestartPrompt(prefix.dir()).Run(nullptr);
        QVERIFY(wine.ran(QStringLiteral("wineboot")).isEmpty());
        // Two boxes: the question and the notice that the change waits for the next start.
        QCOMPARE(answers.shown().size(), 2);
    }

    void noChangesNothing() {
        WineMadePrefix prefix;
        StandInWine wine;
        wine.add(QStringLiteral("wineboot"), "exit 0\n");
        MessageBoxAnswers answers;
        // No after the question ends it: no second box and no Wine run.
        answers.queue(vbNo);
        RestartPrompt(prefix.dir()).Run(nullptr);
        QCOMPARE(answers.shown().size(), 1);
        QVERIFY(wine.ran(QStringLiteral("wineboot")).isEmpty());
    }

    void withoutWineTheChangesWaitForTheNextStart() {
        WineMadePrefix prefix;
        // No program is added, so neither wine nor wineboot can be found.
        StandInWine wine;
        MessageBoxAnswers answers;
        answers.queue(vbYes);
        RestartPrompt(prefix.dir()).Run(nullptr);
        QCOMPARE(answers.texts(),
                 (QStringList{kQuestion,
                              QStringLiteral("Wine is not installed, so the Windows machine cannot "
                                             "be restarted from here.\r\n\r\nThe new settings will "
                                             "take effect the next time the machine starts.")}));
        QCOMPARE(answers.shown().last().flags, int(vbInformation));
    }
};

QTEST_MAIN(tst_RestartPrompt)
#include "tst_RestartPrompt.moc"
