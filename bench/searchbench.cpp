// The disk cleaner's search engine without a window: prints the path of every junk file below
// ROOT, one a line, in the order the cleaner lists them.
//
//   searchbench ROOT
#include "maintenance/JunkFilePatterns.h"
#include "platform/files/FileSearch.h"
#include "platform/files/MatchSpec.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: searchbench ROOT\n");
        return 2;
    }
    const std::string root = argv[1];
    const WildcardList patterns(JunkFilePatterns);
    FileSearch search(root, patterns, {});
    search.start();
    search.wait();
    std::string out;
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
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fprintf(stderr, "%llu entries scanned\n",
                 static_cast<unsigned long long>(search.scanned()));
    return 0;
}
