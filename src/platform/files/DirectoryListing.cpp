/*
 * Lists a host folder by reading raw getdents64 records into a 64 KiB buffer and handing them out
 * one record at a time. open() resets the buffer state. next() refills the buffer only when the
 * block is used up, and it marks the end after an empty or failed read. sizeOf() and idOf() stat
 * an entry by name relative to the open folder's descriptor. They must therefore be called before
 * the next() that overwrites the block the name points into.
 */
#include "platform/files/DirectoryListing.h"

#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Large enough that most folders are read by one system call.
constexpr long kBufferSize = 64 * 1024;

DirectoryListing::Type TypeOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return DirectoryListing::Type::Directory;
    if (S_ISREG(mode)) return DirectoryListing::Type::RegularFile;
    return DirectoryListing::Type::Other;
}

}  // namespace

DirectoryListing::DirectoryListing() : m_buffer(new char[kBufferSize]) {}

DirectoryListing::~DirectoryListing() {
    close();
}

bool DirectoryListing::open(const std::string& path) {
    close();
    // O_NOFOLLOW fails on a symbolic link in the last component, and O_DIRECTORY refuses anything
    // that is not a folder.
    m_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    m_filled = m_pos = 0;
    m_end = false;
    return m_fd >= 0;
}

void DirectoryListing::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool DirectoryListing::next(Entry& entry) {
    if (m_fd < 0) return false;
    if (m_pos >= m_filled) {
        if (m_end) return false;
        const ssize_t got = getdents64(m_fd, m_buffer.get(), kBufferSize);
        // Zero means the end of the folder and a negative value means an error. Both end the
        // listing until open() is called again.
        if (got <= 0) {
            m_end = true;
            return false;
        }
        m_filled = got;
        m_pos = 0;
    }
    const auto* record = reinterpret_cast<const dirent64*>(m_buffer.get() + m_pos);
    // d_reclen steps to the next record, which may lie past padding after the name.
    m_pos += record->d_reclen;
    entry.name = std::string_view(record->d_name);
    switch (record->d_type) {
        case DT_DIR:
            entry.type = Type::Directory;
            break;
        case DT_REG:
            entry.type = Type::RegularFile;
            break;
        case DT_UNKNOWN: {
            // Some file systems do not say; ask the entry itself.
            struct stat st;
            // AT_SYMLINK_NOFOLLOW keeps a link typed Other here as well.
            entry.type = fstatat(m_fd, record->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
                             ? TypeOfMode(st.st_mode)
                             : Type::Other;
            break;
        }
        default:
            entry.type = Type::Other;
            break;
    }
    return true;
}

std::uint64_t DirectoryListing::sizeOf(const Entry& entry) const {
    // The name is a view into the block just read, which ends it with a zero.
    struct stat st;
    if (m_fd < 0 || fstatat(m_fd, entry.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    return st.st_size < 0 ? 0 : std::uint64_t(st.st_size);
}

EntryId DirectoryListing::idOf(const Entry& entry, std::int64_t* size) const {
    struct stat st;
    if (m_fd < 0 || fstatat(m_fd, entry.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    // The size is given only for regular files, taken from the same stat as the id.
    if (size) *size = S_ISREG(st.st_mode) ? std::int64_t(st.st_size) : 0;
    return {st.st_dev, st.st_ino, true};
}

std::string CanonicalHostPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    // realpath fails when any component is missing, which gives an empty string.
    if (!resolved) return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

std::string JoinHostPath(const std::string& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    // A slash is added only when the folder does not end with one, so "/" and "a" give "/a", and
    // an empty folder also gives "/a".
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}
