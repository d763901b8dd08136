#include "platform/urlcache/UrlCache.h"

#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/registry/HiveFiles.h"
#include "platform/shell/ShellNamespace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far above any index Internet Explorer or Wine write (Wine stops at 16 MB); a larger file at
// that place is not read into memory.
constexpr qint64 kLargestIndex = 256ll * 1024 * 1024;
// FILETIME of the Unix epoch, in 100 ns units since 1601.
constexpr quint64 kUnixEpochFileTime = 116444736000000000ull;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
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
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

// What identifies a version of a file on disk.
struct FileSignature {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileSignature&) const = default;
};

FileSignature signatureOf(const QString& path) {
    FileSignature s;
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return s;
}

// The DOS date and time of a moment in UTC, as Wine stores a cached file's last write; nullopt
// where DOS dates cannot say it.
std::optional<std::pair<quint16, quint16>> dosDateTime(time_t seconds) {
    struct tm t;
    if (!::gmtime_r(&seconds, &t)) return std::nullopt;
    const int year = t.tm_year + 1900;
    if (year < 1980 || year > 2107) return std::nullopt;
    const quint16 date = quint16(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    const quint16 time = quint16((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    return std::pair{date, time};
}

quint64 nowFileTime() {
    return quint64(QDateTime::currentMSecsSinceEpoch()) * 10'000 + kUnixEpochFileTime;
}

// A name the index gives for a folder or file: one component, never a way out of its folder.
bool plainName(const QByteArray& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
           !name.contains('\\');
}

// The folder of a cached file, opened without following a link below the container's folder.
Fd openFileFolder(const QString& containerFolder, const QByteArray& directory) {
    const int container =
        ::open(QFile::encodeName(containerFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (container < 0 || directory.isEmpty()) return Fd(container);
    const Fd holder(container);
    return Fd(::openat(container, directory.constData(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool writeAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Writes data beside path, flushes it and renames it over path; 0 or an errno value.
int replaceFile(const QString& path, const QByteArray& data) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp";
    struct stat st;
    const mode_t mode = ::stat(target.constData(), &st) == 0 ? (st.st_mode & 0777) : 0644;
    const int fd =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    int error = 0;
    if (!writeAll(fd, data) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return error;
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.ok()) ::fsync(dir.get());
    return 0;
}

}  // namespace

struct UrlCache::Impl {
    Impl(const Prefix& p, const MachineEnvironment& e) : prefix(p), shell(p, e) {}

    struct PendingFile {
        QByteArray directory;
        QByteArray name;
    };
    struct Slot {
        bool read = false;
        FileSignature signature;
        std::optional<IndexDat> index;
        QString problem;
        QList<PendingFile> files;  // deleted once the changed index is on disk
    };

    const Prefix& prefix;
    ShellNamespace shell;
    Slot containers[3];
    RemovableCheck removable;

    QString folder(Container c) const {
        static const struct {
            int csidl;
            const char* sub;
        } kPlaces[] = {{CSIDL_INTERNET_CACHE, "Content.IE5"},
                       {CSIDL_COOKIES, nullptr},
                       {CSIDL_HISTORY, "History.IE5"}};
        QString dos = shell.specialFolderPath(kPlaces[c].csidl);
        if (dos.isEmpty()) return {};
        if (kPlaces[c].sub) {
            if (!dos.endsWith(QLatin1Char('\\'))) dos += QLatin1Char('\\');
            dos += QLatin1String(kPlaces[c].sub);
        }
        return prefix.toHost(dos);
    }

    QString indexPath(Container c) const {
        const QString dir = folder(c);
        if (dir.isEmpty()) return {};
        // The name as the folder has it, whatever its letter case.
        for (const QString& entry : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (entry.compare(QLatin1String("index.dat"), Qt::CaseInsensitive) == 0)
                return QDir(dir).filePath(entry);
        return QDir(dir).filePath(QStringLiteral("index.dat"));
    }

    Slot& load(Container c) {
        Slot& s = containers[c];
        // Changes not yet written are kept; Commit finds out when the file changed meanwhile.
        if (s.index && s.index->modified()) return s;
        const QString path = indexPath(c);
        const FileSignature now = signatureOf(path);
        if (s.read && now == s.signature) return s;
        s = Slot();
        s.read = true;
        s.signature = now;
        if (!now.exists) return s;
        QFile file(path);
        if (now.size > kLargestIndex) {
            s.problem = QStringLiteral(
                            "%1 was not read: at %2 bytes it is larger than any cache "
                            "index")
                            .arg(path)
                            .arg(now.size);
            return s;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            s.problem = QStringLiteral("%1 could not be read: %2").arg(path, file.errorString());
            return s;
        }
        QString why;
        s.index = IndexDat::Parse(file.readAll(), &why);
        if (!s.index)
            s.problem = QStringLiteral("%1 was left as it is: %2.").arg(path, why);
        else if (!s.index->valid())
            s.problem = QStringLiteral(
                            "%1 is damaged (its header does not agree with its "
                            "allocation table): its entries are read but not removed")
                            .arg(path);
        return s;
    }

    // What Wine would do with the cached file of an entry it deletes, and where the file is.
    IndexDat::LocalFile localFile(Container c, const UrlCacheRecord& rec) const {
        if (!plainName(rec.localName) || (!rec.directory.isEmpty() && !plainName(rec.directory)))
            return IndexDat::LocalFile::None;
        const QString container = folder(c);
        const Fd dir = openFileFolder(container, rec.directory);
        struct stat st;
        if (!dir.ok() ||
            ::fstatat(dir.get(), rec.localName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            return IndexDat::LocalFile::None;
        // Wine deletes only the file the entry wrote: one written since belongs to another.
        const auto written = dosDateTime(st.st_mtim.tv_sec);
        if (!written || written->first != rec.fileDate || written->second != rec.fileTime)
            return IndexDat::LocalFile::None;
        QString host = container;
        if (!rec.directory.isEmpty()) host += QLatin1Char('/') + QFile::decodeName(rec.directory);
        host += QLatin1Char('/') + QFile::decodeName(rec.localName);
        const bool canDelete =
            removable ? removable(host) : ::faccessat(dir.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
        return canDelete ? IndexDat::LocalFile::Removable : IndexDat::LocalFile::Stuck;
    }

    void deleteFiles(Container c, const QList<PendingFile>& files) const {
        const QString container = folder(c);
        for (const PendingFile& f : files) {
            const Fd dir = openFileFolder(container, f.directory);
            struct stat st;
            if (dir.ok() &&
                ::fstatat(dir.get(), f.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode))
                ::unlinkat(dir.get(), f.name.constData(), 0);
        }
    }
};

UrlCache::UrlCache(const Prefix& prefix, const MachineEnvironment& environment)
    : d(std::make_unique<Impl>(prefix, environment)) {}

UrlCache::~UrlCache() = default;

QString UrlCache::Folder(Container container) const {
    return d->folder(container);
}

QString UrlCache::IndexPath(Container container) const {
    return d->indexPath(container);
}

QList<UrlCacheRecord> UrlCache::Entries(Container container) {
    const Impl::Slot& s = d->load(container);
    return s.index ? s.index->Records() : QList<UrlCacheRecord>();
}

QStringList UrlCache::Problems() const {
    QStringList out;
    for (const Impl::Slot& s : d->containers)
        if (!s.problem.isEmpty()) out.append(s.problem);
    return out;
}

bool UrlCache::Remove(const QByteArray& url) {
    // Wine picks the container by a prefix compared with letter case.
    Container first = Content;
    if (url.startsWith("Cookie:"))
        first = Cookies;
    else if (url.startsWith("Visited:"))
        first = History;
    if (Remove(first, url)) return true;
    for (Container c : kContainers)
        if (c != first && Remove(c, url)) return true;
    return false;
}

bool UrlCache::Remove(Container container, const QByteArray& url) {
    Impl::Slot& s = d->load(container);
    if (!s.index) return false;
    const UrlCacheRecord* record = s.index->Find(url);
    if (!record) return false;
    const IndexDat::LocalFile file = d->localFile(container, *record);
    const Impl::PendingFile pending{record->directory, record->localName};
    switch (s.index->Remove(url, file, nowFileTime())) {
        case IndexDat::RemoveResult::Removed:
            if (file == IndexDat::LocalFile::Removable) s.files.append(pending);
            return true;
        case IndexDat::RemoveResult::Leaked:
            return true;
        default:
            return false;
    }
}

bool UrlCache::HasChanges() const {
    for (const Impl::Slot& s : d->containers)
        if (s.index && s.index->modified()) return true;
    return false;
}

bool UrlCache::CanChange(QString* why) const {
    if (!WineServerRunning(d->prefix.dir())) return true;
    if (why)
        *why = QStringLiteral(
                   "Wine is running on %1: close its programs (or run `wineserver -k`) "
                   "and try again")
                   .arg(d->prefix.dir());
    return false;
}

bool UrlCache::Commit(QString* error) {
    if (!HasChanges()) return true;
    QString why;
    if (!CanChange(&why)) {
        if (error)
            *error = QStringLiteral("The Internet Explorer cache was not changed: %1.").arg(why);
        return false;
    }
    for (Container c : kContainers) {
        Impl::Slot& s = d->containers[c];
        if (!s.index || !s.index->modified()) continue;
        const QString path = d->indexPath(c);
        const auto fail = [&](const QString& reason) {
            if (error) *error = QStringLiteral("Could not save %1: %2.").arg(path, reason);
            // The changes are dropped: the next use reads the file as it is now.
            s = Impl::Slot();
            return false;
        };
        if (!(signatureOf(path) == s.signature))
            return fail(QStringLiteral("the file changed on disk since it was read; try again"));
        if (const int e = replaceFile(path, s.index->data())) return fail(systemError(e));
        d->deleteFiles(c, s.files);
        s.files.clear();
        s.signature = signatureOf(path);
        s.index = IndexDat::Parse(s.index->data());
    }
    return true;
}

void UrlCache::SetRemovableCheck(RemovableCheck check) {
    d->removable = std::move(check);
}
