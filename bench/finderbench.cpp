// Driver for bench/finders.sh: makes a machine with a large shared-DLL list and App Paths key,
// then searches (and removes) as the Shared DLL's and App Paths panels do.

#include "maintenance/AppPathFinder.h"
#include "maintenance/SharedDllFinder.h"
#include "stores/Machine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdio>

namespace {

// Creates the parent folders first, since the generated paths go several levels below the machine
// folder. The result is true only when the file opens and every byte is written. A failed mkpath
// is not checked here; it surfaces as a failed open.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A machine whose shared-DLL list has `values` entries spread over 40 folders (every other file
// is there) and whose App Paths key has `apps` subkeys (every other program is there).
int generate(const QString& dir, int values, int apps) {
    // The shared-DLL values are built in their own buffer and appended only after the loop, so
    // that all of them sit under the single SharedDlls key header.
    QByteArray system =
        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n"
        "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1700000000\n"
        "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n";
    QByteArray dlls =
        "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\SharedDlls] "
        "1700000000\n";
    // Example: i = 41 lists "C:\Program Files\Vendor1\LIB41.DLL", but i is odd, so no file is
    // written and the entry is one the search must report. i = 40 writes drive_c/Program
    // Files/vendor0/lib40.dll, lower-cased unlike its registry entry. With VALUES = 100, 50 files
    // exist.
    for (int i = 0; i < values; ++i) {
        const QByteArray folder = "Vendor" + QByteArray::number(i % 40);
        const QByteArray file = "LIB" + QByteArray::number(i) + ".DLL";
        dlls += "\"C:\\\\Program Files\\\\" + folder + "\\\\" + file + "\"=dword:00000001\n";
        if (i % 2 == 0 &&
            !writeFile(dir + "/drive_c/Program Files/" + folder.toLower() + "/" + file.toLower(),
                       "MZ"))
            return 1;
    }
    system += dlls;
    // Each program gets its own subkey whose default value is an expandable string built on
    // %ProgramFiles%. Files for even i are written under App<i>/APP<i>.EXE, in the same case as
    // the registry.
    for (int i = 0; i < apps; ++i) {
        const QByteArray name = "APP" + QByteArray::number(i) + ".EXE";
        system += "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\" + name +
                  "] 1700000000\n@=str(2):\"%ProgramFiles%\\\\App" + QByteArray::number(i) +
                  "\\\\" + name + "\"\n";
        if (i % 2 == 0 && !writeFile(dir + "/drive_c/Program Files/App" + QString::number(i) + "/" +
                                         QString::fromLatin1(name),
                                     "MZ"))
            return 1;
    }
    const QByteArray user =
        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000"
        "\n\n#arch=win32\n";
    // The user hive holds only its header. Any failed write makes the exit status 1.
    if (!writeFile(dir + "/system.reg", system) || !writeFile(dir + "/user.reg", user)) return 1;
    QDir().mkpath(dir + "/dosdevices");
    // The relative target "../drive_c" resolves against dosdevices, so C: points at this machine's
    // drive_c. The link fails if c: already exists, so generating twice into one folder returns 1.
    return QFile::link("../drive_c", dir + "/dosdevices/c:") ? 0 : 1;
}

// The clock starts after the Machine is opened, so the reported time covers only Search and, when
// asked, Remove.
int run(const QString& what, const QString& dir, bool remove) {
    Machine machine(dir, QString());
    QElapsedTimer clock;
    clock.start();
    int found = 0, searched = 0;
    // Starts true so that a search-only run reports nothing about removal and exits 0.
    bool removed = true;
    if (what == QLatin1String("dlls")) {
        SharedDllFinder finder(machine.ctx);
        const SharedDllFinder::Result r = finder.Search();
        found = int(r.missing.size());
        searched = r.searched;
        if (remove) removed = finder.Remove(r.missing);
    } else {
        AppPathFinder finder(machine.ctx);
        const AppPathFinder::Result r = finder.Search();
        found = int(r.missing.size());
        searched = r.searched;
        QStringList keys;
        // This finder's Remove takes subkey names rather than the result entries, so the names are
        // gathered first.
        for (const auto& e : r.missing) keys.append(e.subkey);
        if (remove) removed = finder.Remove(keys);
    }
    // Example line: "dlls: 500 of 1000 invalid, removed, 37 ms". The middle part is empty on a
    // search.
    std::fprintf(stderr, "%s: %d of %d invalid%s, %lld ms\n", qPrintable(what), found, searched,
                 remove ? (removed ? ", removed" : ", NOT removed") : "",
                 static_cast<long long>(clock.elapsed()));
    return removed ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Drops the program's own name, so args[0] is the mode.
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == QLatin1String("generate"))
        return generate(args[1], args[2].toInt(), args[3].toInt());
    if (args.size() == 3 && (args[0] == QLatin1String("search") || args[0] == "remove") &&
        (args[1] == QLatin1String("dlls") || args[1] == QLatin1String("apps")))
        return run(args[1], args[2], args[0] == QLatin1String("remove"));
    // Any other count or word ends here with the usage text and status 2, distinct from the 1 of a
    // failed run.
    std::fprintf(stderr,
                 "usage: finderbench generate DIR VALUES APPS\n"
                 "       finderbench search|remove dlls|apps DIR\n");
    return 2;
}
