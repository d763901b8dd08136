#include "platform/registry/HiveFiles.h"

#include "platform/registry/WineHive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What tells us that a file on disk is no longer the one we loaded.
struct FileSignature {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileSignature of(const struct stat& st) {
        FileSignature s;
        s.exists = true;
        s.device = st.st_dev;
        s.inode = st.st_ino;
        s.size = st.st_size;
        s.modified = st.st_mtim;
        s.changed = st.st_ctim;
        return s;
    }
    bool operator==(const FileSignature& o) const {
        if (exists != o.exists) return false;
        if (!exists) return true;
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// 0 with *signature set (a missing file included), else the errno of a failed stat.
int signatureOf(const QByteArray& path, FileSignature* signature) {
    struct stat st;
    if (::stat(path.constData(), &st) == 0) {
        *signature = FileSignature::of(st);
        return 0;
    }
    if (errno == ENOENT) {
        *signature = FileSignature{};
        return 0;
    }
    return errno;
}

// Reads a whole file through one descriptor, so that the signature belongs to the bytes read.
int readFile(const QByteArray& path, QByteArray* content, FileSignature* signature) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    // Read straight into the buffer, which grows if the file does while it is read.
    QByteArray data(qMax<qsizetype>(st.st_size + 1, 4096), Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == data.size()) data.resize(data.size() * 2);
        const ssize_t n = ::read(fd, data.data() + got, static_cast<size_t>(data.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        if (n == 0) break;
        got += n;
    }
    data.truncate(got);
    ::close(fd);
    *content = std::move(data);
    *signature = FileSignature::of(st);
    return 0;
}

// A hive file's bytes, mapped rather than read: parsing it and writing its untouched text back
// use the page cache's own pages instead of a copy of the whole file. Wine and this tool replace
// a hive by a rename and never shorten it in place, so the mapped bytes stay as they were, even
// once the file was replaced.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept { swap(other); }
    MappedFile& operator=(MappedFile&& other) noexcept {
        MappedFile(std::move(other)).swap(*this);
        return *this;
    }
    ~MappedFile() {
        if (m_base) ::munmap(m_base, m_length);
    }

    // 0 with the file mapped, else an errno; files that cannot be mapped are read instead.
    int map(int fd, size_t length) {
        void* base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (base == MAP_FAILED) return errno;
        MappedFile mapped;
        mapped.m_base = base;
        mapped.m_length = length;
        swap(mapped);
        return 0;
    }
    // The bytes, valid as long as this mapping lives.
    QByteArray bytes() const {
        return QByteArray::fromRawData(static_cast<const char*>(m_base),
                                       static_cast<qsizetype>(m_length));
    }

private:
    void swap(MappedFile& other) noexcept {
        std::swap(m_base, other.m_base);
        std::swap(m_length, other.m_length);
    }

    void* m_base = nullptr;
    size_t m_length = 0;
};

// Like readFile, but a regular file is mapped into *mapping and *content refers to it.
int mapFile(const QByteArray& path, MappedFile* mapping, QByteArray* content,
            FileSignature* signature) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    const bool mappable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    if (mappable && mapping->map(fd, static_cast<size_t>(st.st_size)) == 0) {
        ::close(fd);
        *content = mapping->bytes();
        *signature = FileSignature::of(st);
        return 0;
    }
    ::close(fd);
    *mapping = MappedFile();
    return readFile(path, content, signature);
}

// The "#arch=" line of a hive file's header, so that a hive we create matches its sibling.
QString archOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    for (int i = 0; i < 8 && !file.atEnd(); ++i) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("#arch=")) return QString::fromLatin1(line.mid(6));
    }
    return {};
}

bool lockHeld(const QByteArray& lockPath) {
    const int fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// A Wine server works in its server folder: a process whose working folder is named serverDir
// and holds that folder's lock is the server, wherever its TMPDIR put the folder.
bool serverProcessRunning(const QByteArray& serverDir) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9') continue;
        const QByteArray cwd = QByteArray("/proc/") + name + "/cwd";
        char target[4096];
        const ssize_t n = ::readlink(cwd.constData(), target, sizeof target);
        if (n <= 0 || n == sizeof target) continue;
        QByteArrayView folder(target, n);
        if (folder.endsWith(" (deleted)")) folder.chop(10);
        if (!folder.endsWith('/' + serverDir)) continue;
        if (lockHeld(cwd + "/lock")) {
            found = true;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

// Temporary files of a save are named ".<hive file name>.XXXXXX" (mkostemp's six characters).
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

// Removes the temporary files of earlier saves of fileName in folder that no live save holds:
// a save keeps its temporary file locked (flock) until the rename, and the lock dies with the
// process, so an unlocked one belongs to a save that was killed.
void removeStaleTemporaries(const QByteArray& folder, const QByteArray& fileName) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isTemporaryOf(name, fileName)) continue;
        const int fd = ::openat(dirFd, name.constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat held;
        struct stat named;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(dirFd, name.constData(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// A new temporary file for target, locked as a live save's (see removeStaleTemporaries).
int createTemporary(const QString& target, QByteArray* tmpPath) {
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 5; ++attempt) {
        *tmpPath = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                     QStringLiteral(".XXXXXX"));
        const int fd = ::mkostemp(tmpPath->data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat held;
        struct stat named;
        // Another save's clean-up may have taken the name between its creation and the lock.
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 &&
            ::lstat(tmpPath->constData(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

const int kWineStarted = -1;  // the Wine server started while the new file was written

}  // namespace

struct HiveFiles::Impl {
    struct Slot {
        MappedFile mapping;  // the file the hive was parsed from; outlives the hive
        std::optional<WineHive> hive;
        FileSignature loaded;
        QString failure;  // why the file as it is now cannot be loaded
        std::optional<FileSignature> failed;
        quint64 generation = 0;
    };

    QString prefix;
    Slot entries[2];
    WriteFunction write = [](int fd, const char* data, qint64 size) -> qint64 {
        return ::write(fd, data, static_cast<size_t>(size));
    };

    Slot& slot(HiveId id) { return entries[id == HiveId::LocalMachine ? 0 : 1]; }
    QString fileName(HiveId id) const {
        return id == HiveId::LocalMachine ? QStringLiteral("system.reg")
                                          : QStringLiteral("user.reg");
    }
    QString pathOf(HiveId id) const { return QDir(prefix).filePath(fileName(id)); }

    WineHive emptyHive(HiveId id) const {
        const HiveId other =
            id == HiveId::LocalMachine ? HiveId::CurrentUser : HiveId::LocalMachine;
        // Wine's local user is S-1-5-21-0-0-0-1000 in every prefix.
        const QString root = id == HiveId::LocalMachine
                                 ? QStringLiteral("REGISTRY\\\\Machine")
                                 : QStringLiteral("REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000");
        return WineHive::empty(root, archOf(pathOf(other)));
    }

    // Writes text to a new file beside target and renames it over target, unless a Wine server
    // started on the prefix meanwhile (kWineStarted). 0 or an errno.
    int writeAtomically(const QString& target, const QList<QByteArrayView>& text, bool exists) {
        const QFileInfo info(target);
        removeStaleTemporaries(QFile::encodeName(info.absolutePath()),
                               QFile::encodeName(info.fileName()));
        QByteArray tmpPath;
        const int fd = createTemporary(target, &tmpPath);
        if (fd < 0) return errno;
        const auto fail = [&](int error) {
            ::close(fd);
            ::unlink(tmpPath.constData());
            return error;
        };
        struct stat st;
        const QByteArray targetPath = QFile::encodeName(target);
        if (exists && ::stat(targetPath.constData(), &st) == 0) {
            if (::fchmod(fd, st.st_mode & 07777) != 0) return fail(errno);
            // Only root may hand the file to another owner; anyone else keeps it as their own.
            if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
                ::fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM)
                return fail(errno);
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            if (::fchmod(fd, 0666 & ~mask) != 0) return fail(errno);
        }
        const auto writeAll = [&](const char* data, qint64 left) -> int {
            while (left > 0) {
                const qint64 n = write(fd, data, left);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return errno;
                if (n == 0) return EIO;
                data += n;
                left -= n;
            }
            return 0;
        };
        // A changed hive is many small pieces (a line or less each): they go out gathered in
        // blocks, not one system call apiece; large untouched runs are written as they are.
        constexpr qsizetype kBlock = 1 << 20;
        QByteArray gathered;
        gathered.reserve(kBlock);
        for (const QByteArrayView& piece : text) {
            const bool large = piece.size() >= kBlock / 4;
            if ((large || gathered.size() + piece.size() > kBlock) && !gathered.isEmpty()) {
                if (const int error = writeAll(gathered.constData(), gathered.size()))
                    return fail(error);
                gathered.resize(0);
            }
            if (large) {
                if (const int error = writeAll(piece.data(), piece.size())) return fail(error);
            } else {
                gathered.append(piece);
            }
        }
        if (const int error = writeAll(gathered.constData(), gathered.size())) return fail(error);
        if (::fsync(fd) != 0) return fail(errno);
        // A server that started while the file was written would undo the change when it exits:
        // looked for again right before the change becomes visible.
        if (WineServerRunning(prefix)) return fail(kWineStarted);
        if (::rename(tmpPath.constData(), targetPath.constData()) != 0) return fail(errno);
        // Closed only now: the lock marks the file as a live save's until the rename.
        ::close(fd);
        // The rename itself must reach the disk too.
        const int dirFd = ::open(QFile::encodeName(info.absolutePath()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        return 0;
    }

    // Checks what a save of a changed hive needs. On success *target is the file to replace
    // and *exists whether it exists.
    bool ready(HiveId id, QString* target, bool* exists, QString* error) {
        Slot& s = slot(id);
        const QString path = pathOf(id);
        const auto fail = [&](const QString& why) {
            if (error) *error = QStringLiteral("Could not save %1: %2").arg(path, why);
            return false;
        };
        if (!s.hive) {
            if (s.failed)
                return fail(
                    QStringLiteral("the file does not read as a registry (%1)").arg(s.failure));
            return fail(QStringLiteral("it was not loaded"));
        }
        if (WineServerRunning(prefix)) return fail(WineRunningMessage(prefix));
        FileSignature now;
        if (const int e = signatureOf(QFile::encodeName(path), &now)) return fail(systemError(e));
        if (!(now == s.loaded))
            return fail(QStringLiteral("the file changed on disk since it was read; try again"));
        // A hive reached through a symbolic link is replaced where it really lives.
        *target = now.exists ? QFileInfo(path).canonicalFilePath() : path;
        *exists = now.exists;
        // The rename could replace a hive its owner made read-only; that is left as it is.
        if (now.exists && ::access(QFile::encodeName(*target).constData(), W_OK) != 0)
            return fail(systemError(errno));
        const QByteArray folder = QFile::encodeName(QFileInfo(*target).absolutePath());
        if (::access(folder.constData(), W_OK | X_OK) != 0) return fail(systemError(errno));
        return true;
    }

    // Writes the hive; *error as save() gives it.
    bool store(HiveId id, const QString& target, bool exists, QString* error) {
        Slot& s = slot(id);
        const QString path = pathOf(id);
        if (const int e = writeAtomically(target, s.hive->pieces(), exists)) {
            if (error)
                *error =
                    QStringLiteral("Could not save %1: %2")
                        .arg(path, e == kWineStarted ? WineRunningMessage(prefix) : systemError(e));
            return false;
        }
        s.hive->setUnmodified();
        signatureOf(QFile::encodeName(path), &s.loaded);
        return true;
    }
};

HiveFiles::HiveFiles(QString prefixDir) : d(new Impl) {
    d->prefix = std::move(prefixDir);
}

HiveFiles::~HiveFiles() {
    delete d;
}

QString HiveFiles::path(HiveId id) const {
    return d->pathOf(id);
}

quint64 HiveFiles::generation(HiveId id) const {
    return d->entries[id == HiveId::LocalMachine ? 0 : 1].generation;
}

WineHive* HiveFiles::hive(HiveId id, QString* error) {
    Impl::Slot& s = d->slot(id);
    const QString path = d->pathOf(id);
    const QByteArray encoded = QFile::encodeName(path);
    FileSignature now;
    if (const int e = signatureOf(encoded, &now)) {
        if (error) *error = QStringLiteral("Could not read %1: %2").arg(path, systemError(e));
        return nullptr;
    }
    if (s.hive && s.loaded == now) return &*s.hive;
    if (s.failed && *s.failed == now) {
        if (error) *error = s.failure;
        return nullptr;
    }
    s.hive.reset();
    s.failed.reset();
    ++s.generation;
    if (!now.exists) {
        s.mapping = MappedFile();
        s.hive = d->emptyHive(id);
        s.loaded = now;
        return &*s.hive;
    }
    QByteArray content;
    if (const int e = mapFile(encoded, &s.mapping, &content, &now)) {
        if (e == ENOENT) return hive(id, error);
        if (error) *error = QStringLiteral("Could not read %1: %2").arg(path, systemError(e));
        return nullptr;
    }
    QString parseError;
    std::optional<WineHive> parsed = WineHive::parse(content, path, &parseError);
    if (!parsed) {
        s.mapping = MappedFile();
        s.failed = now;
        s.failure = parseError;
        if (error) *error = parseError;
        return nullptr;
    }
    s.hive = std::move(parsed);
    s.loaded = now;
    return &*s.hive;
}

bool HiveFiles::save(HiveId id, QString* error) {
    Impl::Slot& s = d->slot(id);
    if (s.hive && !s.hive->isModified()) return true;
    QString target;
    bool exists = false;
    return d->ready(id, &target, &exists, error) && d->store(id, target, exists, error);
}

bool HiveFiles::checkSave(HiveId id, QString* error) {
    Impl::Slot& s = d->slot(id);
    if (s.hive && !s.hive->isModified()) return true;
    QString target;
    bool exists = false;
    return d->ready(id, &target, &exists, error);
}

bool HiveFiles::saveAll(const QList<HiveId>& ids, QString* error) {
    for (HiveId id : ids)
        if (!checkSave(id, error)) return false;
    // What each hive saved so far held before: its file, or nothing when there was none.
    struct Saved {
        HiveId id;
        QString target;
        std::optional<QByteArray> before;
    };
    QList<Saved> saved;
    // Puts the hives already saved back as they were, so that none keeps half the change.
    const auto undo = [&] {
        QStringList restored;
        QStringList lost;
        for (const Saved& back : saved) {
            const QString path = d->pathOf(back.id);
            int e = 0;
            if (back.before)
                e = d->writeAtomically(back.target, {*back.before}, true);
            else if (::unlink(QFile::encodeName(back.target).constData()) != 0)
                e = errno;
            discardChanges(back.id);
            if (e == 0)
                restored.append(path);
            else
                lost.append(QStringLiteral("%1 (%2)").arg(
                    path, e == kWineStarted ? WineRunningMessage(d->prefix) : systemError(e)));
        }
        if (error && !lost.isEmpty())
            *error += QStringLiteral(" (already saved, and could not be put back: %1)")
                          .arg(lost.join(QStringLiteral(", ")));
        else if (error && !restored.isEmpty())
            *error += QStringLiteral(" (%1 was put back as it was: no hive changed)")
                          .arg(restored.join(QStringLiteral(", ")));
        return false;
    };
    QList<HiveId> modified;
    for (HiveId id : ids)
        if (d->slot(id).hive->isModified()) modified.append(id);
    for (HiveId id : modified) {
        Impl::Slot& s = d->slot(id);
        if (!s.hive->isModified()) continue;
        QString target;
        bool exists = false;
        if (!d->ready(id, &target, &exists, error)) return undo();
        Saved entry{id, target, std::nullopt};
        // Only a hive that a later save could fail after is kept to be put back.
        if (exists && id != modified.last()) {
            QByteArray content;
            FileSignature read;
            const int e = readFile(QFile::encodeName(target), &content, &read);
            if (e || !(read == s.loaded)) {
                if (error)
                    *error = QStringLiteral("Could not save %1: %2")
                                 .arg(d->pathOf(id),
                                      e ? systemError(e)
                                        : QStringLiteral("the file changed on disk since it was "
                                                         "read; try again"));
                return undo();
            }
            entry.before = std::move(content);
        }
        if (!d->store(id, target, exists, error)) return undo();
        saved.append(std::move(entry));
    }
    return true;
}

void HiveFiles::discardChanges(HiveId id) {
    Impl::Slot& s = d->slot(id);
    s.hive.reset();
    s.mapping = MappedFile();
}

void HiveFiles::setWriteFunction(WriteFunction write) {
    d->write = std::move(write);
}

QString WineRunningMessage(const QString& prefixDir) {
    return QStringLiteral(
               "Wine is running on %1: close its programs (or run `wineserver -k`) and try again")
        .arg(prefixDir);
}

bool WineServerRunning(const QString& prefixDir) {
    struct stat st;
    if (::stat(QFile::encodeName(prefixDir).constData(), &st) != 0) return false;
    const QByteArray serverDir = "server-" + QByteArray::number(quint64(st.st_dev), 16) + '-' +
                                 QByteArray::number(quint64(st.st_ino), 16);
    // Debian's Wine names the server's folder in the prefix; upstream Wine uses .wine-<uid>.
    QByteArrayList names{".wine-" + QByteArray::number(::getuid())};
    QFile nameFile(QDir(prefixDir).filePath(QStringLiteral("wineserver")));
    if (nameFile.open(QIODevice::ReadOnly)) {
        const QByteArray name = nameFile.read(256).trimmed();
        if (!name.isEmpty() && !name.contains('/') && name != ".." && name != ".")
            names.prepend(name);
    }
    for (const QByteArray& name : names)
        if (lockHeld("/tmp/" + name + '/' + serverDir + "/lock")) return true;
    return serverProcessRunning(serverDir);
}
