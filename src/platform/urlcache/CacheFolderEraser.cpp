#include "platform/urlcache/CacheFolderEraser.h"

#include "platform/files/MountId.h"
#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/urlcache/IndexDat.h"
#include "platform/urlcache/IndexTemporary.h"
#include "platform/urlcache/UrlCache.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <list>
#include <optional>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far above any index Internet Explorer or Wine write; a larger file is no index of theirs.
constexpr qint64 kLargestIndex = 256ll * 1024 * 1024;
constexpr QByteArrayView kHiveSignature = "WINE REGISTRY Version 2";

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isUnder(const QString& path, const QString& root) {
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + '/');
}

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void reset(int fd) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

struct Entry {
    QByteArray name;
    struct stat st;
};

// The entries of the folder open at fd, without "." and ".."; nullopt with errno on failure.
std::optional<QList<Entry>> listFolder(int fd) {
    const int listing = ::dup(fd);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0) ::close(listing);
        return std::nullopt;
    }
    // The copy shares its position with fd, which an earlier listing left at the end.
    ::rewinddir(dir);
    QList<Entry> out;
    while (const dirent* e = ::readdir(dir)) {
        Entry entry{QByteArray(e->d_name), {}};
        if (entry.name == "." || entry.name == "..") continue;
        if (::fstatat(fd, e->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) == 0) out.append(entry);
    }
    ::closedir(dir);
    return out;
}

// Wine and Internet Explorer name a cached file after its URL with a counter ("logo[0].gif",
// "page[0]"), or, when the URL names no file, with eight random capitals and digits
// ("QQOMO24A.txt").
bool cacheFileName(const QByteArray& name) {
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray stem = dot > 0 ? name.left(dot) : name;
    const qsizetype open = stem.lastIndexOf('[');
    if (stem.endsWith(']') && open >= 0 && open + 2 < stem.size()) {
        bool digits = true;
        for (qsizetype i = open + 1; i < stem.size() - 1; ++i)
            digits = digits && stem[i] >= '0' && stem[i] <= '9';
        if (digits) return true;
    }
    if (stem.size() != 8) return false;
    for (char c : stem)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.toLower() == b.toLower();
}

// One folder of a container: the container's own, or one of its cache subfolders.
struct Folder {
    Fd fd;
    QByteArray directory;  // the subfolder's name; empty for the container's own folder
    QString path;
};

// One container folder, open, and what its index says.
class Container {
public:
    Container(const QString& host, int fd, CacheFolderEraser::Result& result) : m_result(result) {
        m_folders.emplace_back().fd.reset(fd);
        m_folders.back().path = host;
    }

    void finish() {
        const Folder& top = m_folders.front();
        IndexTemporary::RemoveStale(top.fd.get());
        const std::optional<QList<Entry>> entries = listFolder(top.fd.get());
        const std::optional<std::uint64_t> mount = MountIdAt(top.fd.get(), "");
        if (!entries || !mount) return problem(top.path, errno);
        m_mount = *mount;
        if (!readIndex(top, *entries)) return;

        QList<std::pair<const Folder*, QByteArray>> doomed;
        if (!sort(top, *entries, doomed)) return;
        for (const Entry& e : *entries) {
            if (!S_ISDIR(e.st.st_mode)) continue;
            Folder& sub = m_folders.emplace_back();
            sub.directory = e.name;
            sub.path = top.path + QLatin1Char('/') + QFile::decodeName(e.name);
            sub.fd.reset(::openat(top.fd.get(), e.name.constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub.fd.ok()) {
                problem(sub.path, errno);
                continue;
            }
            if (MountIdAt(sub.fd.get(), "") != m_mount) {
                leftAlone(sub.path, QStringLiteral("another file system is mounted there"));
                continue;
            }
            const std::optional<QList<Entry>> inside = listFolder(sub.fd.get());
            if (!inside) {
                problem(sub.path, errno);
                continue;
            }
            if (!sort(sub, *inside, doomed)) return;
        }
        // Only once every folder proved to hold nothing but a cache.
        for (const auto& [folder, name] : doomed) {
            const QString path = folder->path + QLatin1Char('/') + QFile::decodeName(name);
            if (::unlinkat(folder->fd.get(), name.constData(), 0) == 0)
                m_result.removed.append(path);
            else
                problem(path, errno);
        }
    }

private:
    // Reads the container's index.dat; false when the folder holds no valid one.
    bool readIndex(const Folder& top, const QList<Entry>& entries) {
        const Entry* index = nullptr;
        for (const Entry& e : entries)
            if (sameName(e.name, "index.dat") && S_ISREG(e.st.st_mode)) index = &e;
        // A container Wine has not used yet has no index and no files of its own.
        if (!index) return false;
        m_indexName = index->name;
        const QString path = top.path + QLatin1Char('/') + QFile::decodeName(index->name);
        const int fd = ::openat(top.fd.get(), index->name.constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            problem(path, errno);
            return false;
        }
        QFile file;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestIndex ||
            !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            leftAlone(path, QStringLiteral("it is no cache index"));
            return false;
        }
        QString why;
        const std::optional<IndexDat> parsed = IndexDat::Parse(file.readAll(), &why);
        if (!parsed) {
            leftAlone(path, why);
            return false;
        }
        if (!parsed->valid()) {
            leftAlone(path, QStringLiteral("its header does not agree with its allocation table"));
            return false;
        }
        m_directories = parsed->Directories();
        for (const UrlCacheRecord& r : parsed->Records())
            if (!r.localName.isEmpty() && !(r.type & IndexDat::kPendingDeleteType))
                m_kept.insert(r.directory.toLower() + '/' + r.localName.toLower());
        return true;
    }

    // Sorts the entries of one folder of the container: files no live entry names go to doomed.
    // False, with the problem noted, when the folder holds more than a cache.
    bool sort(const Folder& folder, const QList<Entry>& entries,
              QList<std::pair<const Folder*, QByteArray>>& doomed) {
        const bool top = folder.directory.isEmpty();
        for (const Entry& e : entries) {
            const QString path = folder.path + QLatin1Char('/') + QFile::decodeName(e.name);
            if (S_ISDIR(e.st.st_mode)) {
                if (top && listed(e.name)) continue;
                return holdsMore(path);
            }
            // Links, FIFOs and the like are no cached files: left as they are, never followed.
            if (!S_ISREG(e.st.st_mode)) continue;
            if (top && (e.name == m_indexName || IndexTemporary::IsTemporaryName(e.name))) continue;
            if (sameName(e.name, "desktop.ini")) continue;
            if (!cacheFileName(e.name)) return holdsMore(path);
            if (m_kept.contains(folder.directory.toLower() + '/' + e.name.toLower())) continue;
            if (MountIdAt(folder.fd.get(), e.name.constData()) != m_mount) {
                leftAlone(path, QStringLiteral("it is mounted from elsewhere"));
                continue;
            }
            doomed.append({&folder, e.name});
        }
        return true;
    }

    bool listed(const QByteArray& name) const {
        for (const QByteArray& d : m_directories)
            if (sameName(d, name)) return true;
        return false;
    }

    bool holdsMore(const QString& what) {
        leftAlone(m_folders.front().path,
                  QStringLiteral("it holds more than a cache, such as %1").arg(what));
        return false;
    }

    void leftAlone(const QString& path, const QString& why) {
        m_result.problems.append(QStringLiteral("%1 was left alone: %2").arg(path, why));
    }
    void problem(const QString& path, int error) {
        m_result.problems.append(
            QStringLiteral("%1 could not be erased: %2").arg(path, systemError(error)));
    }

    CacheFolderEraser::Result& m_result;
    std::list<Folder> m_folders;  // a list, so that a folder stays where doomed points to it
    std::uint64_t m_mount = 0;
    QByteArray m_indexName;
    QList<QByteArray> m_directories;
    QSet<QByteArray> m_kept;  // "<subfolder>/<file>" in lower case, of the live entries
};

// The drive root of a host path as the machine has it; empty when there is none.
QString driveRootOf(const Prefix& prefix, const QString& host) {
    const QString dos = prefix.toDos(host);
    if (dos.size() < 3 || dos.at(1) != QLatin1Char(':')) return {};
    for (const DosDrive& drive : prefix.drives())
        if (drive.letter == dos.at(0).toLower()) return drive.root;
    return {};
}

// Folders whose contents are more than a cache: a drive's root, and any folder holding the
// Windows or profile folder (as real paths).
bool holdsSystemFolders(const QString& real, const QString& realRoot,
                        const QStringList& protectedFolders) {
    if (real == realRoot) return true;
    for (const QString& folder : protectedFolders)
        if (!folder.isEmpty() && isUnder(folder, real)) return true;
    return false;
}

void finishContainer(const Prefix& prefix, const QString& host, const QStringList& protectedFolders,
                     CacheFolderEraser::Result& result) {
    const QString root = driveRootOf(prefix, host);
    if (root.isEmpty() || !QFileInfo(host).isDir()) return;
    const QString realPrefix = QFileInfo(prefix.dir()).canonicalFilePath();
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const auto leftAlone = [&](const QString& why) {
        result.problems.append(QStringLiteral("%1 was left alone: %2").arg(host, why));
    };
    if (holdsSystemFolders(QFileInfo(host).canonicalFilePath(), realRoot, protectedFolders))
        return leftAlone(QStringLiteral("it holds more than a cache"));
    if (realRoot.isEmpty() || !isUnder(realRoot, realPrefix))
        return leftAlone(
            QStringLiteral("it is not inside the machine's folder %1").arg(prefix.dir()));
    // Down from the drive's root one folder at a time, never through a link nor into a mount.
    Fd fd(::open(QFile::encodeName(realRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::optional<std::uint64_t> mount = fd.ok() ? MountIdAt(fd.get(), "") : std::nullopt;
    const QString rest = root == QLatin1String("/") ? host.mid(1) : host.mid(root.size());
    for (const QString& part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!fd.ok()) break;
        const int next = ::openat(fd.get(), QFile::encodeName(part).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        fd.reset(next);
        if (!fd.ok() && (error == ELOOP || error == ENOTDIR))
            return leftAlone(QStringLiteral("it is reached through a link"));
        if (fd.ok() && MountIdAt(fd.get(), "") != mount)
            return leftAlone(QStringLiteral("it lies on another file system mounted in the drive"));
    }
    if (!fd.ok()) {
        result.problems.append(
            QStringLiteral("%1 could not be opened: %2").arg(host, systemError(errno)));
        return;
    }
    Container(host, fd.release(), result).finish();
}

// The first bytes of a file, never waiting on a FIFO; empty when it is no regular file or shorter.
QByteArray startOf(const QString& dir, const char* name, qsizetype length) {
    const QByteArray path = QFile::encodeName(dir) + '/' + name;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray start(length, '\0');
    struct stat st;
    const ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                          ? ::read(fd, start.data(), size_t(length))
                          : -1;
    ::close(fd);
    return n == length ? start : QByteArray();
}

}  // namespace

namespace CacheFolderEraser {

QString NotAMachine(const QString& dir) {
    if (dir.isEmpty()) return QStringLiteral("no Wine machine is named");
    if (!QFileInfo(dir).isDir()) return QStringLiteral("%1 is no folder").arg(dir);
    for (const char* hive : {"system.reg", "user.reg"})
        if (startOf(dir, hive, kHiveSignature.size()) != kHiveSignature)
            return QStringLiteral("%1 is no Wine machine: it holds no registry file %2")
                .arg(dir, QLatin1String(hive));
    if (!QFileInfo(dir + QStringLiteral("/drive_c")).isDir() &&
        !QFileInfo(dir + QStringLiteral("/dosdevices")).isDir())
        return QStringLiteral("%1 is no Wine machine: it has no drive C:").arg(dir);
    return {};
}

Result RemoveUnlistedFiles(const QString& prefixDir) {
    Result result;
    if (const QString why = NotAMachine(prefixDir); !why.isEmpty()) {
        result.problems.append(why);
        return result;
    }
    const Prefix prefix(prefixDir);
    const MachineEnvironment environment(prefixDir);
    QStringList protectedFolders;
    for (const char* name : {"windir", "USERPROFILE"}) {
        const QString dos = environment.value(QLatin1String(name));
        const QString host = dos.isEmpty() ? QString() : prefix.toHost(dos);
        if (!host.isEmpty()) protectedFolders.append(QFileInfo(host).canonicalFilePath());
    }
    const UrlCache cache(prefix, environment);
    for (UrlCache::Container c : UrlCache::kContainers) {
        const QString host = cache.Folder(c);
        if (!host.isEmpty()) finishContainer(prefix, host, protectedFolders, result);
    }
    return result;
}

}  // namespace CacheFolderEraser
