#pragma once

#include "platform/files/EntryId.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The entries of one host folder in the order the file system returns them ("." and ".."
// included), read in large blocks. A symbolic link is an entry of its own, never the folder or
// file it points to. One object reads one folder at a time and can be reused.
class DirectoryListing {
public:
    enum class Type { Directory, RegularFile, Other };

    struct Entry {
        std::string_view name;  // valid until the next call of next()
        Type type = Type::Other;
    };

    DirectoryListing();
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    // Opens a folder by its host path, refusing a symbolic link in its last component. False
    // when the folder cannot be listed.
    bool open(const std::string& path);
    // The next entry; false at the end of the listing or when reading fails there.
    bool next(Entry& entry);
    // The apparent size of an entry of the open folder, as the file system reports it; 0 when
    // it cannot be had.
    std::uint64_t sizeOf(const Entry& entry) const;
    // The device and inode of an entry of the open folder, the entry itself and not what a link
    // points to; not known when it cannot be looked at (gone, or a folder without search right).
    // With `size`, the same look gives a regular file's size there (0 for anything else).
    EntryId idOf(const Entry& entry, std::int64_t* size = nullptr) const;
    void close();

private:
    int m_fd = -1;
    std::unique_ptr<char[]> m_buffer;
    long m_filled = 0;
    long m_pos = 0;
    bool m_end = false;
};

// The canonical host path of a folder (links and "." / ".." resolved); empty when it is missing.
std::string CanonicalHostPath(const std::string& path);
// folder/name, with one slash between them.
std::string JoinHostPath(const std::string& folder, std::string_view name);
