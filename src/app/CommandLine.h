#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

// What the tool was started with.
struct CommandLine {
    QString prefixDir;   // --prefix DIR
    bool check = false;  // --check: load the main window without showing it, then end
};

// Reads the options before any window exists, so that --help and --version work without a
// display. The exit status when the process ends here (0 after --help or --version, 2 for an
// option or argument it does not know, with a message on err), else nullopt with *out filled.
std::optional<int> ParseCommandLine(const QStringList& arguments, CommandLine* out,
                                    QTextStream& stdOut, QTextStream& stdErr);
