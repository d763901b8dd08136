// GIO's headers name struct members "signals"; they come before any Qt header.
#include <gio/gio.h>
#include <gio/gunixmounts.h>

#include "platform/files/TrashListing.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// One trash folder to list, with the top of its file system, against which relative paths in its
// records are resolved.
struct TrashFolder {
    QString folder;
    QString topDir;  // empty for the home trash, whose records hold absolute paths
};

QString fromGlib(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// A shared .Trash at the top of a file system counts only when it is a real folder with the
// sticky bit, so that no other user can plant items in it.
bool usableSharedTrash(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           (st.st_mode & S_ISVTX);
}

QList<TrashFolder> trashFolders() {
    // The home trash always comes first, with an empty top, so the paths in its records are taken
    // as they stand.
    QList<TrashFolder> out{{TrashListing::HomeTrash(), {}}};
    const QString uid = QString::number(getuid());
    GList* mounts = g_unix_mounts_get(nullptr);
    for (GList* m = mounts; m; m = m->next) {
        auto* entry = static_cast<GUnixMountEntry*>(m->data);
        // Mounts that GIO counts as internal to the system are skipped.
        if (g_unix_mount_is_system_internal(entry)) continue;
        const QString top = fromGlib(g_unix_mount_get_mount_path(entry));
        if (top.isEmpty()) continue;
        const QString shared = top + QStringLiteral("/.Trash");
        // The shared .Trash is used only through the subfolder named by this user's numeric id,
        // and only when that subfolder is a folder.
        if (usableSharedTrash(shared) && QFileInfo(shared + QLatin1Char('/') + uid).isDir())
            out.append({shared + QLatin1Char('/') + uid, top});
        const QString own = top + QStringLiteral("/.Trash-") + uid;
        // The per-user .Trash-<uid> counts when it is a folder and no symbolic link; one mount can
        // give both kinds of trash.
        if (QFileInfo(own).isDir() && !QFileInfo(own).isSymLink()) out.append({own, top});
    }
    // Frees every mount entry and then the list itself.
    g_list_free_full(mounts, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));
    return out;
}

// The record's "Path" (percent-encoded, absolute or relative to the top of the file system) and
// "DeletionDate" (local time, no zone).
bool readRecord(const QString& infoFile, QString* path, QDateTime* deleted) {
    GKeyFile* record = g_key_file_new();
    GError* error = nullptr;
    const QByteArray file = QFile::encodeName(infoFile);
    // ok ends up meaning only that the record loaded with a nonempty Path. A missing or unparsable
    // DeletionDate leaves *deleted invalid but still keeps the item.
    bool ok = g_key_file_load_from_file(record, file.constData(), G_KEY_FILE_NONE, &error);
    if (ok) {
        char* escaped = g_key_file_get_string(record, "Trash Info", "Path", nullptr);
        // Percent escapes are undone, so "My%20File.txt" becomes "My File.txt"; a missing Path key
        // gives an empty path and a false result.
        char* plain = escaped ? g_uri_unescape_string(escaped, nullptr) : nullptr;
        *path = fromGlib(plain);
        ok = !path->isEmpty();
        g_free(plain);
        g_free(escaped);
        char* date = g_key_file_get_string(record, "Trash Info", "DeletionDate", nullptr);
        *deleted = QDateTime::fromString(fromGlib(date), Qt::ISODate);
        g_free(date);
    }
    g_clear_error(&error);
    g_key_file_free(record);
    return ok;
}

}  // namespace

namespace TrashListing {

QString HomeTrash() {
    // cleanPath removes doubled or trailing separators from the data folder's path.
    return QDir::cleanPath(fromGlib(g_get_user_data_dir()) + QStringLiteral("/Trash"));
}

QList<TrashedItem> ItemsOf(const QString& trashFolder, const QString& topDir) {
    QList<TrashedItem> items;
    const QDir files(trashFolder + QStringLiteral("/files"));
    const QString info = trashFolder + QStringLiteral("/info/");
    // Hidden and system entries are included so that dot files in the trash are listed; the list
    // comes back sorted by stored name.
    const QStringList names = files.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& stored : names) {
        TrashedItem item;
        // The record of each stored name is info/<name>.trashinfo; an entry whose record is
        // missing or unreadable is skipped.
        if (!readRecord(info + stored + QStringLiteral(".trashinfo"), &item.originalPath,
                        &item.deleted))
            continue;
        // A relative path is joined to the top of its file system: "docs/a.txt" with top /mnt/usb
        // gives /mnt/usb/docs/a.txt.
        if (QDir::isRelativePath(item.originalPath) && !topDir.isEmpty())
            item.originalPath = QDir(topDir).filePath(item.originalPath);
        item.originalPath = QDir::cleanPath(item.originalPath);
        item.name = QFileInfo(item.originalPath).fileName();
        // A path with no last name, such as "/", falls back to the name stored in files/.
        if (item.name.isEmpty()) item.name = stored;
        item.hostPath = files.filePath(stored);
        const QFileInfo entry(item.hostPath);
        // A symbolic link to a folder counts as no folder.
        item.isFolder = entry.isDir() && !entry.isSymLink();
        items.append(item);
    }
    // Sorted by original name, ignoring case; the stable sort keeps the stored-name order among
    // equal names.
    std::stable_sort(items.begin(), items.end(), [](const TrashedItem& a, const TrashedItem& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return items;
}

QList<TrashedItem> AllItems() {
    QList<TrashedItem> items;
    // Each folder's list is sorted on its own; the joined list is not sorted again.
    for (const TrashFolder& trash : trashFolders()) items += ItemsOf(trash.folder, trash.topDir);
    return items;
}

}  // namespace TrashListing
