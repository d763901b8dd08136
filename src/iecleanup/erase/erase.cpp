// erase.exe: registered by the IE cache eraser to run once at the next start of Windows with the
// argument "eraseit". It empties the cache folders that could not be erased while Windows ran.
// Wine starts it with WINEPREFIX naming the machine.

#include "platform/urlcache/CacheFolderEraser.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 || QByteArray(argv[1]).toLower() != "eraseit") {
        std::fputs(
            "usage: erase.exe eraseit\n"
            "Empties the Internet Explorer cache, Cookies and History folders of the Wine "
            "machine that WINEPREFIX names.\n",
            stderr);
        return 2;
    }
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (prefix.isEmpty() || !QFileInfo(prefix + QStringLiteral("/system.reg")).isFile()) {
        std::fprintf(stderr, "erase.exe: WINEPREFIX does not name a Wine machine (%s)\n",
                     qPrintable(prefix));
        return 1;
    }
    const CacheFolderEraser::Result result = CacheFolderEraser::EmptyCacheFolders(prefix);
    for (const QString& folder : result.emptied)
        std::printf("erase.exe: emptied %s\n", qPrintable(folder));
    for (const QString& problem : result.problems)
        std::fprintf(stderr, "erase.exe: %s\n", qPrintable(problem));
    return result.problems.isEmpty() ? 0 : 1;
}
