#pragma once

#include "platform/files/EntryId.h"
#include "platform/files/PseudoFileSystems.h"
#include "platform/files/WorkStack.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class WildcardList;

// The search of a folder tree for files whose names match a wildcard list, on several threads.
//
// Every entry of every folder searched is looked at, "." and ".." included; an entry that is a
// folder is searched in turn (when subfolders are wanted) unless its name begins with a full
// stop; every other entry, a symbolic link included, is a file and is matched by name. Links
// are never followed and pseudo file systems never entered; a folder that cannot be listed is
// skipped. Each folder is read once, by whichever thread gets to it, yet the matches are
// handed over in one fixed order: depth first, a subfolder's matches at the point where the
// subfolder turns up in its parent's listing, in the order the file system lists entries.
class FileSearch {
public:
    struct Options {
        bool recurse = true;
        int threads = 0;  // 0: WalkThreadCount()
        // Where pseudo file systems are mounted; null: the mount table of this process.
        const PseudoFileSystems* pseudo = nullptr;
    };

    // hostRoot: the folder to search. The list must outlive the search.
    FileSearch(const std::string& hostRoot, const WildcardList& patterns, Options options);
    // Stops the search and waits for its threads.
    ~FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // Starts the threads. whenFinished, when given, is called once on one of them after the
    // last folder has been read (right away on the caller's thread for a root that cannot be
    // listed).
    void start(std::function<void()> whenFinished = {});
    // Waits until every folder has been read (or the search was stopped).
    void wait();
    // Ends the search early: folders not yet read are left out.
    void stop();
    bool finished() const { return m_finished.load(std::memory_order_acquire); }

    // Entries looked at so far; exact once finished.
    std::uint64_t scanned() const { return m_scanned.load(std::memory_order_relaxed); }

    // One matching entry, valid during the call that hands it over.
    struct Match {
        std::string_view folder;      // relative to the root, names joined by '/'; empty: the root
        std::string_view hostFolder;  // the folder's host path, as the walk reached it
        std::string_view name;        // the entry's name, byte for byte
        EntryId id;                   // the entry as the walk saw it
        std::int64_t size;            // a regular file's size then; 0 for anything else
    };

    // Hands over, in result order, the matches whose place is settled and that were not handed
    // over before; returns their number. Call from one thread at a time.
    using Found = std::function<void(const Match& match)>;
    std::size_t take(const Found& found);

private:
    struct Node;
    struct Item {
        std::unique_ptr<Node> folder;  // a subfolder, or else
        std::string name;              // a matching file
        EntryId id;
        std::int64_t size = 0;
    };
    struct Node {
        std::string path;
        bool nearPseudo = false;  // a pseudo file system is mounted somewhere below
        std::vector<Item> items;
        std::atomic<bool> listed{false};
    };
    struct Frame {
        Node* node;
        std::size_t next;
    };

    void work();
    void list(Node& node, class DirectoryListing& listing, std::vector<Node*>& subfolders);
    void finishWalk();

    const WildcardList& m_patterns;
    Options m_options;
    PseudoFileSystems m_pseudo;
    std::unique_ptr<Node> m_root;
    std::size_t m_rootLength = 0;
    WorkStack<Node*> m_stack;
    std::vector<std::thread> m_threads;
    std::function<void()> m_whenFinished;
    std::atomic<std::uint64_t> m_scanned{0};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_stopped{false};
    std::vector<Frame> m_cursor;
};
