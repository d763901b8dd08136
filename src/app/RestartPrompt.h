#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The question, when the tool closes after a change that needs Windows to restart, whether to
// restart the machine now. On Linux the machine is a Wine prefix: Yes runs "wineboot --restart"
// for it when Wine is installed (an argument list, never a shell); otherwise the user is told
// that the changes apply at the machine's next start.
class RestartPrompt {
public:
    // Starts a program without waiting for it; false when it could not be started.
    using Runner = std::function<bool(const QString& program, const QStringList& arguments,
                                      const QProcessEnvironment& environment)>;
    // The full path of a program found on PATH, empty when there is none.
    using Finder = std::function<QString(const QString& name)>;

    explicit RestartPrompt(QString prefixDir, Runner runner = {}, Finder finder = {});

    void Run(QWidget* owner);

    static const QString Caption;
    static const QString Question;
    static const QString NoWine;
    static const QString NotStarted;

private:
    QString m_prefixDir;
    Runner m_runner;
    Finder m_finder;
};
