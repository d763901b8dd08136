// erase.exe: registered by the IE cache eraser to run once at the next start of Windows with the
// argument "eraseit". It finishes the erase the user confirmed: cached files that no entry of the
// cache names any more, because Windows still held them while the entries were removed, go.
// Wine starts it with WINEPREFIX naming the machine.

#include "platform/urlcache/CacheFolderEraser.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 || QByteArray(argv[1]).toLower() != "eraseit") {
        std::fputs(
            "usage: erase.exe eraseit\n"
            "Removes the cached files that no entry of the Internet Explorer cache of the Wine "
            "machine that WINEPREFIX names still lists.\n",
            stderr);
        return 2;
    }
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (const QString why = CacheFolderEraser::NotAMachine(prefix); !why.isEmpty()) {
        std::fprintf(stderr, "erase.exe: WINEPREFIX names no Wine machine: %s\n", qPrintable(why));
        return 1;
    }
    const CacheFolderEraser::Result result = CacheFolderEraser::RemoveUnlistedFiles(prefix);
    for (const QString& file : result.removed)
        std::printf("erase.exe: removed %s\n", qPrintable(file));
    for (const QString& problem : result.problems)
        std::fprintf(stderr, "erase.exe: %s\n", qPrintable(problem));
    return result.problems.isEmpty() ? 0 : 1;
}
