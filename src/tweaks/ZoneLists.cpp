/*
 * Imports one of four registry files that add site lists to Internet Explorer's Restricted zone or
 * take them out again, then reports the outcome in a message box. ImportOf maps each ZoneList to
 * its file name and its two messages. ImportZoneList runs the import on a worker thread while the
 * window's thread keeps painting under a wait cursor.
 */
#include "tweaks/ZoneLists.h"

#include "platform/machine/Prefix.h"
#include "platform/registry/HiveFiles.h"
#include "platform/registry/RegImport.h"
#include "stores/AppContext.h"
#include "ui/KeepPainting.h"
#include "ui/modDialogs.h"

#include <QCursor>
#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <thread>

using namespace modDialogs;

namespace {

struct ListImport {
    const char* file;
    const char* done;
    const char* failed;
};

// The table is indexed by the enum's value, so its rows must keep ZoneList's order: add and remove
// for IE Spy Ads, then add and remove for Adult Sites.
const ListImport& ImportOf(ZoneList list) {
    static const ListImport imports[] = {
        {"ie-ads.reg", "IE Spy Ads has been added to the Restricted Zone",
         "IE Spy Ads could not be added to the Restricted Zone."},
        {"ie-ads-uninst.reg", "IE Spy Ads has been removed from the Restricted Zone",
         "IE Spy Ads could not be removed from the Restricted Zone."},
        {"adult.reg", "Adult Sites have been added to the Restricted Zone",
         "Adult Sites could not be added to the Restricted Zone."},
        {"adult-uninst.reg", "Adult Sites have been removed from the Restricted Zone",
         "Adult Sites could not be removed from the Restricted Zone."},
    };
    return imports[static_cast<int>(list)];
}

// A list of tens of thousands of sites takes a while to import; it runs beside the window's
// thread, which keeps painting meanwhile (clicks and keys wait until it is done).
bool ImportBesideTheWindow(HiveFiles& hives, const QString& file, QString* error) {
    // The worker sets `imported` and `error` before `done`. The loop waits for `done`, and join()
    // makes both values readable here.
    std::atomic<bool> done{false};
    bool imported = false;
    std::thread worker([&] {
        imported = ImportRegFile(hives, file, error);
        done = true;
    });
    // The window repaints about every 10 ms until the worker finishes, and the loop body runs at
    // least once even for an import that ends at once.
    do {
        KeepPainting::Paint();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (!done);
    worker.join();
    return imported;
}

}  // namespace

QString ZoneListFile(ZoneList list) {
    return QString::fromLatin1(ImportOf(list).file);
}

QString ZoneListDone(ZoneList list) {
    return QString::fromLatin1(ImportOf(list).done);
}

void ImportZoneList(AppContext& ctx, ZoneList list, QWidget* dialogParent) {
    const ListImport& import = ImportOf(list);
    // The hive files are those of the context's prefix directory.
    HiveFiles hives(ctx.prefix.dir());
    QString error;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool imported = ImportBesideTheWindow(
        hives, ctx.appFolder + QLatin1Char('/') + QLatin1String(import.file), &error);
    // The wait cursor is restored before either message box appears.
    QGuiApplication::restoreOverrideCursor();
    if (imported)
        MsgBox(QString::fromLatin1(import.done), vbInformation | vbOKOnly, AppTitle, dialogParent);
    else
        MsgBox(QString::fromLatin1(import.failed) + QStringLiteral("\r\n\r\n") + error,
               vbCritical | vbOKOnly, AppTitle, dialogParent);
}
