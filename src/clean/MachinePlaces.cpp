/*
 * Decides which folders a veltrane-clean command works on, and why a folder is passed over.
 * MachinePlaces takes folders from --all-machines, else from --prefix, else from Prefix::locate,
 * then drops repeats. NoMachine and WrongWindows are the two checks CleanTool applies, in that
 * order, to each place before cleaning it.
 */
#include "clean/MachinePlaces.h"

#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Where winetricks and its users keep their prefixes.
QString WinePrefixesDir() {
    return Prefix::dataHome() + QStringLiteral("/wineprefixes");
}

// The order is ~/.wine, then every folder under the prefixes directory by name (hidden ones
// included), then Veltrane's default folder. None is checked to be a prefix here. Each is marked
// not named, so one that fails a later check is only skipped.
QList<MachinePlace> FoundMachines() {
    QList<MachinePlace> places;
    const QString wine = QDir::homePath() + QStringLiteral("/.wine");
    if (QFileInfo::exists(wine)) places.append({wine, QStringLiteral("found as ~/.wine"), false});
    const QString prefixes = WinePrefixesDir();
    const QString from = QStringLiteral("found in %1").arg(Prefix(prefixes).displayDir());
    for (const QString& name :
         QDir(prefixes).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        places.append({prefixes + QLatin1Char('/') + name, from, false});
    const QString own = Prefix::defaultDir();
    if (QFileInfo::exists(own))
        places.append({own, QStringLiteral("Veltrane's own machine"), false});
    return places;
}

}  // namespace

QList<MachinePlace> MachinePlaces(const CleanCommand& cmd, QString* error) {
    QList<MachinePlace> places;
    // --all-machines wins over --prefix when both are given.
    if (cmd.allMachines) {
        places = FoundMachines();
        if (places.isEmpty())
            *error = QStringLiteral(
                         "no Wine machine was found in ~/.wine, in %1 or as Veltrane's "
                         "own machine (%2)")
                         .arg(Prefix(WinePrefixesDir()).displayDir(),
                              Prefix(Prefix::defaultDir()).displayDir());
    } else if (!cmd.prefixDirs.isEmpty()) {
        for (const QString& dir : cmd.prefixDirs)
            places.append({dir, QStringLiteral("given with --prefix"), true});
    } else {
        // Prefix::locate picks the machine the window would open; when it gives nothing, the empty
        // list goes back with whatever *error it set.
        const QString dir = Prefix::locate({}, error);
        if (dir.isEmpty()) return {};
        places.append({dir, QStringLiteral("the machine Veltrane opens"), true});
    }
    // A machine named twice, or by two of its names, is cleaned once.
    QList<MachinePlace> unique;
    QStringList seen;
    for (MachinePlace& place : places) {
        // canonicalFilePath resolves symlinks but is empty for a folder that does not exist, so
        // such a folder is compared by its absolute path instead. The first occurrence wins and
        // keeps its origin. The stored dir is made absolute but not canonical, so the path is
        // reported much as it was named.
        const QString canonical = QFileInfo(place.dir).canonicalFilePath();
        const QString same = canonical.isEmpty() ? QDir(place.dir).absolutePath() : canonical;
        if (seen.contains(same)) continue;
        seen.append(same);
        place.dir = QDir(place.dir).absolutePath();
        unique.append(place);
    }
    return unique;
}

QString NoMachine(const MachinePlace& place) {
    QString error;
    // An empty result from Prefix::check means the folder failed, and its error says why.
    return Prefix::check(place.dir, place.origin, &error).isEmpty() ? error : QString();
}

QString WrongWindows(const MachineEnvironment& environment, QString* windows) {
    // *windows prefers the version's name, then the raw text found, then a fixed phrase, and it is
    // set even when the version is supported.
    const WindowsVersion version = environment.windowsVersionFound();
    *windows = !version.name.isEmpty()    ? version.name
               : !version.found.isEmpty() ? version.found
                                          : QStringLiteral("an unknown version of Windows");
    if (version.supported()) return {};
    return QStringLiteral(
               "it runs %1, and Veltrane is designed only for Windows 98, Windows 98 SE, and "
               "Windows ME")
        .arg(*windows);
}
