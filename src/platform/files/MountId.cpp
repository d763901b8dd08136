/*
 * Gets the mount ID of an entry from statx. When the kernel leaves STATX_MNT_ID out of its answer,
 * it opens the entry as an O_PATH descriptor and reads the "mnt_id:" line of that descriptor's
 * /proc fdinfo instead.
 */
#include "platform/files/MountId.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Kernels before 5.8 give no mount ID through statx; /proc still shows it for an open file.
std::optional<std::uint64_t> mountIdFromFdInfo(int fd) {
    QFile info(QStringLiteral("/proc/self/fdinfo/%1").arg(fd));
    if (!info.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : info.readAll().split('\n')) {
        if (!line.startsWith("mnt_id:")) continue;
        bool ok = false;
        // Skips the seven characters of "mnt_id:"; a value that does not parse lets the search go
        // on to later lines.
        const std::uint64_t id = line.mid(7).trimmed().toULongLong(&ok);
        if (ok) return id;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> MountIdAt(int dirfd, const char* name) {
    // AT_EMPTY_PATH is set only for an empty name, so that statx looks at dirfd itself;
    // AT_NO_AUTOMOUNT keeps the lookup from mounting anything.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    struct statx stx {};
    if (::statx(dirfd, name, flags, STATX_MNT_ID, &stx) != 0) return std::nullopt;
    if (stx.stx_mask & STATX_MNT_ID) return stx.stx_mnt_id;
    const int fd = *name ? ::openat(dirfd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC) : dirfd;
    if (fd < 0) return std::nullopt;
    const std::optional<std::uint64_t> id = mountIdFromFdInfo(fd);
    // A descriptor that came in as dirfd belongs to the caller and stays open.
    if (fd != dirfd) ::close(fd);
    return id;
}
