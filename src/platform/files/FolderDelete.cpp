#include "platform/files/FolderDelete.h"

#include "platform/files/MountId.h"

#include <QFile>

#include <algorithm>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool readOnly(const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0;
}

// The names in a folder, sorted, so that a run always deletes in the same order.
std::vector<std::string> namesIn(int folder) {
    std::vector<std::string> names;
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

// Works through descriptors relative to the folder being emptied, so that a folder replaced by
// a link while we work is never entered, and stays on the folder's own mount: what is mounted
// below it (a bind mount of the same file system included) is another tree and is not entered.
void deleteContents(int folder, std::uint64_t mount, const std::function<void()>& visited) {
    std::vector<std::string> files;
    for (const std::string& name : namesIn(folder)) {
        if (visited) visited();
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            files.push_back(name);
            continue;
        }
        const int sub =
            ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        if (MountIdAt(sub, "") != mount) {
            ::close(sub);
            continue;
        }
        deleteContents(sub, mount, visited);
        ::close(sub);
        if (!readOnly(st)) ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
    for (const std::string& name : files) {
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) continue;
        if (!S_ISLNK(st.st_mode) && readOnly(st)) continue;
        ::unlinkat(folder, name.c_str(), 0);
    }
}

}  // namespace

void FolderDelete(const QString& strBaseFolder, bool blnContentOnly,
                  const std::function<void()>& visited) {
    QByteArray path = QFile::encodeName(strBaseFolder);
    // A trailing slash would make the kernel follow a link in place of the folder.
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    const std::optional<std::uint64_t> mount = MountIdAt(folder, "");
    if (!mount) {
        ::close(folder);
        return;
    }
    deleteContents(folder, *mount, visited);
    struct stat st;
    const bool keep = ::fstat(folder, &st) != 0 || readOnly(st);
    ::close(folder);
    if (!blnContentOnly && !keep) ::rmdir(path.constData());
}
