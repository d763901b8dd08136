// GIO's headers use names that Qt defines as macros: they come before any Qt header.
#include <gio/gio.h>

#include "platform/files/Trash.h"

#include <QList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kNotPlain = "the path is not a plain path from the root of the host";
const char* const kThroughLink =
    "a folder on its way is missing, no folder, or a symbolic link (the search never went "
    "through one)";
const char* const kNotIdentified = "the search could not look at this file";
const char* const kReplaced = "it is no longer the file the search found";
const char* const kFolder = "it is a folder now";

bool Fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

// A descriptor of the folder, reached from / one name at a time without following any link;
// -1 with errno set when there is none.
int OpenFolderWithoutLinks(const QList<QByteArray>& names) {
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const QByteArray& name : names) {
        if (fd < 0) break;
        const int next =
            ::openat(fd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fd = next;
        // With O_PATH a link's own descriptor could come back: only a folder goes on.
        struct stat st;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))) {
            ::close(fd);
            fd = -1;
            errno = ENOTDIR;
        }
    }
    return fd;
}

}  // namespace

bool MoveToTrash(const QByteArray& hostPath, const EntryId& expected, QString* error) {
    if (!expected.known) return Fail(error, QString::fromLatin1(kNotIdentified));
    // GIO would take a relative path from the working folder.
    if (!hostPath.startsWith('/') || hostPath.contains('\0'))
        return Fail(error, QString::fromLatin1(kNotPlain));
    QList<QByteArray> names = hostPath.mid(1).split('/');
    for (const QByteArray& name : names)
        if (name.isEmpty() || name == "." || name == "..")
            return Fail(error, QString::fromLatin1(kNotPlain));
    const QByteArray entry = names.takeLast();

    const int folder = OpenFolderWithoutLinks(names);
    if (folder < 0) return Fail(error, QString::fromLatin1(kThroughLink));
    struct stat st;
    const bool found = ::fstatat(folder, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const int lookError = errno;
    ::close(folder);
    if (!found) return Fail(error, QString::fromLocal8Bit(std::strerror(lookError)));
    if (st.st_dev != expected.device || st.st_ino != expected.inode)
        return Fail(error, QString::fromLatin1(kReplaced));
    if (S_ISDIR(st.st_mode)) return Fail(error, QString::fromLatin1(kFolder));

    GFile* file = g_file_new_for_path(hostPath.constData());
    GError* failure = nullptr;
    const bool moved = g_file_trash(file, nullptr, &failure);
    if (!moved && error)
        *error = failure ? QString::fromUtf8(failure->message)
                         : QStringLiteral("the file could not be moved to the Trash");
    if (failure) g_error_free(failure);
    g_object_unref(file);
    return moved;
}
