/*
 * Lists a folder's immediate subfolders on the calling thread, then sizes each subfolder's subtree
 * on worker threads that share one WorkStack of Jobs. Every Job carries the index of the top
 * subfolder it belongs to, so bytes and outstanding-folder counts are summed per subfolder in
 * m_sizes and m_open. A count of 0 means that subtree is done, and settled() reports the length of
 * the leading run of finished subfolders.
 */
#include "platform/files/FolderSizes.h"

#include "platform/files/DirectoryListing.h"

#include <cstdlib>

namespace {

bool IsDots(std::string_view name) {
    return name == "." || name == "..";
}

}  // namespace

FolderSizes::FolderSizes(const std::string& hostFolder, int threads,
                         const PseudoFileSystems* pseudo)
    : m_threads(threads > 0 ? threads : WalkThreadCount()),
      m_pseudo(pseudo ? *pseudo : PseudoFileSystems::Mounted()) {
    m_folder = hostFolder.empty() ? std::string() : CanonicalHostPath(hostFolder);
    DirectoryListing listing;
    // A folder inside a pseudo file system is treated as unlisted: no subfolders, and opened() is
    // false.
    m_opened = !m_folder.empty() && !m_pseudo.covers(m_folder) && listing.open(m_folder);
    if (!m_opened) return;
    const bool nearPseudo = m_pseudo.leadsTo(m_folder);
    DirectoryListing::Entry entry;
    while (listing.next(entry)) {
        if (entry.type != DirectoryListing::Type::Directory || IsDots(entry.name)) continue;
        std::string path = JoinHostPath(m_folder, entry.name);
        const std::size_t top = m_names.size();
        // The name is kept even for a pseudo mount point, which gets no Job: its count stays 0, so
        // it settles at once with size 0.
        m_names.emplace_back(entry.name);
        // A pseudo file system's folder is listed with nothing in it.
        if (nearPseudo && m_pseudo.isMountPoint(path)) continue;
        const bool below = nearPseudo && m_pseudo.leadsTo(path);
        m_first.push_back({std::move(path), top, below});
    }
    m_sizes.reset(new std::atomic<std::uint64_t>[m_names.size()]);
    m_open.reset(new std::atomic<std::int64_t>[m_names.size()]);
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        m_sizes[i].store(0, std::memory_order_relaxed);
        m_open[i].store(0, std::memory_order_relaxed);
    }
    // Each subfolder with a Job starts with one open folder, the subfolder itself.
    for (const Job& job : m_first) m_open[job.top].store(1, std::memory_order_relaxed);
}

FolderSizes::~FolderSizes() {
    stop();
    wait();
}

void FolderSizes::start(std::function<void()> whenFinished) {
    m_whenFinished = std::move(whenFinished);
    if (m_first.empty()) {
        // With nothing to walk no worker would ever call the callback, so it runs here.
        if (m_whenFinished) m_whenFinished();
        return;
    }
    m_stack.push(m_first);
    for (int i = 0; i < m_threads; ++i) m_workers.emplace_back([this] { work(); });
}

void FolderSizes::wait() {
    for (std::thread& thread : m_workers)
        if (thread.joinable()) thread.join();
}

void FolderSizes::stop() {
    m_stack.stop();
}

std::size_t FolderSizes::settled() const {
    // The cached prefix only grows, because once a count is 0 no Job of that subtree is left to
    // raise it. The acquire load pairs with the workers' acq_rel decrement, so size(i) read
    // afterwards sees every byte added.
    while (m_settled < m_names.size() && m_open[m_settled].load(std::memory_order_acquire) == 0)
        ++m_settled;
    return m_settled;
}

void FolderSizes::work() {
    DirectoryListing listing;
    std::vector<Job> found;
    while (const std::optional<Job> job = m_stack.pop()) {
        walk(*job, listing, found);
        // The subtree's new folders are counted before this one is let go, so that its count
        // reaches 0 only when the whole subtree is done.
        m_open[job->top].fetch_add(std::int64_t(found.size()), std::memory_order_relaxed);
        // For example, a top subfolder holding two folders goes 1, then 3, then 2 after its own
        // walk, and reaches 0 only after both children and everything below them have been walked.
        m_open[job->top].fetch_sub(1, std::memory_order_acq_rel);
        if (m_stack.finish(found) && m_whenFinished) m_whenFinished();
    }
}

void FolderSizes::walk(const Job& job, DirectoryListing& listing, std::vector<Job>& found) {
    // A folder that cannot be opened adds no bytes and no Jobs; work still takes its one off the
    // count.
    if (!listing.open(job.path)) return;
    std::uint64_t bytes = 0;
    DirectoryListing::Entry entry;
    while (listing.next(entry)) {
        if (entry.type == DirectoryListing::Type::RegularFile) {
            bytes += listing.sizeOf(entry);
        } else if (entry.type == DirectoryListing::Type::Directory && !IsDots(entry.name)) {
            std::string path = JoinHostPath(job.path, entry.name);
            // Mount points are looked up only where a pseudo file system is known to lie below,
            // and a pseudo mount point adds neither bytes nor Jobs.
            if (job.nearPseudo && m_pseudo.isMountPoint(path)) continue;
            const bool below = job.nearPseudo && m_pseudo.leadsTo(path);
            found.push_back({std::move(path), job.top, below});
        }
    }
    listing.close();
    m_sizes[job.top].fetch_add(bytes, std::memory_order_relaxed);
}
