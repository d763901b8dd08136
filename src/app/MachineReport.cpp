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

void Print(const QStringList& lines) {
    for (const QString& line : lines)
        std::fputs((kProgram + QStringLiteral(": ") + line + QLatin1Char('\n')).toLocal8Bit(),
                   stderr);
    std::fflush(stderr);
}

// The machine's folder as a word the shell takes back unchanged, for commands to copy.
QString ShellWord(const Prefix& prefix) {
    static const QRegularExpression plain(QStringLiteral("^~?[A-Za-z0-9_./+,:@%=-]+$"));
    const QString shown = prefix.displayDir();
    if (plain.match(shown).hasMatch()) return shown;
    QString path = QDir::cleanPath(QDir(prefix.dir()).absolutePath());
    path.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

}  // namespace

void PrintMachine(const Prefix& prefix, const WindowsVersion& version) {
    QString found;
    if (version.number && !version.name.isEmpty())
        found = version.name + QStringLiteral(", ") + version.found;
    else if (version.number)
        found = QStringLiteral("Windows ") + version.found;
    else
        found = QStringLiteral("no Windows version found");
    Print({QStringLiteral("Windows machine %1 (%2)").arg(prefix.displayDir(), found)});
}

void PrintRefusal(const Prefix& prefix, const WindowsVersion& version) {
    QString what;
    if (version.number && !version.name.isEmpty())
        what = QStringLiteral("is a %1 (%2) machine").arg(version.name, version.found);
    else if (version.number)
        what = QStringLiteral("is a Windows %1 machine").arg(version.found);
    else
        what = QStringLiteral("holds no Windows version that can be read");
    const QString dir = ShellWord(prefix);
    QStringList lines{QStringLiteral("%1 %2; Veltrane runs only on Windows 98, 98 SE and ME.")
                          .arg(prefix.displayDir(), what)};
    // winecfg offers the versions of 16- and 32-bit Windows only on a 32-bit prefix.
    if (prefix.is64Bit()) {
        lines << QStringLiteral(
                     "winecfg offers Windows 98 only for 32-bit prefixes, and this one "
                     "is 64-bit;")
              << QStringLiteral("set Wine's version setting of the machine instead:");
    } else {
        lines << QStringLiteral(
                     "To make it Windows 98, choose Windows 98 as its Windows Version "
                     "in winecfg:")
              << QStringLiteral("  WINEPREFIX=%1 winecfg").arg(dir)
              << QStringLiteral("or set Wine's version setting of the machine:");
    }
    lines << QStringLiteral(
                 "  veltrane-reg --prefix %1 add \"HKCU\\Software\\Wine\" /v Version /d win98 /f")
                 .arg(dir)
          << QStringLiteral(
                 "Started without --prefix and WINEPREFIX, veltrane opens its own "
                 "Windows 98 machine.");
    Print(lines);
}

}  // namespace MachineReport
