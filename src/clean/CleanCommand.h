#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The cleaners of veltrane-clean, in the order they run and are listed.
enum class Cleaner { Junk, Temp, IeCache, Cookies, History };

// "junk", "temp", "ie-cache", "cookies", "history".
QString CleanerName(Cleaner cleaner);
const QList<Cleaner>& AllCleaners();

// One command line of veltrane-clean. Options may stand before or after the command.
struct CleanCommand {
    enum Verb { Help, Version, List, Preview, Clean };
    Verb verb = Help;
    QStringList prefixDirs;    // --prefix, each as given; none: the machine the window would use
    bool allMachines = false;  // --all-machines
    bool json = false;         // --json
    QStringList drives;        // --drive, as "C:\"; none given: "C:\"
    bool subfolders = true;    // not --no-subfolders
    QList<Cleaner> cleaners;   // each once, in the order given; list: all when none is given

    // nullopt with *error describing the mistake.
    static std::optional<CleanCommand> parse(const QStringList& arguments, QString* error);
};

// "help", "version", "list", "preview", "clean".
QString VerbName(CleanCommand::Verb verb);

// The usage text shown for --help.
QString CleanUsage();
