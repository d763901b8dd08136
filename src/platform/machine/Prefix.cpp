#include "platform/machine/Prefix.h"

#include "platform/machine/AppFolder.h"
#include "platform/machine/DosPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <filesystem>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Standard folders of a Windows 98 machine that hold no file in the template (git keeps no
// empty folder), relative to drive_c.
const char* const kEmptyStandardFolders[] = {
    "windows/temp",
    "windows/Temporary Internet Files",
    "windows/Cookies",
    "windows/History",
    "windows/Recent",
    "windows/NetHood",
    "windows/PrintHood",
    "windows/Application Data",
    "windows/Desktop",
    "windows/SendTo",
    "windows/ShellNew",
    "windows/FONTS",
    "windows/Start Menu/Programs/StartUp",
    "My Documents",
};

// The system's message text for a filesystem error code, used in every error message of this file.
QString reason(const std::error_code& ec) {
    return QString::fromStdString(ec.message());
}

// Passes the UTF-8 bytes that toStdString produces, which is how Linux file names are stored.
fs::path toPath(const QString& s) {
    return fs::path(s.toStdString());
}

// The prefix the user named must already be a Wine machine: creating one in a folder the user
// typed by mistake would hide the mistake.
QString checkNamedPrefix(const QString& dir, const QString& origin, QString* error) {
    // The checks run in order and only the first one that fails is reported; when all pass, *error
    // is left as it was.
    const QFileInfo info(dir);
    QString problem;
    if (!info.exists())
        problem = QStringLiteral("the folder does not exist");
    else if (!info.isDir())
        problem = QStringLiteral("it is not a folder");
    else if (!QFileInfo(QDir(dir).filePath(QStringLiteral("system.reg"))).isFile())
        problem = QStringLiteral("it holds no system.reg, so it is not a Wine prefix");
    if (problem.isEmpty()) return QDir(dir).absolutePath();
    if (error)
        *error = QStringLiteral("Cannot use the Windows machine %1 (%2): %3.")
                     .arg(QDir::toNativeSeparators(QDir(dir).absolutePath()), origin, problem);
    return {};
}

// With XDG_DATA_HOME unset and the home folder /home/u, this gives
// /home/u/.local/share/veltrane/machine.
QString defaultMachineDir() {
    return Prefix::dataHome() + QStringLiteral("/veltrane/machine");
}

// Creates the destination, then walks the template, mirroring each entry's path relative to from:
// folders are created, and files are copied over any that already exist. The first failure stops
// the copy and names the entry; a failure of the walk itself is reported after the loop.
bool copyTree(const fs::path& from, const fs::path& to, QString* error) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) {
        if (error)
            *error = QStringLiteral("cannot create %1: %2")
                         .arg(QString::fromStdString(to.string()), reason(ec));
        return false;
    }
    fs::recursive_directory_iterator it(from, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path target = to / fs::relative(it->path(), from);
        if (it->is_directory())
            fs::create_directories(target, ec);
        else
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            if (error)
                *error = QStringLiteral("cannot copy %1 to %2: %3")
                             .arg(QString::fromStdString(it->path().string()),
                                  QString::fromStdString(target.string()), reason(ec));
            return false;
        }
    }
    // Set by the iterator's constructor or by increment when the template cannot be read.
    if (ec) {
        if (error)
            *error = QStringLiteral("cannot read the template %1: %2")
                         .arg(QString::fromStdString(from.string()), reason(ec));
        return false;
    }
    return true;
}

// Adds the drive links and the empty standard folders that the template cannot carry. The c: link
// is relative, so it still points at drive_c after the building folder is renamed to its final
// name. The first failure stops the remaining steps and is reported.
bool finishMachine(const fs::path& dir, QString* error) {
    std::error_code ec;
    const fs::path devices = dir / "dosdevices";
    fs::create_directories(devices, ec);
    if (!ec) fs::create_directory_symlink("../drive_c", devices / "c:", ec);
    if (!ec) fs::create_directory_symlink("/", devices / "z:", ec);
    for (const char* folder : kEmptyStandardFolders) {
        if (ec) break;
        fs::create_directories(dir / "drive_c" / folder, ec);
    }
    if (ec && error)
        *error = QStringLiteral("cannot set up the drives of %1: %2")
                     .arg(QString::fromStdString(dir.string()), reason(ec));
    return !ec;
}

// The host folder a drive letter stands for; empty when the machine has no such drive.
QString driveRoot(const QString& prefixDir, QChar letter) {
    // Without dosdevices, only c resolves, to drive_c, and that folder is not checked for
    // existence.
    const QDir devices(prefixDir + QStringLiteral("/dosdevices"));
    if (!devices.exists()) {
        if (letter != QLatin1Char('c')) return {};
        return QDir::cleanPath(prefixDir + QStringLiteral("/drive_c"));
    }
    const QString link = devices.filePath(QString(letter) + QLatin1Char(':'));
    const QFileInfo info(link);
    if (info.isSymLink()) {
        // A link whose folder is gone is a drive that is not there now (an unmounted disk).
        const QString target = info.symLinkTarget();
        return QFileInfo(target).isDir() ? QDir::cleanPath(target) : QString();
    }
    // A plain folder named like "d:" also serves as a drive root.
    if (info.isDir()) return QDir::cleanPath(link);
    return {};
}

// Drives are listed in letter order a to z; a letter whose root is empty (missing link or target)
// is left out.
QList<std::pair<QChar, QString>> mountedDrives(const QString& prefixDir) {
    QList<std::pair<QChar, QString>> out;
    for (char c = 'a'; c <= 'z'; ++c) {
        const QString root = driveRoot(prefixDir, QLatin1Char(c));
        if (!root.isEmpty()) out.append({QLatin1Char(c), root});
    }
    return out;
}

// The entry of folder dir that a DOS name stands for: the exact name first, else the first entry
// whose name differs only in letter case, else the name as written.
QString matchComponent(const QString& dir, const QString& name) {
    const QDir folder(dir);
    // A folder that does not exist yields the name unchanged, so every later component of a path
    // is also kept as written.
    if (!folder.exists()) return name;
    // A dangling symlink counts as an exact match, even though exists() is false for it.
    if (QFileInfo(folder.filePath(name)).exists() || QFileInfo(folder.filePath(name)).isSymLink())
        return name;
    const QStringList entries = folder.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
    return name;
}

// The match must end at a component boundary, so "/mnt/cd" is not under "/mnt/c". The root "/"
// needs its own case, because root plus "/" would be "//".
bool isUnder(const QString& path, const QString& root) {
    if (root == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

}  // namespace

Prefix::Prefix(QString dir) : m_dir(std::move(dir)) {}

QString Prefix::systemHive() const {
    return QDir(m_dir).filePath(QStringLiteral("system.reg"));
}

QString Prefix::userHive() const {
    return QDir(m_dir).filePath(QStringLiteral("user.reg"));
}

// With home /home/u, the folder /home/u/.wine shows as "~/.wine". A home of "/" is never
// shortened, since every path starts with it.
QString Prefix::displayDir() const {
    const QString dir = QDir::cleanPath(QDir(m_dir).absolutePath());
    const QString home = QDir::cleanPath(QDir::homePath());
    if (home != QLatin1String("/") && dir.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + dir.mid(home.size());
    return dir == home ? QStringLiteral("~") : dir;
}

bool Prefix::madeByWine() const {
    const QDir dir(m_dir);
    return QFileInfo(dir.filePath(QStringLiteral(".update-timestamp"))).isFile() &&
           QFileInfo(dir.filePath(QStringLiteral("drive_c/windows/system32"))).isDir();
}

// Only the first eight lines are read; a hive that cannot be opened means not 64-bit.
bool Prefix::is64Bit() const {
    QFile hive(systemHive());
    if (!hive.open(QIODevice::ReadOnly)) return false;
    // The option lines follow the two header lines.
    for (int i = 0; i < 8 && !hive.atEnd(); ++i)
        if (hive.readLine().trimmed() == "#arch=win64") return true;
    return false;
}

QString Prefix::dataHome() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value counts as unset, in the same way as an empty one.
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data);
}

QString Prefix::defaultDir() {
    return defaultMachineDir();
}

QString Prefix::check(const QString& dir, const QString& origin, QString* error) {
    return checkNamedPrefix(dir, origin, error);
}

// An empty option falls through to WINEPREFIX, and an empty WINEPREFIX counts as unset. An
// existing default machine is checked in the same way as a named one; only a missing one is
// created.
QString Prefix::locate(const QString& optionDir, QString* error) {
    if (!optionDir.isEmpty())
        return checkNamedPrefix(optionDir, QStringLiteral("given with --prefix"), error);
    const QString wine = qEnvironmentVariable("WINEPREFIX");
    if (!wine.isEmpty()) return checkNamedPrefix(wine, QStringLiteral("from WINEPREFIX"), error);

    const QString machine = defaultMachineDir();
    if (QFileInfo(machine).exists())
        return checkNamedPrefix(machine, QStringLiteral("the default machine"), error);
    if (!createDefaultMachine(machine, error)) return {};
    return machine;
}

bool Prefix::createDefaultMachine(const QString& dir, QString* error) {
    const QString templateDir = ApplicationFolder() + QStringLiteral("/machine");
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Cannot create the default Windows machine in %1: %2.")
                         .arg(QDir::toNativeSeparators(dir), why);
        return false;
    };
    // The template must hold system.reg, which is the same test checkNamedPrefix later applies to
    // the result.
    if (!QFileInfo(templateDir + QStringLiteral("/system.reg")).isFile())
        return fail(QStringLiteral("the machine template %1 is missing").arg(templateDir));
    // An existing empty folder is accepted and is replaced by the rename below.
    if (QFileInfo(dir).exists() &&
        !QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return fail(QStringLiteral("the folder is not empty"));

    // Built beside its final place and renamed into it, so that an interrupted start never
    // leaves a half-made machine that a later start would take for a whole one.
    const fs::path target = toPath(QDir::cleanPath(QDir(dir).absolutePath()));
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail(reason(ec));
    // For the target .../veltrane/machine, the build goes to .../veltrane/machine.creating.
    const fs::path building = target.parent_path() / (target.filename().string() + ".creating");
    // Clears what an interrupted earlier build left, so copyTree starts from nothing.
    fs::remove_all(building, ec);
    QString why;
    if (!copyTree(toPath(templateDir), building, &why) || !finishMachine(building, &why)) {
        fs::remove_all(building, ec);
        return fail(why);
    }
    // At this point the target is absent or an empty folder, which fs::remove deletes so that the
    // rename can take its name.
    if (fs::exists(target)) fs::remove(target, ec);
    if (!ec) fs::rename(building, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(building, ignored);
        return fail(reason(ec));
    }
    return true;
}

// The drive root comes first; each component is then matched inside the path built so far, so
// letter case is resolved level by level. Example: with z: linked to "/", "Z:\ETC\hosts" gives
// "/etc/hosts" when those entries exist.
QString Prefix::toHost(const QString& dosPath) const {
    const std::optional<DosPath> path = SplitDosPath(dosPath);
    if (!path) return {};
    QString host = driveRoot(m_dir, path->letter);
    if (host.isEmpty()) return {};
    for (const QString& part : path->parts) {
        const QString name = matchComponent(host, part);
        // Keeps a root of "/" from producing "//".
        host = host == QLatin1String("/") ? host + name : host + QLatin1Char('/') + name;
    }
    return host;
}

// Each drive is tried twice: lexically, on the absolute path, and through symlinks, on the
// canonical path, which is empty for a path that does not exist. The drive with the longest
// matching root wins, so with c: at /p/drive_c and z: at "/", /p/drive_c/windows becomes
// "C:\windows" and not a Z: path.
QString Prefix::toDos(const QString& hostPath) const {
    const QString path = QDir::cleanPath(QFileInfo(hostPath).absoluteFilePath());
    const QString canonical = QFileInfo(hostPath).canonicalFilePath();
    QChar bestLetter;
    QString bestRest;
    qsizetype bestLength = -1;
    for (const auto& [letter, root] : mountedDrives(m_dir)) {
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        QString rest;
        qsizetype length = -1;
        if (isUnder(path, root)) {
            length = root.size();
            rest = path.mid(root.size());
        } else if (!canonical.isEmpty() && !canonicalRoot.isEmpty() &&
                   isUnder(canonical, canonicalRoot)) {
            length = canonicalRoot.size();
            rest = canonical.mid(canonicalRoot.size());
        }
        // Strictly longer only, so on a tie the earlier letter is kept.
        if (length > bestLength) {
            bestLength = length;
            bestLetter = letter;
            bestRest = rest;
        }
    }
    if (bestLength < 0) return {};
    while (bestRest.startsWith(QLatin1Char('/'))) bestRest.remove(0, 1);
    bestRest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // A path equal to the drive root gives "C:\".
    return bestLetter.toUpper() + QStringLiteral(":\\") + bestRest;
}

QList<DosDrive> Prefix::drives() const {
    QList<DosDrive> out;
    const QDir devices(m_dir + QStringLiteral("/dosdevices"));
    for (char c = 'a'; c <= 'z'; ++c) {
        const QChar letter = QLatin1Char(c);
        const QFileInfo entry(devices.filePath(QString(letter) + QLatin1Char(':')));
        // A listed drive is kept even when its target is missing; its root is then empty and no
        // label is read.
        const bool listed = devices.exists() ? entry.isSymLink() || entry.isDir() : c == 'c';
        if (!listed) continue;
        DosDrive drive{letter, driveRoot(m_dir, letter), {}};
        if (!drive.root.isEmpty()) {
            QFile label(drive.root + QStringLiteral("/.windows-label"));
            // Only the first line of the label file is used, with surrounding blanks trimmed.
            if (label.open(QIODevice::ReadOnly))
                drive.label = QString::fromUtf8(label.readLine(256)).trimmed();
        }
        out.append(drive);
    }
    return out;
}
