#pragma once

#include "clean/CleanCommand.h"
#include "clean/CleanerRun.h"
#include "clean/MachinePlaces.h"

#include <QList>
#include <QString>
#include <QTextStream>

// What one command did on one machine.
struct MachineRun {
    MachinePlace place;
    QString windows;  // the Windows version it runs, when known
    QString skipped;  // why it was not cleaned; empty when its cleaners ran
    QList<CleanerRun> cleaners;

    // Everything asked went; a machine --all-machines found and skipped asks nothing.
    bool complete() const;
};

// Prints the runs as text, a machine as soon as it is done, or as one JSON document at the end.
class CleanReport {
public:
    CleanReport(const CleanCommand& cmd, QTextStream& out) : m_cmd(cmd), m_out(out) {}

    void add(const MachineRun& run);
    void finish(int status);

private:
    void printText(const MachineRun& run);
    void printItems(const CleanerRun& run);
    QString totals(const CleanerRun& run) const;

    const CleanCommand& m_cmd;
    QTextStream& m_out;
    QList<MachineRun> m_runs;
};
