/*
 * Creates and cleans up the temporary files a new index is written to, in a folder given by
 * descriptor. Create builds a name from the prefix and six random letters or digits, opens it
 * exclusively, takes an flock and checks that the name still leads to the locked file. RemoveStale
 * collects names of this form or the old fixed name, then unlinks only those it can lock without
 * waiting and that pass its type, owner and link checks. A live writer's lock is what makes
 * RemoveStale pass its file by.
 */
#include "platform/urlcache/IndexTemporary.h"

#include <QList>
#include <QRandomGenerator>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kPrefix[] = ".index.dat.";
constexpr int kRandomChars = 6;
// The fixed name versions before this one wrote (never exclusively).
constexpr char kOldName[] = "index.dat.tmp";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The name must be the prefix plus exactly six ASCII letters or digits: ".index.dat.aB3xY9"
// passes, ".index.dat.aB3x" fails on length.
bool ours(const QByteArray& name) {
    // sizeof counts the terminating zero, so this gives the 11 visible characters.
    const qsizetype prefix = qsizetype(sizeof kPrefix) - 1;
    if (name.size() != prefix + kRandomChars || !name.startsWith(kPrefix)) return false;
    for (qsizetype i = prefix; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Device and inode together identify a file, so equality shows the name still leads to the file
// held open.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

namespace IndexTemporary {

bool IsTemporaryName(const QByteArray& name) {
    return ours(name) || name == kOldName;
}

int Create(int dirFd, QByteArray* name) {
    // Only a name already taken or a lost race leads to another try; any other open error ends at
    // once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = kPrefix;
        for (int i = 0; i < kRandomChars; ++i)
            name->append(kAlphabet[QRandomGenerator::system()->bounded(int(sizeof kAlphabet) - 1)]);
        const int fd = ::openat(dirFd, name->constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        struct stat held;
        struct stat named;
        // Another run's clean-up may have taken the name between its creation and the lock.
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 &&
            ::fstatat(dirFd, name->constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(held, named))
            return fd;
        ::close(fd);
    }
    // After 100 failed tries the caller sees EEXIST, as if every name were taken.
    errno = EEXIST;
    return -1;
}

void RemoveStale(int dirFd) {
    // A duplicate is listed so that closedir closes it and not the caller's dirFd.
    const int listing = ::dup(dirFd);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0) ::close(listing);
        return;
    }
    // The copy shares its position with fd, which an earlier listing left at the end.
    ::rewinddir(dir);
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir))
        if (IsTemporaryName(entry->d_name)) names.append(entry->d_name);
    ::closedir(dir);
    struct stat folder;
    if (names.isEmpty() || ::fstat(dirFd, &folder) != 0) return;
    for (const QByteArray& name : names) {
        // Opened for reading only, never blocking: a FIFO planted there must not hold us up.
        const int fd = ::openat(dirFd, name.constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held;
        struct stat named;
        // LOCK_NB skips a file a live run holds instead of waiting on it, and a single link keeps
        // a hard link to some other file from being removed.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink == 1 &&
            (held.st_uid == ::geteuid() || held.st_uid == folder.st_uid) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(held, named))
            ::unlinkat(dirFd, name.constData(), 0);
        ::close(fd);
    }
}

}  // namespace IndexTemporary
