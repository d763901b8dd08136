/*
 * Parses a veltrane-reg command line in two stages: first the leading --prefix, help and version
 * options, then a command word followed by its KEY or FILE arguments and reg.exe-style switches in
 * any order. kVerbs gives each command its number of positionals and its allowed switches.
 * isSwitch recognises only the letters in kSwitches, so any other word beginning with / or - is an
 * argument. takeSwitch stores each switch, taking the next word for /v, /t and /d. Checks that
 * need the whole line, the positional count and /t or /d without a value name, run after the
 * switch loop.
 */
#include "cli/RegCommand.h"

#include "platform/machine/Prefix.h"

namespace {

struct VerbSpec {
    const char* name;
    RegCommand::Verb verb;
    int positionals;  // KEY and FILE arguments
    const char* switches;
};

// Which switches each command takes (the letters after '/', space-separated).
const VerbSpec kVerbs[] = {
    {"query", RegCommand::Query, 1, "v ve s"},      {"add", RegCommand::Add, 1, "v ve t d f"},
    {"delete", RegCommand::Delete, 1, "v ve va f"}, {"import", RegCommand::Import, 1, ""},
    {"export", RegCommand::Export, 2, "y a"},
};

// This is every command's switches combined. A letter outside it is never a switch, while a letter
// inside it that the command does not allow is an error.
const QStringList kSwitches = {"v", "ve", "va", "s", "t", "d", "f", "y", "a"};

// "/v" or "-V"; anything else, such as the file "/tmp/x.reg", is an argument.
bool isSwitch(const QString& arg) {
    // Case is ignored after the sign, so /V, -ve and /VA are switches, while a lone "/" or "-" is
    // an argument.
    return (arg.startsWith(QLatin1Char('/')) || arg.startsWith(QLatin1Char('-'))) &&
           kSwitches.contains(arg.mid(1).toLower());
}

bool fail(QString* error, const QString& message) {
    *error = message;
    return false;
}

bool takeSwitch(RegCommand& cmd, const QString& name, const QStringList& args, qsizetype& i,
                QString* error) {
    // The next word is taken whatever it looks like, even one beginning with /, and i is moved
    // past it.
    auto argument = [&](QString* out) {
        if (i + 1 >= args.size())
            return fail(error, QStringLiteral("/%1 needs an argument").arg(name));
        *out = args[++i];
        return true;
    };
    if (name == QLatin1String("v") || name == QLatin1String("ve")) {
        // An engaged valueName means /v NAME, or /ve when it holds an empty string. The seen list
        // already refuses repeats, so this check catches /v mixed with /ve or /va.
        if (cmd.valueName || cmd.allValues)
            return fail(error, QStringLiteral("give only one of /v, /ve and /va"));
        QString value;
        if (name == QLatin1String("v") && !argument(&value)) return false;
        cmd.valueName = value;
        // /v with an empty name is refused, so the empty name, meaning the default value, comes
        // only from /ve.
        if (name == QLatin1String("v") && value.isEmpty())
            return fail(error,
                        QStringLiteral("/v needs a value name; use /ve for the default value"));
        return true;
    }
    if (name == QLatin1String("va")) {
        if (cmd.valueName || cmd.allValues)
            return fail(error, QStringLiteral("give only one of /v, /ve and /va"));
        cmd.allValues = true;
        return true;
    }
    if (name == QLatin1String("t")) {
        if (!argument(&cmd.type)) return false;
        // The type is upper-cased so /t reg_dword matches REG_DWORD; whether the type is known is
        // not checked here.
        cmd.type = cmd.type.toUpper();
        return true;
    }
    if (name == QLatin1String("d")) {
        QString value;
        if (!argument(&value)) return false;
        // data becomes engaged even for /d "", which therefore differs from giving no /d.
        cmd.data = value;
        return true;
    }
    // These are the switches that take no argument. Only allowed names reach this point.
    if (name == QLatin1String("s")) cmd.recurse = true;
    if (name == QLatin1String("f")) cmd.force = true;
    if (name == QLatin1String("y")) cmd.overwrite = true;
    if (name == QLatin1String("a")) cmd.regedit4 = true;
    return true;
}

std::nullopt_t emptyPrefix(QString* error) {
    *error = Prefix::EmptyOptionMessage;
    return std::nullopt;
}

}  // namespace

std::optional<RegCommand> RegCommand::parse(const QStringList& arguments, QString* error) {
    RegCommand cmd;
    const QStringList& args = arguments;
    qsizetype i = 0;
    // Options are read only before the command word. The first other word ends this loop and is
    // taken as the command, so an unknown single-dash word such as -x is reported as an unknown
    // command.
    for (; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--prefix")) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("--prefix needs a folder");
                return std::nullopt;
            }
            // A later --prefix replaces an earlier one.
            cmd.prefixDir = args[++i];
            if (cmd.prefixDir.isEmpty()) return emptyPrefix(error);
        } else if (arg.startsWith(QLatin1String("--prefix="))) {
            // 9 is the length of "--prefix=".
            cmd.prefixDir = arg.mid(9);
            if (cmd.prefixDir.isEmpty()) return emptyPrefix(error);
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h") ||
                   arg == QLatin1String("/?")) {
            // Help and version return at once, ignoring every argument after them.
            cmd.verb = Help;
            return cmd;
        } else if (arg == QLatin1String("--version") || arg == QLatin1String("-v")) {
            cmd.verb = Version;
            return cmd;
        } else if (arg.startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("unknown option \"%1\"").arg(arg);
            return std::nullopt;
        } else {
            break;
        }
    }
    if (i >= args.size()) {
        *error = QStringLiteral("no command given");
        return std::nullopt;
    }
    const VerbSpec* spec = nullptr;
    for (const VerbSpec& v : kVerbs)
        if (args[i].compare(QLatin1String(v.name), Qt::CaseInsensitive) == 0) spec = &v;
    if (!spec) {
        *error = QStringLiteral("unknown command \"%1\"").arg(args[i]);
        return std::nullopt;
    }
    cmd.verb = spec->verb;
    // For import, the empty switch list splits into one empty name, which no switch can match.
    const QStringList allowed = QString::fromLatin1(spec->switches).split(QLatin1Char(' '));
    QStringList positionals;
    QStringList seen;
    for (++i; i < args.size(); ++i) {
        const QString& arg = args[i];
        // /? anywhere after the command gives help, but only if no earlier switch has already
        // failed.
        if (arg == QLatin1String("/?")) {
            cmd.verb = Help;
            return cmd;
        }
        if (!isSwitch(arg)) {
            positionals.append(arg);
            continue;
        }
        const QString name = arg.mid(1).toLower();
        if (!allowed.contains(name)) {
            *error = QStringLiteral("%1 does not take %2").arg(QLatin1String(spec->name), arg);
            return std::nullopt;
        }
        // Repeats are caught by the lower-cased name, so /V followed by -v is refused.
        if (seen.contains(name)) {
            *error = QStringLiteral("%1 is given twice").arg(arg);
            return std::nullopt;
        }
        seen.append(name);
        // takeSwitch may move i past the switch's argument.
        if (!takeSwitch(cmd, name, args, i, error)) return std::nullopt;
    }
    // For example, "export HKCU\Software out.reg extra" has 3 positionals and fails with "export
    // takes a KEY and a FILE".
    if (positionals.size() != spec->positionals) {
        *error = QStringLiteral("%1 takes %2")
                     .arg(QLatin1String(spec->name),
                          spec->verb == Import   ? QStringLiteral("one FILE")
                          : spec->verb == Export ? QStringLiteral("a KEY and a FILE")
                                                 : QStringLiteral("one KEY"));
        return std::nullopt;
    }
    if (spec->verb == Import) {
        cmd.file = positionals[0];
    } else {
        cmd.key = positionals[0];
        if (spec->verb == Export) cmd.file = positionals[1];
    }
    // add needs a named or default value before /t or /d can apply; /va is not allowed for add at
    // all.
    if (cmd.verb == Add && (!cmd.type.isEmpty() || cmd.data) && !cmd.valueName) {
        *error = QStringLiteral("/t and /d need /v NAME or /ve");
        return std::nullopt;
    }
    return cmd;
}

// The exit statuses listed here are the caller's to keep; parse itself only returns a command or
// an error.
QString RegUsage() {
    return QStringLiteral(
        "Usage: veltrane-reg [--prefix DIR] COMMAND\n"
        "\n"
        "  query  KEY [/v NAME | /ve] [/s]\n"
        "  add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
        "  delete KEY [/v NAME | /ve | /va] [/f]\n"
        "  import FILE\n"
        "  export KEY FILE [/y] [/a]\n"
        "\n"
        "KEY     ROOT\\path, ROOT being HKLM, HKCU or HKCR (or HKEY_LOCAL_MACHINE,\n"
        "        HKEY_CURRENT_USER, HKEY_CLASSES_ROOT)\n"
        "/v      a value by its name; /ve the default value; /va every value of the key\n"
        "/s      query the key and all its subkeys\n"
        "/t      REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ (strings separated by \\0),\n"
        "        REG_DWORD (decimal or 0x hex), REG_BINARY (hex digits), REG_NONE (text)\n"
        "/d      the data; without it, an empty text, 0 or no bytes\n"
        "/f      there is no prompt: add only replaces an existing value, and delete only\n"
        "        deletes, with /f\n"
        "/y      export only replaces an existing FILE with /y\n"
        "/a      export as REGEDIT4 (Windows-1252 text) instead of Windows Registry Editor\n"
        "        Version 5.00 (UTF-16); refused when the key holds text REGEDIT4 cannot hold\n"
        "\n"
        "--help, -h     this text\n"
        "--version, -v  the version\n"
        "\n"
        "The machine is the --prefix folder, else WINEPREFIX, else Veltrane's own default\n"
        "Windows 98 SE machine (a Wine prefix such as ~/.wine only when named).\n"
        "Exit status: 0 done, 1 failed, 2 bad syntax.\n");
}
