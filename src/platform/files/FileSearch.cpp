/*
 * Walks a folder tree on several threads into a tree of Nodes, each holding its subfolders and
 * matching files in listing order, and replays that tree in one fixed depth-first order through
 * take(). Worker threads pop folders from the shared WorkStack, fill a Node's items, set its
 * listed flag and hand the subfolders they found back to the stack. take() follows a cursor of
 * frames down the tree and pauses at the first Node not yet listed, so its output never depends on
 * which thread read which folder. Each subtree is freed as soon as take has handed it over.
 */
#include "platform/files/FileSearch.h"

#include "platform/files/DirectoryListing.h"
#include "platform/files/MatchSpec.h"

#include <cstdlib>

FileSearch::FileSearch(const std::string& hostRoot, const WildcardList& patterns, Options options)
    : m_patterns(patterns),
      m_options(options),
      m_pseudo(options.pseudo ? *options.pseudo : PseudoFileSystems::Mounted()),
      m_root(std::make_unique<Node>()) {
    m_root->path = hostRoot.empty() ? std::string() : CanonicalHostPath(hostRoot);
    // A root inside a pseudo file system is searched as if it could not be listed: the empty path
    // makes start finish at once with no matches.
    if (m_pseudo.covers(m_root->path)) m_root->path.clear();
    m_root->nearPseudo = m_pseudo.leadsTo(m_root->path);
    m_rootLength = m_root->path.size();
    // The cursor starts on the root, so take has a frame to look at before any thread runs.
    m_cursor.push_back({m_root.get(), 0});
    if (m_options.threads <= 0) m_options.threads = WalkThreadCount();
}

FileSearch::~FileSearch() {
    stop();
    wait();
}

void FileSearch::start(std::function<void()> whenFinished) {
    m_whenFinished = std::move(whenFinished);
    // take waits on listed; setting it here lets take pop the root frame, which has no items, and
    // return 0.
    if (m_root->path.empty()) {
        m_root->listed.store(true, std::memory_order_release);
        finishWalk();
        return;
    }
    std::vector<Node*> first{m_root.get()};
    m_stack.push(first);
    for (int i = 0; i < m_options.threads; ++i) m_threads.emplace_back([this] { work(); });
}

void FileSearch::wait() {
    for (std::thread& thread : m_threads)
        if (thread.joinable()) thread.join();
}

void FileSearch::stop() {
    m_stopped.store(true, std::memory_order_relaxed);
    m_stack.stop();
}

void FileSearch::work() {
    DirectoryListing listing;
    std::vector<Node*> subfolders;
    while (const std::optional<Node*> job = m_stack.pop()) {
        Node& node = **job;
        // Once stopped, remaining folders are popped but not read; marking them listed anyway
        // keeps take from waiting on them forever, and they hand over nothing.
        if (!m_stopped.load(std::memory_order_relaxed)) list(node, listing, subfolders);
        // The release store publishes items, which take reads only after its acquire load sees
        // listed.
        node.listed.store(true, std::memory_order_release);
        if (m_stack.finish(subfolders)) finishWalk();
    }
}

void FileSearch::list(Node& node, DirectoryListing& listing, std::vector<Node*>& subfolders) {
    if (!listing.open(node.path)) return;
    std::uint64_t count = 0;
    DirectoryListing::Entry entry;
    while (listing.next(entry)) {
        // The count includes "." and ".." and every entry skipped below, so scanned counts entries
        // looked at, not matches.
        ++count;
        if (entry.type == DirectoryListing::Type::Directory) {
            // Covers "." and "..": a folder whose name begins with a full stop is never entered.
            if (entry.name.front() == '.' || !m_options.recurse) continue;
            std::string path = JoinHostPath(node.path, entry.name);
            if (node.nearPseudo && m_pseudo.isMountPoint(path)) continue;
            auto sub = std::make_unique<Node>();
            sub->nearPseudo = node.nearPseudo && m_pseudo.leadsTo(path);
            sub->path = std::move(path);
            subfolders.push_back(sub.get());
            // The subfolder's item sits at its place in the parent's listing, which is where take
            // later descends into it.
            node.items.push_back({std::move(sub), {}, {}});
        } else if (m_patterns.matches(entry.name)) {
            std::int64_t size = 0;
            const EntryId id = listing.idOf(entry, &size);
            node.items.push_back({nullptr, std::string(entry.name), id, size});
        }
    }
    listing.close();
    m_scanned.fetch_add(count, std::memory_order_relaxed);
}

void FileSearch::finishWalk() {
    m_finished.store(true, std::memory_order_release);
    if (m_whenFinished) m_whenFinished();
}

std::size_t FileSearch::take(const Found& found) {
    std::size_t handed = 0;
    while (!m_cursor.empty()) {
        Frame& frame = m_cursor.back();
        Node& node = *frame.node;
        // Matches after an unlisted folder have no settled place yet, so take stops here and a
        // later call resumes from this same frame.
        if (!node.listed.load(std::memory_order_acquire)) break;
        if (frame.next == node.items.size()) {
            m_cursor.pop_back();
            // Everything of that folder has been handed over: let it go.
            if (!m_cursor.empty()) {
                Frame& parent = m_cursor.back();
                // The frame just popped was entered from the item before parent.next, because next
                // was advanced before the push.
                parent.node->items[parent.next - 1].folder.reset();
            }
            continue;
        }
        Item& item = node.items[frame.next++];
        if (item.folder) {
            m_cursor.push_back({item.folder.get(), 0});
            continue;
        }
        // The root's length plus its separator is cut, except for root "/", where no extra slash
        // follows: root "/home/u" with folder "/home/u/a/b" gives "a/b"; root "/" with folder
        // "/etc" gives "etc".
        const std::string_view relative =
            node.path.size() > m_rootLength
                ? std::string_view(node.path).substr(m_rootLength + (m_rootLength > 1 ? 1 : 0))
                : std::string_view();
        found({relative, node.path, item.name, item.id, item.size});
        ++handed;
    }
    return handed;
}
