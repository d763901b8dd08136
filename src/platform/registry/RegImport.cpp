#include "platform/registry/RegImport.h"

#include "platform/registry/HiveFiles.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/WineHive.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>

#include <sys/stat.h>

namespace {

bool fail(QString* error, const QString& message) {
    if (error) *error = message;
    return false;
}

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("a special file");
}

}  // namespace

bool ImportRegFile(HiveFiles& hives, const QString& filePath, QString* error) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error,
                    QStringLiteral("Could not read %1: %2").arg(filePath, file.errorString()));
    // Each step is applied as it is read, to the hives in memory only; a bad line, or a hive that
    // does not load, drops what was applied before anything reached the disk. A site list of a
    // hundred thousand keys is thus never held as a list of steps as well.
    const std::array<HiveId, 2> ids = {HiveId::LocalMachine, HiveId::CurrentUser};
    std::array<WineHive*, 2> live = {nullptr, nullptr};  // the hives loaded, at their first step
    const auto dropChanges = [&] {
        for (int i = 0; i < 2; ++i)
            if (live[i]) hives.discardChanges(ids[i]);
    };
    QString hiveError;
    const auto step = [&](const RegOperation& op) {
        const int i = op.key.hive == HiveId::LocalMachine ? 0 : 1;
        if (!live[i]) {
            live[i] = hives.hive(ids[i], &hiveError);
            if (!live[i]) return false;
        }
        RegFile::apply(op, live[i]);
        return true;
    };
    if (!RegFile::read(file.readAll(), filePath, step, error)) {
        if (!hiveError.isEmpty() && error) *error = hiveError;
        dropChanges();
        return false;
    }
    const QString prefixDir = QFileInfo(hives.path(HiveId::LocalMachine)).absolutePath();
    if (WineServerRunning(prefixDir)) {
        dropChanges();
        return fail(error, QStringLiteral("Could not import %1: Wine is running on %2: close its "
                                          "programs (or run `wineserver -k`) and try again")
                               .arg(filePath, prefixDir));
    }
    QList<HiveId> changed;
    for (int i = 0; i < 2; ++i)
        if (live[i]) changed.append(ids[i]);
    if (hives.saveAll(changed, error)) return true;
    // What could not be saved must not linger in memory as if it were the machine's.
    for (HiveId id : ids) hives.discardChanges(id);
    return false;
}

bool ExportRegFile(HiveFiles& hives, const RegKeyPath& key, const QString& filePath,
                   RegFile::Format format, QString* error) {
    const WineHive* hive = hives.hive(key.hive, error);
    if (!hive) return false;
    if (!key.path.isEmpty() && !hive->hasKey(key.path))
        return fail(error, QStringLiteral("the key %1 does not exist").arg(key.text()));
    // Replacing a device, a pipe or a folder with a file of ours would break the machine.
    struct stat st;
    if (::stat(QFile::encodeName(filePath).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return fail(error, QStringLiteral("Could not write %1: it is %2, not a regular file")
                               .arg(filePath, kindOf(st.st_mode)));
    QString why;
    const std::optional<QByteArray> text = RegFile::exportTree(*hive, key, format, &why);
    if (!text) return fail(error, QStringLiteral("Could not write %1: %2").arg(filePath, why));
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(*text) < 0 || !file.commit())
        return fail(error,
                    QStringLiteral("Could not write %1: %2").arg(filePath, file.errorString()));
    return true;
}
