#include "platform/urlcache/CacheFolderEraser.h"

#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/shell/ShellNamespace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deeper trees than any cache makes are left as they are rather than risk running out of file
// descriptors.
constexpr int kMaxDepth = 64;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isUnder(const QString& path, const QString& root) {
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + '/');
}

class Eraser {
public:
    explicit Eraser(CacheFolderEraser::Result& result) : m_result(result) {}

    // Removes everything inside the folder open at fd, which lies on device.
    void empty(int fd, const QString& where, dev_t device, int depth) {
        const int listing = ::dup(fd);
        DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
        if (!dir) {
            if (listing >= 0) ::close(listing);
            problem(where, errno);
            return;
        }
        QList<QByteArray> names;
        while (const dirent* e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name != "." && name != "..") names.append(name);
        }
        ::closedir(dir);
        for (const QByteArray& name : names) {
            const QString path = where + QLatin1Char('/') + QFile::decodeName(name);
            struct stat st;
            if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                problem(path, errno);
                continue;
            }
            if (!S_ISDIR(st.st_mode)) {
                if (::unlinkat(fd, name.constData(), 0) != 0) problem(path, errno);
                continue;
            }
            if (st.st_dev != device) {
                m_result.problems.append(
                    QStringLiteral("%1 was left alone: another file system is mounted there")
                        .arg(path));
                continue;
            }
            if (depth >= kMaxDepth) {
                m_result.problems.append(
                    QStringLiteral("%1 was left alone: its folders nest too deep").arg(path));
                continue;
            }
            const int sub =
                ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                problem(path, errno);
                continue;
            }
            empty(sub, path, device, depth + 1);
            ::close(sub);
            if (::unlinkat(fd, name.constData(), AT_REMOVEDIR) != 0) problem(path, errno);
        }
    }

    void problem(const QString& path, int error) {
        m_result.problems.append(
            QStringLiteral("%1 could not be erased: %2").arg(path, systemError(error)));
    }

private:
    CacheFolderEraser::Result& m_result;
};

// The drive root of a DOS path as the machine has it; empty when there is none.
QString driveRootOf(const Prefix& prefix, const QString& dos) {
    if (dos.size() < 3 || dos.at(1) != QLatin1Char(':')) return {};
    for (const DosDrive& drive : prefix.drives())
        if (drive.letter == dos.at(0).toLower()) return drive.root;
    return {};
}

// Folders whose contents are more than a cache: a drive's root, and any folder holding the
// Windows or profile folder (as real paths).
bool holdsMore(const QString& real, const QString& realRoot, const QStringList& protectedFolders) {
    if (real == realRoot) return true;
    for (const QString& folder : protectedFolders)
        if (!folder.isEmpty() && isUnder(folder, real)) return true;
    return false;
}

void emptyFolder(const Prefix& prefix, const QString& dos, const QStringList& protectedFolders,
                 CacheFolderEraser::Result& result) {
    const QString root = driveRootOf(prefix, dos);
    const QString host = prefix.toHost(dos);
    if (root.isEmpty() || host.isEmpty() || !QFileInfo(host).exists()) return;
    const QString realPrefix = QFileInfo(prefix.dir()).canonicalFilePath();
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    if (holdsMore(QFileInfo(host).canonicalFilePath(), realRoot, protectedFolders)) {
        result.problems.append(
            QStringLiteral("%1 was left alone: it holds more than a cache").arg(host));
        return;
    }
    if (realRoot.isEmpty() || !isUnder(realRoot, realPrefix)) {
        result.problems.append(
            QStringLiteral("%1 was left alone: it is not inside the machine's folder %2")
                .arg(host, prefix.dir()));
        return;
    }
    // Down from the drive's root one folder at a time, never through a link.
    int fd = ::open(QFile::encodeName(realRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QString rest = root == QLatin1String("/") ? host.mid(1) : host.mid(root.size());
    for (const QString& part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (fd < 0) break;
        const int next = ::openat(fd, QFile::encodeName(part).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(fd);
        fd = next;
        if (fd < 0 && (error == ELOOP || error == ENOTDIR)) {
            result.problems.append(
                QStringLiteral("%1 was left alone: it is reached through a link").arg(host));
            return;
        }
    }
    if (fd < 0) {
        result.problems.append(
            QStringLiteral("%1 could not be opened: %2").arg(host, systemError(errno)));
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        Eraser(result).empty(fd, host, st.st_dev, 0);
        result.emptied.append(host);
    }
    ::close(fd);
}

}  // namespace

namespace CacheFolderEraser {

Result EmptyCacheFolders(const QString& prefixDir) {
    Result result;
    const Prefix prefix(prefixDir);
    const MachineEnvironment environment(prefixDir);
    const ShellNamespace shell(prefix, environment);
    QStringList protectedFolders;
    for (const char* name : {"windir", "USERPROFILE"}) {
        const QString dos = environment.value(QLatin1String(name));
        const QString host = dos.isEmpty() ? QString() : prefix.toHost(dos);
        if (!host.isEmpty()) protectedFolders.append(QFileInfo(host).canonicalFilePath());
    }

    QStringList folders;
    const QString cache = shell.specialFolderPath(CSIDL_INTERNET_CACHE);
    if (!cache.isEmpty())
        folders.append(cache + (cache.endsWith(QLatin1Char('\\')) ? "" : "\\") +
                       QStringLiteral("Content.IE5"));
    folders.append(shell.specialFolderPath(CSIDL_COOKIES));
    folders.append(shell.specialFolderPath(CSIDL_HISTORY));
    for (const QString& dos : folders)
        if (!dos.isEmpty()) emptyFolder(prefix, dos, protectedFolders, result);
    return result;
}

}  // namespace CacheFolderEraser
