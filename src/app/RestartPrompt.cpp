#include "app/RestartPrompt.h"

#include "ui/modDialogs.h"

#include <QProcess>
#include <QStandardPaths>

using namespace modDialogs;

const QString RestartPrompt::Caption = QStringLiteral("System Settings Change");
const QString RestartPrompt::Question = QStringLiteral(
    "You must restart Windows before the new settings will take effect.\r\n\r\n"
    "Do you want to restart the Windows machine now?");
const QString RestartPrompt::NoWine = QStringLiteral(
    "Wine is not installed, so the Windows machine cannot be restarted from here.\r\n\r\n"
    "The new settings will take effect the next time the machine starts.");
const QString RestartPrompt::NotStarted = QStringLiteral(
    "The Windows machine could not be restarted: %1 could not be started.\r\n\r\n"
    "The new settings will take effect the next time the machine starts.");

RestartPrompt::RestartPrompt(QString prefixDir, Runner runner, Finder finder)
    : m_prefixDir(std::move(prefixDir)), m_runner(std::move(runner)), m_finder(std::move(finder)) {
    if (!m_runner) {
        m_runner = [](const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment) {
            QProcess process;
            process.setProgram(program);
            process.setArguments(arguments);
            process.setProcessEnvironment(environment);
            return process.startDetached();
        };
    }
    if (!m_finder)
        m_finder = [](const QString& name) { return QStandardPaths::findExecutable(name); };
}

void RestartPrompt::Run(QWidget* owner) {
    if (MsgBox(Question, vbYesNo | vbQuestion, Caption, owner) != vbYes) return;

    QString program = m_finder(QStringLiteral("wineboot"));
    QStringList arguments{QStringLiteral("--restart")};
    if (program.isEmpty()) {
        program = m_finder(QStringLiteral("wine"));
        arguments.prepend(QStringLiteral("wineboot"));
    }
    if (program.isEmpty()) {
        MsgBox(NoWine, vbInformation, AppTitle, owner);
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), m_prefixDir);
    if (!m_runner(program, arguments, environment))
        MsgBox(NotStarted.arg(program), vbExclamation, AppTitle, owner);
}
