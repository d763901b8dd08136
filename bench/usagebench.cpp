// The disk-usage engine without a window: prints the size in bytes of every first-level folder
// of ROOT and its name, tab-separated, one a line, in listing order.
//
//   usagebench ROOT
#include "platform/files/FolderSizes.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: usagebench ROOT\n");
        return 2;
    }
    FolderSizes sizes(argv[1]);
    if (!sizes.opened()) {
        std::fprintf(stderr, "usagebench: cannot list %s\n", argv[1]);
        return 1;
    }
    sizes.start();
    sizes.wait();
    for (std::size_t i = 0; i < sizes.subfolders().size(); ++i)
        std::printf("%llu\t%s\n", static_cast<unsigned long long>(sizes.size(i)),
                    sizes.subfolders()[i].c_str());
    return 0;
}
