#pragma once

#include <QStringList>
#include <QTextStream>

struct CleanCommand;
struct MachineRun;
struct MachinePlace;

// Runs one veltrane-clean command. Exit codes: 0 everything asked went (or would go), 1
// something stayed (or would stay), 2 the command was not understood.
class CleanTool {
public:
    enum Exit { Done = 0, Stayed = 1, BadSyntax = 2 };

    CleanTool(QTextStream& out, QTextStream& err) : m_out(out), m_err(err) {}

    int run(const QStringList& arguments);

private:
    MachineRun runOn(const CleanCommand& cmd, const MachinePlace& place);

    QTextStream& m_out;
    QTextStream& m_err;
};
