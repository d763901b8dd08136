/*
 * Reads the tool's options with QCommandLineParser before any window exists. On --help or
 * --version it writes to the given output stream and returns 0. On a parse error, a positional
 * argument or an empty --prefix it writes a message and a hint to the error stream and returns 2.
 * Otherwise it fills *out and returns nullopt, so the caller goes on.
 */
#include "app/CommandLine.h"

#include "platform/machine/AppInfo.h"
#include "platform/machine/Prefix.h"

#include <QCommandLineParser>
#include <QTextStream>

std::optional<int> ParseCommandLine(const QStringList& arguments, CommandLine* out,
                                    QTextStream& stdOut, QTextStream& stdErr) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tweaks and maintains a Windows 98, 98 SE or ME machine (a Wine prefix).\n\n"
        "The machine is the prefix DIR given with --prefix, else the one named by WINEPREFIX,\n"
        "else the tool's own Windows 98 SE machine in ~/.local/share/veltrane/machine\n"
        "(under $XDG_DATA_HOME when set), made on first start. A Wine prefix such as\n"
        "~/.wine is used only when named."));
    // The returned option objects are what isSet tests below.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption prefix(
        QStringLiteral("prefix"),
        QStringLiteral("The Wine prefix of the machine; it wins over WINEPREFIX."),
        QStringLiteral("DIR"));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("Open the machine and load the main window without showing it, then "
                       "end: 0 when the machine is accepted, 1 when it is refused. Changes "
                       "nothing in the machine and needs no display. Messages go to standard "
                       "error instead of message boxes."));
    parser.addOption(prefix);
    parser.addOption(check);

    const QString program = QStringLiteral("veltrane");
    // parse is used rather than process, because process would print and exit by itself. This way
    // the caller's streams and the status 2 are kept.
    if (!parser.parse(arguments)) {
        stdErr << program << ": " << parser.errorText() << "\n"
               << "Try '" << program << " --help' for more information.\n";
        return 2;
    }
    // Help is tested before version, so when both are given only the help is printed.
    if (parser.isSet(help)) {
        // The usage names the program by its own name: Qt names it from the running
        // application, and there is none yet ("<executable_name>").
        QString text = parser.helpText();
        const QString usage = QStringLiteral("Usage: ");
        // Example: "Usage: <executable_name> [options]\n…" becomes "Usage: veltrane [options]\n…".
        // If either part is not found, the text is printed unchanged.
        const qsizetype options = text.indexOf(QStringLiteral(" [options]"));
        if (text.startsWith(usage) && options > 0) text = usage + program + text.mid(options);
        stdOut << text;
        return 0;
    }
    if (parser.isSet(version)) {
        stdOut << program << ' ' << AppInfo::Version() << '\n';
        return 0;
    }
    // Only the first stray argument is named, even when there are several.
    if (!parser.positionalArguments().isEmpty()) {
        stdErr << program << ": unexpected argument '" << parser.positionalArguments().first()
               << "'\nTry '" << program << " --help' for more information.\n";
        return 2;
    }
    // An unset --prefix also yields an empty value, so an explicitly empty "--prefix=" is refused
    // here. Otherwise the two cases could not be told apart later.
    if (parser.isSet(prefix) && parser.value(prefix).isEmpty()) {
        stdErr << program << ": " << Prefix::EmptyOptionMessage << "\n"
               << "Try '" << program << " --help' for more information.\n";
        return 2;
    }
    out->prefixDir = parser.value(prefix);
    out->check = parser.isSet(check);
    return std::nullopt;
}
