/*
 * Runs one veltrane-clean command. It parses the arguments and answers help and version at once.
 * Otherwise it finds the machines, runs the chosen cleaners on each one in turn and hands each
 * result to a CleanReport. The exit status is Done only when every machine run is complete, and
 * that same status goes into the report before it is returned.
 */
#include "clean/CleanTool.h"

#include "clean/CleanCommand.h"
#include "clean/CleanReport.h"
#include "clean/CleanerRun.h"
#include "clean/MachinePlaces.h"
#include "platform/machine/AppFolder.h"
#include "platform/machine/AppInfo.h"
#include "stores/Machine.h"

int CleanTool::run(const QStringList& arguments) {
    QString error;
    const std::optional<CleanCommand> cmd = CleanCommand::parse(arguments, &error);
    if (!cmd) {
        m_err << "veltrane-clean: " << error << ". Type \"veltrane-clean --help\" for usage.\n";
        return BadSyntax;
    }
    if (cmd->verb == CleanCommand::Help) {
        m_out << CleanUsage();
        return Done;
    }
    if (cmd->verb == CleanCommand::Version) {
        m_out << QStringLiteral("veltrane-clean ") << AppInfo::Version() << '\n';
        return Done;
    }
    const QList<MachinePlace> places = MachinePlaces(*cmd, &error);
    // A command that was understood but found no machine exits with 1, not 2. A blank error falls
    // back to a generic message.
    if (places.isEmpty()) {
        m_err << "veltrane-clean: "
              << (error.isEmpty() ? QStringLiteral("no Wine machine was found") : error) << '\n';
        return Stayed;
    }
    CleanReport report(*cmd, m_out);
    bool complete = true;
    for (const MachinePlace& place : places) {
        const MachineRun run = runOn(*cmd, place);
        // &= keeps one incomplete machine from being masked by later ones, while every machine
        // still runs.
        complete &= run.complete();
        report.add(run);
    }
    const int status = complete ? Done : Stayed;
    report.finish(status);
    return status;
}

MachineRun CleanTool::runOn(const CleanCommand& cmd, const MachinePlace& place) {
    // Each failed check leaves skipped set and returns before any cleaner runs, so a skipped
    // machine has no cleaners. The Machine is built only once NoMachine accepts the folder.
    MachineRun run{place, {}, {}, {}};
    run.skipped = NoMachine(place);
    if (!run.skipped.isEmpty()) return run;
    Machine machine(place.dir, ApplicationFolder());
    run.skipped = WrongWindows(machine.environment, &run.windows);
    if (!run.skipped.isEmpty()) return run;
    for (Cleaner cleaner : cmd.cleaners)
        run.cleaners.append(RunCleaner(cleaner, machine.ctx, cmd, cmd.verb == CleanCommand::Clean));
    return run;
}
