#pragma once

#include "platform/files/PseudoFileSystems.h"
#include "platform/files/WorkStack.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The subfolders of one host folder and the size of each: the sum of the apparent sizes of the
// regular files in it and in every folder below it, as the file system reports them. Each
// subfolder's size is a walk of its own subtree; the walks share several threads and go in
// listing order, so the sizes settle roughly from the first subfolder to the last.
//
// Symbolic links are never followed and count for nothing (neither a linked folder nor a linked
// file is part of the tree); pseudo file systems are never entered; folders that cannot be
// listed add nothing.
class FolderSizes {
public:
    // Lists the subfolders of hostFolder ("." and ".." left out) in the order the file system
    // returns them. threads 0: WalkThreadCount(); pseudo null: the mount table of this process.
    explicit FolderSizes(const std::string& hostFolder, int threads = 0,
                         const PseudoFileSystems* pseudo = nullptr);
    // Stops the walks and waits for their threads.
    ~FolderSizes();
    FolderSizes(const FolderSizes&) = delete;
    FolderSizes& operator=(const FolderSizes&) = delete;

    // False when the folder could not be listed (then it has no subfolders).
    bool opened() const { return m_opened; }
    const std::vector<std::string>& subfolders() const { return m_names; }

    // Starts the walks. whenFinished, when given, is called once when every size is known, on
    // one of the walk's threads (right away on the caller's for a folder without subfolders).
    void start(std::function<void()> whenFinished = {});
    void wait();
    void stop();

    // How many subfolders, counted from the first, have their sizes known.
    std::size_t settled() const;
    // The size of subfolder i, once i < settled().
    std::uint64_t size(std::size_t i) const { return m_sizes[i].load(std::memory_order_relaxed); }

private:
    struct Job {
        std::string path;
        std::size_t top;
        bool nearPseudo;
    };

    void work();
    void walk(const Job& job, class DirectoryListing& listing, std::vector<Job>& found);

    std::string m_folder;
    bool m_opened = false;
    int m_threads = 0;
    PseudoFileSystems m_pseudo;
    std::vector<std::string> m_names;
    std::vector<Job> m_first;
    std::unique_ptr<std::atomic<std::uint64_t>[]> m_sizes;
    // Folders of each subtree not yet walked; 0 when its size is known.
    std::unique_ptr<std::atomic<std::int64_t>[]> m_open;
    mutable std::size_t m_settled = 0;
    WorkStack<Job> m_stack;
    std::vector<std::thread> m_workers;
    std::function<void()> m_whenFinished;
};
