#pragma once

#include <QString>
#include <QStringList>

class MachineEnvironment;
class Prefix;

// Starts a Windows command line on the machine, as Windows starts a program from a command line
// without waiting for it: the program is looked for as Windows looks for it (so that a missing
// one is reported, where wine would fail unseen), then `wine` runs that very file, named by its
// full DOS path, for this prefix with an argument list, never through a shell. Only a Windows
// program that lies inside the machine's folder is started (drive C: and drives that map into
// the folder): wine would run a Linux program, such as one on Z:, as readily.
class WineCommand {
public:
    struct Result {
        bool started = false;
        QString error;          // why nothing was started, for a sentence: "Wine is not installed"
        QString program;        // the program as the command line names it
        QString programFile;    // the host file that Windows would start for it
        QStringList arguments;  // what follows the program, as the program's C runtime splits it
    };

    WineCommand(const Prefix& prefix, const MachineEnvironment& environment);

    Result Start(const QString& commandLine) const;
    // Finds the program and splits the arguments without starting anything.
    Result Resolve(const QString& commandLine) const;

    // The arguments of a command line, split as the C runtime of a Windows program splits them:
    // blanks separate, double quotes group, a backslash escapes a quote only before one.
    static QStringList SplitArguments(const QString& text);

private:
    QString Locate(const QString& name) const;
    QString Foreign(const QString& name, const QString& host) const;

    const Prefix& m_prefix;
    const MachineEnvironment& m_environment;
};
