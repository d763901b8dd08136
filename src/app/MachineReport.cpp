/*
 * Writes the tool's messages about a machine to standard error, each line prefixed with the
 * program's name. PrintMachine gives a one-line summary of the prefix and its Windows version.
 * RefusalGuidance builds the paragraphs shown when a machine is refused, with shell commands ready
 * to copy, and PrintRefusal prints them through the same Print. Both choose among three wordings:
 * a version number with a name, a number alone, or no number.
 */
#include "app/MachineReport.h"

#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

namespace MachineReport {

namespace {

const QString kProgram = QStringLiteral("veltrane");
// Where the guidance suggests a Windows 98 machine of the user's own.
const QString kOwnMachine = QStringLiteral("~/.wine-win98");

// Empty strings in lines mark paragraph breaks and come out as the bare "name:" with no trailing
// space.
void Print(const QStringList& lines) {
    // A blank line between paragraphs keeps the program's name, so that every line says whose
    // it is.
    for (const QString& line : lines)
        std::fputs((kProgram + QLatin1Char(':') + (line.isEmpty() ? QString() : u' ' + line) +
                    QLatin1Char('\n'))
                       .toLocal8Bit(),
                   stderr);
    // Flushed at once so the lines are out before whatever the process does next.
    std::fflush(stderr);
}

// The machine's folder as a word the shell takes back unchanged, for commands to copy.
QString ShellWord(const Prefix& prefix) {
    // Accepts an optional leading ~ followed by characters the shell takes literally. If the
    // displayed form fails, the absolute path is quoted instead, since a ~ inside quotes would not
    // expand. Example: "/home/a b" becomes '/home/a b', and a ' inside becomes '\''.
    static const QRegularExpression plain(QStringLiteral("^~?[A-Za-z0-9_./+,:@%=-]+$"));
    const QString shown = prefix.displayDir();
    if (plain.match(shown).hasMatch()) return shown;
    QString path = QDir::cleanPath(QDir(prefix.dir()).absolutePath());
    path.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

}  // namespace

void PrintMachine(const Prefix& prefix, const WindowsVersion& version) {
    // Example: a number with name "Windows XP" and found "5.1" gives "Windows XP, 5.1". A number
    // without a name gives "Windows 5.1".
    QString found;
    if (version.number && !version.name.isEmpty())
        found = version.name + QStringLiteral(", ") + version.found;
    else if (version.number)
        found = QStringLiteral("Windows ") + version.found;
    else
        found = QStringLiteral("no Windows version found");
    // Prints one line, such as "Windows machine ~/.wine (Windows XP, 5.1)".
    Print({QStringLiteral("Windows machine %1 (%2)").arg(prefix.displayDir(), found)});
}

QStringList RefusalGuidance(const Prefix& prefix, const WindowsVersion& version) {
    QString what;
    if (version.number && !version.name.isEmpty())
        what = QStringLiteral("is a %1 (%2) machine").arg(version.name, version.found);
    else if (version.number)
        what = QStringLiteral("is a Windows %1 machine").arg(version.found);
    else
        what = QStringLiteral("holds no Windows version that can be read");
    // The displayed form goes into the prose, and the shell-safe form goes into commands.
    const QString shown = prefix.displayDir();
    const QString dir = ShellWord(prefix);
    QStringList lines{
        QStringLiteral("%1 %2; Veltrane runs only on Windows 98, 98 SE and ME.").arg(shown, what),
        QString(),
        QStringLiteral("The better way is a Windows 98 machine of its own. Started without "
                       "--prefix and WINEPREFIX, veltrane opens its own Windows 98 machine."),
        // Wine writes a machine's registry files only when its server ends, a few seconds after
        // the last command.
        QStringLiteral("Or make one with Wine, and start Veltrane on it once Wine has ended a few "
                       "seconds later:"),
        QStringLiteral("  WINEPREFIX=%1 wineboot --init").arg(kOwnMachine),
        QStringLiteral("  WINEPREFIX=%1 wine reg add \"HKCU\\Software\\Wine\" /v Version /d "
                       "win98 /f")
            .arg(kOwnMachine),
        QStringLiteral("  veltrane --prefix %1").arg(kOwnMachine), QString(),
        QStringLiteral("To make %1 itself Windows 98, set Wine's version setting of the machine. "
                       "Then every program of that machine sees Windows 98, not only Veltrane "
                       "(WINEPREFIX=%2 wine cmd /c ver shows it):")
            .arg(shown, dir),
        QStringLiteral(
            "  veltrane-reg --prefix %1 add \"HKCU\\Software\\Wine\" /v Version /d win98 /f")
            .arg(dir)};
    // winecfg offers the versions of 16- and 32-bit Windows only on a 32-bit prefix.
    if (!prefix.is64Bit())
        lines << QStringLiteral(
                     "(on this 32-bit machine, Windows 98 as the Windows Version in "
                     "winecfg does the same: WINEPREFIX=%1 winecfg)")
                     .arg(dir);
    // Appended after the optional winecfg hint, so the undo command always closes the guidance.
    lines << QStringLiteral("To undo it, give the machine back the version Wine chose:")
          << QStringLiteral(
                 "  veltrane-reg --prefix %1 delete \"HKCU\\Software\\Wine\" /v "
                 "Version /f")
                 .arg(dir);
    return lines;
}

void PrintRefusal(const Prefix& prefix, const WindowsVersion& version) {
    Print(RefusalGuidance(prefix, version));
}

}  // namespace MachineReport
