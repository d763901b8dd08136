// The tool's own URL cache code from the command line, for tools/wine-urlcache/check.sh:
//   veltrane-urlcache PREFIX list              every entry: container, URL, cached file
//   veltrane-urlcache PREFIX delete URL...     removes the entries, as the eraser does
//   veltrane-urlcache PREFIX register-erase    writes RunOnce as the eraser does

#include "iecleanup/CacheEraser.h"
#include "platform/machine/AppFolder.h"
#include "platform/urlcache/UrlCache.h"
#include "stores/Machine.h"

#include <QString>

#include <cstdio>

// Exits with 2 on bad usage or an unknown command, 1 when a step fails, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: veltrane-urlcache PREFIX list|delete URL...|register-erase\n", stderr);
        return 2;
    }
    Machine machine(QString::fromLocal8Bit(argv[1]), ApplicationFolder());
    const QByteArray command = argv[2];
    UrlCache cache(machine.prefix, machine.environment);
    if (command == "list") {
        // Indexed by the UrlCache::Container value, so the order here must match the containers'
        // numbering.
        static const char* const kNames[] = {"content", "cookies", "history"};
        for (UrlCache::Container c : UrlCache::kContainers)
            for (const UrlCacheRecord& r : cache.Entries(c))
                std::printf("%s\t%s\t%s\n", kNames[c], r.url.constData(), r.localName.constData());
        // Problems met while reading go to stderr but do not change the exit status.
        for (const QString& problem : cache.Problems())
            std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 0;
    }
    if (command == "delete") {
        int status = 0;
        for (int i = 3; i < argc; ++i)
            if (!cache.Remove(QByteArray(argv[i]))) {
                std::fprintf(stderr, "not removed: %s\n", argv[i]);
                // A URL that is not removed sets the status to 1, but the remaining URLs are still
                // tried and Commit still runs once after all of them.
                status = 1;
            }
        QString error;
        if (!cache.Commit(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return status;
    }
    if (command == "register-erase") {
        CacheEraser eraser(machine.ctx);
        const QString commandLine = eraser.EraseCommandLine();
        // An empty command line counts as a failure without any attempt to register it; both
        // failure cases print what machine.failures reports.
        if (commandLine.isEmpty() || !eraser.RegisterAtNextStart(commandLine)) {
            std::fprintf(stderr, "not registered: %s\n",
                         qPrintable(machine.failures.describe(commandLine)));
            return 1;
        }
        // On success, the registered command line goes to stdout.
        std::printf("%s\n", qPrintable(commandLine));
        return 0;
    }
    std::fprintf(stderr, "unknown command %s\n", command.constData());
    return 2;
}
