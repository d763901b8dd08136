#include "maintenance/TempFolderCleaner.h"

#include "platform/files/FolderDelete.h"
#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "stores/AppContext.h"

#include <QDir>
#include <QFileInfo>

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

bool IsInside(const QString& path, const QString& folder) {
    return path.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}

}  // namespace

const QString TempFolderCleaner::Cleaned =
    QStringLiteral("Windows Temporary Folders have been cleaned.");

TempFolderCleaner::TempFolderCleaner(AppContext& ctx, std::function<void()> visited)
    : m_ctx(ctx), m_visited(std::move(visited)) {}

QStringList TempFolderCleaner::Clean() {
    const struct {
        const char* variable;
        const char* suffix;
    } folders[] = {{"TEMP", "\\"}, {"TMP", "\\"}, {"windir", "\\Temp"}};
    QStringList notes;
    for (const auto& f : folders) {
        const QString variable = QLatin1String(f.variable);
        const QString value = m_ctx.environment.value(variable);
        const QString note =
            CleanOne(variable, value.isEmpty() ? QString() : value + QLatin1String(f.suffix));
        if (!note.isEmpty()) notes.append(note);
    }
    return notes;
}

QString TempFolderCleaner::Message(const QStringList& notes) {
    if (notes.isEmpty()) return Cleaned;
    return Cleaned + QStringLiteral("\r\n\r\n") + notes.join(QStringLiteral("\r\n"));
}

// Cleans one folder when it is safe to; otherwise, or when the folder cannot be made again,
// says why.
QString TempFolderCleaner::CleanOne(const QString& variable, const QString& folder) {
    // Without the variable the folder would be "\", the root of the current drive.
    if (folder.isEmpty())
        return QStringLiteral("%1 is not set, so no folder was cleaned for it.").arg(variable);
    const auto skipped = [&](const QString& why) {
        return QStringLiteral("%1 (%2) was not cleaned: %3.").arg(folder, variable, why);
    };
    const Prefix& prefix = m_ctx.prefix;
    const QString host = prefix.toHost(folder);
    if (host.isEmpty()) return skipped(QStringLiteral("it is on no drive of the Windows machine"));
    const QString target = Resolve(host);
    if (target.isEmpty()) return skipped(QStringLiteral("a link on its way leads nowhere"));
    const QString machine = Resolve(prefix.dir());
    if (machine.isEmpty() || !IsInside(target, machine))
        return skipped(QStringLiteral("it is outside the Windows machine's folder %1")
                           .arg(QDir::toNativeSeparators(machine)));
    for (const DosDrive& drive : prefix.drives()) {
        if (!drive.root.isEmpty() && Resolve(drive.root) == target)
            return skipped(
                QStringLiteral("it is the root folder of drive %1:").arg(drive.letter.toUpper()));
    }
    const QString windir = m_ctx.environment.value(QStringLiteral("windir"));
    const QString windows = windir.isEmpty() ? QString() : Resolve(prefix.toHost(windir));
    if (!windows.isEmpty() && windows == target)
        return skipped(QStringLiteral("it is the Windows folder"));
    if (!windows.isEmpty() && IsInside(windows, target))
        return skipped(QStringLiteral("it holds the Windows folder"));
    const QFileInfo info(target);
    if (info.exists() && !info.isDir()) return skipped(QStringLiteral("it is not a folder"));

    FolderDelete(target, true, m_visited);
    if (!QDir().mkpath(target) || !QFileInfo(target).isDir())
        return QStringLiteral("%1 (%2) could not be made again.").arg(folder, variable);
    return {};
}
