#include "platform/urlcache/UrlCache.h"

#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/registry/HiveFiles.h"
#include "platform/shell/ShellNamespace.h"
#include "platform/urlcache/IndexTemporary.h"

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

// Put in place of the error when a Wine server started on the machine while the new index was
// written: the server would never see the change.
constexpr int kWineStarted = -1;

// Writes data to a new file beside path, flushes it and renames it over path; 0, kWineStarted
// or an errno value.
int replaceFile(const QString& path, const QByteArray& data, const UrlCache::WriteFunction& write,
                const std::function<bool()>& wineRunning) {
    const QFileInfo info(path);
    const Fd dir(::open(QFile::encodeName(info.absolutePath()).constData(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) return errno;
    const QByteArray target = QFile::encodeName(info.fileName());
    QByteArray temporary;
    const Fd fd(IndexTemporary::Create(dir.get(), &temporary));
    if (!fd.ok()) return errno;
    const auto fail = [&](int error) {
        ::unlinkat(dir.get(), temporary.constData(), 0);
        return error;
    };
    // The new index keeps the old one's mode and, where we may give it, its owner: root erasing
    // a user's cache must not leave an index the user's Wine cannot open.
    struct stat st;
    if (::fstatat(dir.get(), target.constData(), &st, 0) == 0) {
        if (::fchmod(fd.get(), st.st_mode & 0777) != 0) return fail(errno);
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
            ::fchown(fd.get(), st.st_uid, st.st_gid) != 0 && errno != EPERM)
            return fail(errno);
    }
    const char* p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const qint64 n = write(fd.get(), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        if (n == 0) return fail(EIO);
        p += n;
        left -= n;
    }
    if (::fsync(fd.get()) != 0) return fail(errno);
    // Looked for again right before the change becomes visible, as the registry's writes do.
    if (wineRunning()) return fail(kWineStarted);
    if (::renameat(dir.get(), temporary.constData(), dir.get(), target.constData()) != 0)
        return fail(errno);
    // The rename itself must reach the disk before any cached file goes.
    if (::fsync(dir.get()) != 0) return errno;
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
    WriteFunction write = [](int fd, const char* data, qint64 size) -> qint64 {
        return ::write(fd, data, size_t(size));
    };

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
    if (why) *why = WineRunningMessage(d->prefix.dir());
    return false;
}

bool UrlCache::Commit(QString* error) {
    // What a run killed before its rename left goes, whether or not this run changes anything.
    for (Container c : kContainers) {
        const QString folder = d->folder(c);
        const Fd dir(folder.isEmpty() ? -1
                                      : ::open(QFile::encodeName(folder).constData(),
                                               O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.ok()) IndexTemporary::RemoveStale(dir.get());
    }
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
        const int e = replaceFile(path, s.index->data(), d->write,
                                  [&] { return WineServerRunning(d->prefix.dir()); });
        if (e == kWineStarted)
            return fail(QStringLiteral("Wine started on %1 while it was written, so it was "
                                       "left as it was")
                            .arg(d->prefix.dir()));
        if (e != 0) return fail(systemError(e));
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

void UrlCache::SetWriteFunction(WriteFunction write) {
    d->write = std::move(write);
}
