#include "clean/CleanCommand.h"

#include "platform/machine/Prefix.h"

namespace {

// Indexed by the Cleaner value: parse turns a name's position into Cleaner(index), and CleanerName
// reads it back, so the order must follow the enum.
const QStringList kNames = {"junk", "temp", "ie-cache", "cookies", "history"};
// Indexed by the Verb value in VerbName, so the order must follow the enum.
const char* const kVerbs[] = {"help", "version", "list", "preview", "clean"};

// Both helpers write the message, then return the failure value of their caller's return type;
// refuse's nullopt converts to any optional.
bool fail(QString* error, const QString& message) {
    *error = message;
    return false;
}

std::nullopt_t refuse(QString* error, const QString& message) {
    *error = message;
    return std::nullopt;
}

// "d:" or "d:\" as the root "D:\" the Disk Cleaner searches.
std::optional<QString> driveRoot(const QString& text) {
    // Examples: "c:" and "d:\" become "C:\" and "D:\". "cd:", "1:" and "" are refused.
    QString drive = text.toUpper();
    if (drive.endsWith(QLatin1Char('\\'))) drive.chop(1);
    if (drive.size() != 2 || drive[1] != QLatin1Char(':') || drive[0] < QLatin1Char('A') ||
        drive[0] > QLatin1Char('Z'))
        return std::nullopt;
    return drive + QLatin1Char('\\');
}

// The option at args[i]; false with *error when it is unknown or lacks its argument.
bool takeOption(CleanCommand& cmd, const QStringList& args, qsizetype& i, QString* error) {
    const QString& arg = args[i];
    auto argument = [&](QString* out) {
        // An option at the end of the list has no argument to take.
        if (i + 1 >= args.size())
            return fail(error, QStringLiteral("%1 needs an argument").arg(arg));
        *out = args[++i];
        return true;
    };
    if (arg == QLatin1String("--prefix")) {
        QString dir;
        if (!argument(&dir)) return false;
        if (dir.isEmpty()) return fail(error, Prefix::EmptyOptionMessage);
        cmd.prefixDirs.append(dir);
    } else if (arg == QLatin1String("--drive")) {
        QString drive;
        if (!argument(&drive)) return false;
        const std::optional<QString> root = driveRoot(drive);
        if (!root)
            return fail(
                error,
                QStringLiteral("--drive takes a drive letter such as c:, not \"%1\"").arg(drive));
        // A repeated drive is kept once. Repeated --prefix directories are all kept.
        if (!cmd.drives.contains(*root)) cmd.drives.append(*root);
    } else if (arg == QLatin1String("--all-machines")) {
        cmd.allMachines = true;
    } else if (arg == QLatin1String("--json")) {
        cmd.json = true;
    } else if (arg == QLatin1String("--no-subfolders")) {
        cmd.subfolders = false;
    } else {
        return fail(error, QStringLiteral("unknown option %1").arg(arg));
    }
    return true;
}

}  // namespace

QString VerbName(CleanCommand::Verb verb) {
    return QLatin1String(kVerbs[verb]);
}

QString CleanerName(Cleaner cleaner) {
    return kNames[int(cleaner)];
}

const QList<Cleaner>& AllCleaners() {
    static const QList<Cleaner> all = {Cleaner::Junk, Cleaner::Temp, Cleaner::IeCache,
                                       Cleaner::Cookies, Cleaner::History};
    return all;
}

std::optional<CleanCommand> CleanCommand::parse(const QStringList& arguments, QString* error) {
    CleanCommand cmd;
    std::optional<Verb> verb;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // --help and --version answer whatever else the line holds.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            cmd.verb = Help;
            return cmd;
        }
        if (arg == QLatin1String("--version")) {
            cmd.verb = Version;
            return cmd;
        }
        if (arg.startsWith(QLatin1Char('-'))) {
            // Errors come in order, so an invalid option before --help still fails; --help only
            // wins over what follows it.
            if (!takeOption(cmd, arguments, i, error)) return std::nullopt;
            continue;
        }
        if (!verb) {
            // Only list, preview and clean are accepted as commands; "help" and "version" as bare
            // words are refused.
            for (Verb command : {List, Preview, Clean})
                if (arg == VerbName(command)) verb = command;
            if (!verb)
                return refuse(error, QStringLiteral("unknown command \"%1\"; the commands are "
                                                    "list, preview and clean")
                                         .arg(arg));
            continue;
        }
        const qsizetype index = kNames.indexOf(arg);
        if (index < 0)
            return refuse(error, QStringLiteral("unknown cleaner \"%1\"; the cleaners are %2")
                                     .arg(arg, kNames.join(QStringLiteral(", "))));
        // A cleaner named twice is kept once, in the order first named.
        if (!cmd.cleaners.contains(Cleaner(index))) cmd.cleaners.append(Cleaner(index));
    }
    if (!verb) return refuse(error, QStringLiteral("no command given"));
    cmd.verb = *verb;
    // preview and clean must name their cleaners. For example, "clean" alone is refused, while
    // "clean temp temp --drive d:" gives Clean with [Temp] on [D:\].
    if (cmd.verb != List && cmd.cleaners.isEmpty())
        return refuse(
            error, QStringLiteral("name the cleaners to %1 (%2)")
                       .arg(cmd.verb == Clean ? QStringLiteral("run") : QStringLiteral("preview"),
                            kNames.join(QStringLiteral(", "))));
    // A bare "list" covers all five cleaners in enum order.
    if (cmd.cleaners.isEmpty()) cmd.cleaners = AllCleaners();
    // Checked after the loop, so --prefix and --all-machines clash in either order.
    if (cmd.allMachines && !cmd.prefixDirs.isEmpty())
        return refuse(error, QStringLiteral("give either --prefix or --all-machines"));
    if (cmd.drives.isEmpty()) cmd.drives.append(QStringLiteral("C:\\"));
    return cmd;
}

// The command and cleaner names in this text are the ones parse accepts from kVerbs and kNames.
QString CleanUsage() {
    return QStringLiteral(
        "Usage: veltrane-clean [OPTION]... list [CLEANER]...\n"
        "       veltrane-clean [OPTION]... preview CLEANER...\n"
        "       veltrane-clean [OPTION]... clean CLEANER...\n"
        "Lists, previews and cleans what the cleaners of Veltrane remove from a Windows 98 or "
        "ME\nmachine kept as a Wine prefix, without running Wine.\n"
        "\n"
        "Commands:\n"
        "  list       what each cleaner would remove, counted, with the bytes\n"
        "  preview    every file or cache entry the cleaners would remove, one a line,\n"
        "             with its size, then the totals; what would stay, and why\n"
        "  clean      removes them and says what went and what stayed, and why\n"
        "\n"
        "Cleaners:\n"
        "  junk       the Disk Cleaner's junk files, moved to the Trash\n"
        "  temp       the contents of the temporary folders (TEMP, TMP, WINDOWS\\TEMP), "
        "deleted\n"
        "  ie-cache   the entries of Internet Explorer's cache and their cached files\n"
        "  cookies    the cookies\n"
        "  history    the History folder's entries\n"
        "\n"
        "Options:\n"
        "  --prefix DIR      the machine; may be given several times (default: WINEPREFIX,\n"
        "                    else the tool's own machine)\n"
        "  --all-machines    ~/.wine, every folder of ~/.local/share/wineprefixes and the\n"
        "                    tool's own machine; only Windows 98 and ME machines are cleaned\n"
        "  --drive X:        the drive the junk search covers (default c:); may be repeated\n"
        "  --no-subfolders   the junk search stays in the drive's root folder\n"
        "  --json            machine-readable output\n"
        "  --help, --version\n"
        "\n"
        "Nothing is changed while Wine runs on a machine. Exit status: 0 when everything\n"
        "asked went (or would go), 1 when something stayed (or would stay), 2 when the\n"
        "command was not understood.\n");
}
