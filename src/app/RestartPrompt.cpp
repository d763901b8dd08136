/*
 * Asks, on closing, whether to restart the Windows machine, and carries the restart out for a
 * prefix that Wine made. Run leads the dialogs: the question, the check on the prefix, the search
 * for Wine's programs, then Restart, which runs the chosen program with WINEPREFIX set to the
 * machine's folder and waits in a local event loop. FirstErrorLine picks the one line of Wine's
 * standard error that the failure message shows. Restart returns an empty string on success, so
 * Run shows a message box only when there is a reason to give.
 */
#include "app/RestartPrompt.h"

#include "platform/machine/Prefix.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWidget>

using namespace modDialogs;

const QString RestartPrompt::Caption = QStringLiteral("System Settings Change");
const QString RestartPrompt::Question = QStringLiteral(
    "You must restart Windows before the new settings will take effect.\r\n\r\n"
    "Do you want to restart the Windows machine now?");
const QString RestartPrompt::NotWineMachine = QStringLiteral(
    "This Windows machine is not run by Wine, so there is nothing to restart now.\r\n\r\n"
    "The new settings will take effect the next time the machine starts.");
const QString RestartPrompt::NoWine = QStringLiteral(
    "Wine is not installed, so the Windows machine cannot be restarted from here.\r\n\r\n"
    "The new settings will take effect the next time the machine starts.");
const QString RestartPrompt::Failed = QStringLiteral(
    "The Windows machine could not be restarted:\r\n\r\n%1\r\n\r\n"
    "The new settings will take effect the next time the machine starts.");

namespace {

// Wine's report of why it failed: the first line of its loader ("wine: ..."), else the first
// line that is neither one of the "fixme:" notes Wine prints while it works nor the advice of
// Debian's wrapper script, which it prints whenever the 32-bit half of Wine is missing.
QString FirstErrorLine(const QByteArray& output) {
    static const QRegularExpression note(QStringLiteral("^([0-9a-f]+:)?fixme:"));
    // Splits on '\n' only; a trailing '\r' on Windows-style lines is removed later by trimmed().
    const QStringList lines = QString::fromLocal8Bit(output).split(QLatin1Char('\n'));
    // A loader line wins even when notes or other lines come before it, so this pass runs over
    // every line before the fallback pass.
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("wine: "))) return line.trimmed();
    for (const QString& line : lines) {
        const QString text = line.trimmed();
        // Blank lines and notes are skipped; the first other line is taken as it stands.
        if (!text.isEmpty() && !note.match(text).hasMatch()) return text;
    }
    // Empty when the output held only notes or blank lines; Restart then builds its own message
    // from the program name.
    return {};
}

}  // namespace

RestartPrompt::RestartPrompt(QString prefixDir) : m_prefixDir(std::move(prefixDir)) {}

void RestartPrompt::Run(QWidget* owner) {
    // Any answer but Yes, including closing the box, ends here with nothing run.
    if (MsgBox(Question, vbYesNo | vbQuestion, Caption, owner) != vbYes) return;

    // Checked before looking for Wine, so a machine Wine did not make gets this notice even where
    // Wine is not installed.
    if (!Prefix(m_prefixDir).madeByWine()) {
        MsgBox(NotWineMachine, vbInformation, AppTitle, owner);
        return;
    }
    QString program = QStandardPaths::findExecutable(QStringLiteral("wineboot"));
    QStringList arguments{QStringLiteral("--restart")};
    // Fallback when wineboot is not on the PATH: the arguments become {"wineboot", "--restart"}
    // for the wine program.
    if (program.isEmpty()) {
        program = QStandardPaths::findExecutable(QStringLiteral("wine"));
        arguments.prepend(QStringLiteral("wineboot"));
    }
    if (program.isEmpty()) {
        MsgBox(NoWine, vbInformation, AppTitle, owner);
        return;
    }
    const QString failure = Restart(owner, program, arguments);
    // The reason returned by Restart fills the %1 slot of Failed.
    if (!failure.isEmpty()) MsgBox(Failed.arg(failure), vbExclamation, AppTitle, owner);
}

QString RestartPrompt::Restart(QWidget* owner, const QString& program,
                               const QStringList& arguments) {
    // A local object; the event loop below returns only after it has finished or failed to start,
    // so it is not destroyed while running.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Overrides any WINEPREFIX inherited from the environment, so the restart reaches this machine
    // and no other.
    environment.insert(QStringLiteral("WINEPREFIX"), m_prefixDir);
    process.setProcessEnvironment(environment);
    // Standard input reads from the null device, so wineboot gets end-of-file instead of waiting
    // on the terminal.
    process.setStandardInputFile(QProcess::nullDevice());

    // The window keeps painting while Wine works, but takes no clicks: the tool is closing.
    QEventLoop wait;
    QObject::connect(&process, &QProcess::finished, &wait, &QEventLoop::quit);
    // Only FailedToStart ends the wait, because a process that does not start never emits
    // finished; other errors, such as a crash, are followed by finished.
    QObject::connect(&process, &QProcess::errorOccurred, &wait, [&wait](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) wait.quit();
    });
    // Disabled for the whole wait so that no click reaches the closing window, and enabled again
    // before any message box is shown.
    if (owner) owner->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    process.start();
    // When start() fails at once the state is already NotRunning and the failure signal may
    // already have been sent; entering the loop then would never return.
    if (process.state() != QProcess::NotRunning) wait.exec();
    QApplication::restoreOverrideCursor();
    if (owner) owner->setEnabled(true);

    // Checked first: a process that never ran has no exit status or error output to judge.
    if (process.error() == QProcess::FailedToStart)
        return QStringLiteral("%1 could not be started (%2).").arg(program, process.errorString());
    const QString said = FirstErrorLine(process.readAllStandardError());
    // A crash counts as a failure whatever the exit code; Wine's own line is preferred over the
    // generic text.
    if (process.exitStatus() == QProcess::CrashExit)
        return said.isEmpty() ? QStringLiteral("%1 stopped unexpectedly.").arg(program) : said;
    if (process.exitCode() != 0)
        return said.isEmpty() ? QStringLiteral("%1 ended with exit status %2.")
                                    .arg(program)
                                    .arg(process.exitCode())
                              : said;
    return {};
}
