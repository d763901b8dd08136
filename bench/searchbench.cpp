// The disk cleaner's search engine without a window: prints the path of every junk file below
// ROOT, one a line, in the order the cleaner lists them.
//
//   searchbench ROOT
#include "maintenance/JunkFilePatterns.h"
#include "platform/files/FileSearch.h"
#include "platform/files/MatchSpec.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: searchbench ROOT\n");
        return 2;
    }
    const std::string root = argv[1];
    const WildcardList patterns(JunkFilePatterns);
    FileSearch search(root, patterns, {});
    // The matches are taken while the walk goes on, as the cleaner's window takes them: what
    // has been handed over is let go.
    std::atomic<bool> done{false};
    search.start([&done] { done.store(true, std::memory_order_release); });
    std::string out;
    const auto take = [&] {
        search.take([&](const FileSearch::Match& match) {
            out += root;
            out += '/';
            if (!match.folder.empty()) {
                out += match.folder;
                out += '/';
            }
            out += match.name;
            out += '\n';
        });
    };
    while (!done.load(std::memory_order_acquire)) {
        take();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    search.wait();
    take();
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fprintf(stderr, "%llu entries scanned\n",
                 static_cast<unsigned long long>(search.scanned()));
    return 0;
}
