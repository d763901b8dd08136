/*
 * Empties a host folder bottom up, through descriptors opened relative to each parent, then
 * removes the folder itself unless only its content was asked for. The public function opens the
 * folder without following links and records its mount. Walk.emptyFolder enters each subfolder on
 * that mount as it comes up in sorted name order, then handles the folder's files. It decides for
 * each entry whether it goes or stays and why, and reports it through the options' callbacks. A
 * preview runs the same walk with every removal call skipped and judges the folder's writability
 * from an access check instead.
 */
#include "platform/files/FolderDelete.h"

#include "platform/files/MountId.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only the owner's write bit counts: an entry others may write but its owner may not is still
// read-only.
bool readOnly(const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0;
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

const char* const kReadOnly = "it is read-only";

// The names in a folder, sorted, so that a run always deletes in the same order.
std::vector<std::string> namesIn(int folder) {
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // used and the caller's descriptor stays open for the fstatat and unlinkat calls that follow.
    const int listing = ::dup(folder);
    if (listing < 0) return names;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string join(const std::string& folder, const std::string& name) {
    // An empty folder part gives the bare name, so entries directly in the walked folder get
    // relative paths without a leading '/'.
    return folder.empty() ? name : folder + '/' + name;
}

// Works through descriptors relative to the folder being emptied, so that a folder replaced by
// a link while we work is never entered, and stays on the folder's own mount: what is mounted
// below it (a bind mount of the same file system included) is another tree and is not entered.
class Walk {
public:
    Walk(const FolderDeleteOptions& options, std::uint64_t mount, std::string base)
        : m_options(options), m_mount(mount), m_base(std::move(base)) {}

    // Whether everything inside the folder went.
    bool emptyFolder(int folder, const std::string& relative) {
        bool emptied = true;
        // A preview cannot try the deletion: what the folder's rights refuse stays.
        const bool writable =
            !m_options.preview || ::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
        const QString locked = QStringLiteral("its folder may not be changed");
        // Files wait until every subfolder of this folder has been handled, and are stat'ed again
        // when their turn comes.
        std::vector<std::pair<std::string, struct stat>> files;
        for (const std::string& name : namesIn(folder)) {
            if (m_options.visited) m_options.visited();
            struct stat st;
            // An entry that cannot be stat'ed is neither reported nor counted against emptied.
            if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISDIR(st.st_mode)) {
                files.emplace_back(name, st);
                continue;
            }
            FolderEntry entry = make(relative, name, st);
            // With O_NOFOLLOW and O_DIRECTORY the open fails if the name now leads to a link or a
            // non-folder, instead of following it out of the tree.
            const int sub =
                ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // A subfolder whose mount id differs from the base's is reported as staying and is not
            // entered.
            if (sub < 0) {
                entry.reason = QStringLiteral("it cannot be opened: %1").arg(systemError(errno));
            } else if (MountIdAt(sub, "") != m_mount) {
                ::close(sub);
                entry.reason = QStringLiteral("another file system is mounted there");
            } else {
                // The subfolder is emptied first even when it will stay as read-only, so its
                // deletable content still goes.
                const bool inside = emptyFolder(sub, entry.relative);
                ::close(sub);
                // The first refusal wins: read-only, then content left inside, then an unwritable
                // parent in a preview, then the removal's own error. A preview that passes every
                // check reports goes without calling unlinkat.
                if (readOnly(st))
                    entry.reason = QString::fromLatin1(kReadOnly);
                else if (!inside)
                    entry.reason = QStringLiteral("it still holds what stays");
                else if (!writable)
                    entry.reason = locked;
                else if (!m_options.preview && ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0)
                    entry.reason = systemError(errno);
                else
                    entry.goes = true;
            }
            // A subfolder that stays makes this folder stay too, and so on up to the base.
            emptied &= entry.goes;
            send(entry);
        }
        for (auto& [name, seen] : files) {
            struct stat st;
            // The fresh stat catches files that changed while the subfolders were being emptied.
            if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            FolderEntry entry = make(relative, name, st);
            // A link is never held back as read-only; only its target's bits would mean anything,
            // and links are not followed.
            if (S_ISDIR(st.st_mode))
                entry.reason = QStringLiteral("it became a folder while the folder was emptied");
            else if (!S_ISLNK(st.st_mode) && readOnly(st))
                entry.reason = QString::fromLatin1(kReadOnly);
            else if (!writable)
                entry.reason = locked;
            else if (!m_options.preview && ::unlinkat(folder, name.c_str(), 0) != 0)
                entry.reason = systemError(errno);
            else
                entry.goes = true;
            emptied &= entry.goes;
            send(entry);
        }
        return emptied;
    }

private:
    FolderEntry make(const std::string& relative, const std::string& name,
                     const struct stat& st) const {
        FolderEntry entry;
        entry.relative = join(relative, name);
        // m_base is empty for the root "/", so its entries get "/etc" rather than "//etc".
        entry.hostPath = m_base + '/' + entry.relative;
        entry.folder = S_ISDIR(st.st_mode);
        entry.size = S_ISREG(st.st_mode) ? std::int64_t(st.st_size) : 0;
        return entry;
    }

    void send(const FolderEntry& entry) const {
        if (m_options.report) m_options.report(entry);
    }

    const FolderDeleteOptions& m_options;
    std::uint64_t m_mount;
    std::string m_base;
};

}  // namespace

void FolderDelete(const QString& strBaseFolder, bool blnContentOnly,
                  const std::function<void()>& visited) {
    FolderDeleteOptions options;
    options.visited = visited;
    FolderDelete(strBaseFolder, blnContentOnly, options);
}

void FolderDelete(const QString& strBaseFolder, bool blnContentOnly,
                  const FolderDeleteOptions& options) {
    QByteArray path = QFile::encodeName(strBaseFolder);
    // A trailing slash would make the kernel follow a link in place of the folder.
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    // O_NOFOLLOW makes a link in place of the folder, like a missing folder, end the call here
    // with nothing done.
    const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    // Without a mount id nothing is walked, since no subfolder could be checked against it.
    const std::optional<std::uint64_t> mount = MountIdAt(folder, "");
    if (!mount) {
        ::close(folder);
        return;
    }
    Walk(options, *mount, path == "/" ? std::string() : path.toStdString()).emptyFolder(folder, {});
    struct stat st;
    // The folder's own read-only state is read through the descriptor after the walk; if fstat
    // fails the folder is kept.
    const bool keep = ::fstat(folder, &st) != 0 || readOnly(st);
    ::close(folder);
    // The walk's result is not needed here: rmdir fails on its own if anything is left inside, so
    // a folder still holding what stays survives.
    if (!blnContentOnly && !keep && !options.preview) ::rmdir(path.constData());
}
