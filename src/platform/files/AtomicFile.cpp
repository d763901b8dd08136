#include "platform/files/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Temporary files are named ".<file name>.XXXXXX" (mkostemp's six characters).
bool isTemporaryOf(const QByteArray& entry, const QByteArray& fileName) {
    const QByteArray prefix = '.' + fileName + '.';
    if (entry.size() != prefix.size() + 6 || !entry.startsWith(prefix)) return false;
    for (qsizetype i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// A new temporary file for target, locked as a live write's until its rename: the lock dies
// with the process, so an unlocked one belongs to a write that was killed.
int createTemporary(const QString& target, QByteArray* tmpPath) {
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 5; ++attempt) {
        *tmpPath = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                     QStringLiteral(".XXXXXX"));
        const int fd = ::mkostemp(tmpPath->data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat held;
        struct stat named;
        // Another write's clean-up may have taken the name between its creation and the lock.
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 &&
            ::lstat(tmpPath->constData(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Gives the new file the owner, group and permissions it is to have; 0 or an errno.
int takeOver(int fd, const QByteArray& target, const QByteArray& folder) {
    struct stat old;
    if (::stat(target.constData(), &old) == 0) {
        if (::fchmod(fd, old.st_mode & 07777) != 0) return errno;
        // Only root may hand the file to another owner; anyone else keeps it as their own.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM)
            return errno;
        // fchown drops the set-user and set-group bits; they go back as they were.
        if ((old.st_mode & 06000) && ::fchmod(fd, old.st_mode & 07777) != 0) return errno;
        return 0;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) return errno;
    struct stat dir;
    if (::geteuid() == 0 && ::stat(folder.constData(), &dir) == 0 &&
        (dir.st_uid != ::geteuid() || dir.st_gid != ::getegid()) &&
        ::fchown(fd, dir.st_uid, dir.st_gid) != 0 && errno != EPERM)
        return errno;
    return 0;
}

// Writes bytes to a new file beside target (a path without a link in its last component) and
// renames it over target.
bool replace(const QString& target, const QByteArray& bytes, QString* error) {
    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    RemoveStaleTemporaries(info.absolutePath(), info.fileName());
    const auto fail = [&](int code) {
        if (error) *error = systemError(code);
        return false;
    };
    QByteArray tmpPath;
    const int fd = createTemporary(target, &tmpPath);
    if (fd < 0) return fail(errno);
    const QByteArray targetPath = QFile::encodeName(info.absoluteFilePath());
    int code = takeOver(fd, targetPath, folder);
    if (code == 0 && (!writeAll(fd, bytes) || ::fsync(fd) != 0)) code = errno;
    if (code == 0 && ::rename(tmpPath.constData(), targetPath.constData()) != 0) code = errno;
    // Closed only now: the lock marks the file as a live write's until the rename.
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code != 0) {
        ::unlink(tmpPath.constData());
        return fail(code);
    }
    // The rename itself must reach the disk too.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool isLink(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

void RemoveStaleTemporaries(const QString& folder, const QString& fileName) {
    const QByteArray name = QFile::encodeName(fileName);
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    struct stat owner;
    const bool owned = ::fstat(dirFd, &owner) == 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (!isTemporaryOf(entryName, name)) continue;
        const int fd = ::openat(dirFd, entryName.constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat held;
        struct stat named;
        // Ours, or the folder owner's when root handed it over before it was killed.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            (held.st_uid == ::geteuid() || (owned && held.st_uid == owner.st_uid)) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entryName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(dirFd, entryName.constData(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    if (isLink(path)) {
        if (error) *error = QStringLiteral("it is a symbolic link, which was left as it is");
        return false;
    }
    return replace(path, bytes, error);
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, const QString& within,
                         QString* error) {
    if (!isLink(path)) return replace(path, bytes, error);
    const auto refuse = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) return refuse(QStringLiteral("it is a symbolic link that leads nowhere"));
    const QString folder = QFileInfo(within).canonicalFilePath();
    if (folder.isEmpty() ||
        !target.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/')))
        return refuse(
            QStringLiteral("it is a symbolic link to %1, outside the Windows machine's folder %2")
                .arg(target, QDir::toNativeSeparators(within)));
    if (!QFileInfo(target).isFile())
        return refuse(QStringLiteral("it is a symbolic link to %1, which is no file").arg(target));
    return replace(target, bytes, error);
}
