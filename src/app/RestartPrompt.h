#pragma once

#include <QString>

class QWidget;

// The question, when the tool closes after a change that needs Windows to restart, whether to
// restart the machine now. On Linux the machine is a Wine prefix: Yes runs "wineboot --restart"
// for a prefix that Wine made (an argument list, never a shell) and waits for it with the
// window still painting; a restart that fails is reported with Wine's own words. A machine that
// Wine did not make, such as the tool's own, is never handed to Wine (wineboot would first turn
// it into a full Wine prefix): Yes tells that the settings apply at its next start.
class RestartPrompt {
public:
    explicit RestartPrompt(QString prefixDir);

    void Run(QWidget* owner);

    static const QString Caption;
    static const QString Question;
    static const QString NotWineMachine;
    static const QString NoWine;
    static const QString Failed;

private:
    // Runs the restart and waits for it; empty on success, else why it failed.
    QString Restart(QWidget* owner, const QString& program, const QStringList& arguments);

    QString m_prefixDir;
};
