#include "maintenance/TempFolderCleaner.h"

#include "platform/files/FolderDelete.h"
#include "platform/machine/DosPath.h"
#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/registry/HiveFiles.h"
#include "stores/AppContext.h"
#include "ui/modDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// The host path with every symbolic link resolved, for a folder that may not exist yet; empty
// when a link on the way leads nowhere.
QString Resolve(const QString& host) {
    const QFileInfo info(host);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) return canonical;
    if (info.isSymLink()) return {};
    const QString parent = QDir::cleanPath(info.absolutePath());
    if (parent == QDir::cleanPath(info.absoluteFilePath())) return {};
    const QString base = Resolve(parent);
    if (base.isEmpty()) return {};
    return base == QLatin1String("/") ? base + info.fileName()
                                      : base + QLatin1Char('/') + info.fileName();
}

// Whether path lies strictly below folder. Whole path components are compared, so that a
// sibling "<folder>-old" is not below folder.
bool IsBelow(const QString& path, const QString& folder) {
    if (folder == QLatin1String("/")) return path.size() > 1 && path.startsWith(folder);
    return path.startsWith(folder + QLatin1Char('/'));
}

bool IsAtOrBelow(const QString& path, const QString& folder) {
    return path == folder || IsBelow(path, folder);
}

QString Join(const QString& folder, const QString& name) {
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

// The first symbolic link on the way from a drive's root folder down to host (a path below
// root); empty when there is none. What does not exist yet is no link.
QString LinkOnTheWay(const QString& root, const QString& host) {
    QString at = root;
    for (const QString& name : host.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at = Join(at, name);
        struct stat st;
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0) return {};
        if (S_ISLNK(st.st_mode)) return at;
    }
    return {};
}

}  // namespace

const QString TempFolderCleaner::Cleaned =
    QStringLiteral("Windows Temporary Folders have been cleaned.");
const QString TempFolderCleaner::NotCleaned =
    QStringLiteral("Windows Temporary Folders were not cleaned: %1.");

TempFolderCleaner::TempFolderCleaner(AppContext& ctx, std::function<void()> visited)
    : m_ctx(ctx), m_visited(std::move(visited)) {}

TempFolderCleaner::Result TempFolderCleaner::Clean(const Report& report) {
    return Run(false, report);
}

TempFolderCleaner::Result TempFolderCleaner::Preview(const Report& report) {
    return Run(true, report);
}

TempFolderCleaner::Result TempFolderCleaner::Run(bool preview, const Report& report) {
    Result result;
    if (WineServerRunning(m_ctx.prefix.dir())) {
        result.refused = WineRunningMessage(m_ctx.prefix.dir());
        return result;
    }
    const struct {
        const char* variable;
        const char* suffix;
    } folders[] = {{"TEMP", "\\"}, {"TMP", "\\"}, {"windir", "\\Temp"}};
    QStringList done;
    for (const auto& f : folders) {
        const QString variable = QLatin1String(f.variable);
        const QString value = m_ctx.environment.value(variable);
        const QString dos = value.isEmpty() ? QString() : value + QLatin1String(f.suffix);
        QString host;
        const QString note = Check(variable, dos, &host);
        if (!note.isEmpty()) {
            result.notes.append(note);
            continue;
        }
        // TEMP and TMP name one folder on most machines.
        if (done.contains(host)) continue;
        done.append(host);
        FolderDeleteOptions options;
        options.preview = preview;
        options.visited = m_visited;
        const Folder folder{variable, dos, host};
        if (report) options.report = [&](const FolderEntry& entry) { report(folder, entry); };
        FolderDelete(host, true, options);
        if (preview) continue;
        if (!QDir().mkpath(host) || !QFileInfo(host).isDir())
            result.notes.append(
                QStringLiteral("%1 (%2) could not be made again.").arg(dos, variable));
    }
    return result;
}

QString TempFolderCleaner::Message(const Result& result) {
    if (!result.refused.isEmpty()) return NotCleaned.arg(result.refused);
    if (result.notes.isEmpty()) return Cleaned;
    return Cleaned + QStringLiteral("\r\n\r\n") + result.notes.join(QStringLiteral("\r\n"));
}

int TempFolderCleaner::Icon(const Result& result) {
    return result.refused.isEmpty() ? modDialogs::vbInformation : modDialogs::vbExclamation;
}

QString TempFolderCleaner::Check(const QString& variable, const QString& folder,
                                 QString* host) const {
    // Without the variable the folder would be "\", the root of the current drive.
    if (folder.isEmpty())
        return QStringLiteral("%1 is not set, so no folder was cleaned for it.").arg(variable);
    const auto skipped = [&](const QString& why) {
        return QStringLiteral("%1 (%2) was not cleaned: %3.").arg(folder, variable, why);
    };
    const Prefix& prefix = m_ctx.prefix;
    const std::optional<DosPath> dos = SplitDosPath(folder);
    const QString hostPath = prefix.toHost(folder);
    if (!dos || hostPath.isEmpty())
        return skipped(QStringLiteral("it is on no drive of the Windows machine"));
    const QString target = Resolve(hostPath);
    if (target.isEmpty()) return skipped(QStringLiteral("a link on its way leads nowhere"));
    const QString machine = Resolve(prefix.dir());
    if (machine.isEmpty() || !IsAtOrBelow(target, machine))
        return skipped(QStringLiteral("it is outside the Windows machine's folder %1")
                           .arg(QDir::toNativeSeparators(machine)));
    QString root;
    for (const DosDrive& drive : prefix.drives()) {
        if (drive.root.isEmpty()) continue;
        if (drive.letter == dos->letter) root = drive.root;
        if (Resolve(drive.root) == target)
            return skipped(
                QStringLiteral("it is the root folder of drive %1:").arg(drive.letter.toUpper()));
    }
    // A link below the drive's root could be turned elsewhere between this check and the
    // cleaning, and may lead into the machine's own structure.
    const QString link = root.isEmpty() ? QString() : LinkOnTheWay(root, hostPath);
    if (!link.isEmpty())
        return skipped(QStringLiteral("it is reached through the symbolic link %1").arg(link));
    // Only drive C:'s folder holds what Windows programs make; the rest of the machine's folder
    // is Wine's own (the drive links, the hives).
    const QString driveC = Join(machine, QStringLiteral("drive_c"));
    struct stat st;
    if (!IsBelow(target, driveC) || ::lstat(QFile::encodeName(driveC).constData(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        return skipped(QStringLiteral("it is not inside %1, the folder of the machine's drive C:")
                           .arg(driveC));
    const QString kept = Protected(target);
    if (!kept.isEmpty()) return skipped(kept);
    const QFileInfo info(target);
    if (info.exists() && !info.isDir()) return skipped(QStringLiteral("it is not a folder"));
    *host = target;
    return {};
}

// Why target must not be cleaned as one of the folders the machine is made of, or as a folder
// holding one; empty when it is none of them.
QString TempFolderCleaner::Protected(const QString& target) const {
    const MachineEnvironment& environment = m_ctx.environment;
    const QString windir = environment.value(QStringLiteral("windir"));
    const QString profiles = QStringLiteral("the folder of the user profiles");
    QList<std::pair<QString, QString>> kept;  // DOS path, what it is
    if (!windir.isEmpty()) {
        kept.append({windir, QStringLiteral("the Windows folder")});
        for (const char* system : {"SYSTEM", "SYSTEM32", "SYSWOW64"})
            kept.append({windir + QLatin1Char('\\') + QLatin1String(system),
                         QStringLiteral("a system folder of Windows")});
        kept.append({windir + QStringLiteral("\\Profiles"), profiles});
    }
    kept.append({QStringLiteral("C:\\users"), profiles});
    for (const char* name : {"USERPROFILE", "ALLUSERSPROFILE", "PUBLIC"}) {
        const QString profile = environment.value(QLatin1String(name));
        if (profile.isEmpty()) continue;
        kept.append({profile, QStringLiteral("a user profile")});
        kept.append({profile + QStringLiteral("\\.."), profiles});
    }
    kept.append({environment.value(QStringLiteral("ProgramFiles")).isEmpty()
                     ? QStringLiteral("C:\\Program Files")
                     : environment.value(QStringLiteral("ProgramFiles")),
                 QStringLiteral("the program files folder")});
    for (const auto& [dos, what] : kept) {
        const QString host = m_ctx.prefix.toHost(dos);
        const QString folder = host.isEmpty() ? QString() : Resolve(host);
        if (folder.isEmpty()) continue;
        if (folder == target) return QStringLiteral("it is %1").arg(what);
        if (IsBelow(folder, target)) return QStringLiteral("it holds %1").arg(what);
    }
    return {};
}
