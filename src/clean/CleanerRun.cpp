#include "clean/CleanerRun.h"

#include "iecleanup/CacheEraser.h"
#include "maintenance/DiskCleaner.h"
#include "maintenance/TempFolderCleaner.h"
#include "platform/files/FolderDelete.h"
#include "platform/machine/DosPath.h"
#include "platform/machine/Prefix.h"
#include "platform/registry/HiveFiles.h"
#include "stores/AppContext.h"

#include <QSet>

#include <algorithm>
#include <chrono>
#include <semaphore>

namespace {

const QString kOutside = QStringLiteral(
    "it lies outside the folder of the Windows machine, and Veltrane asks before such files "
    "move: use the Disk Cleaner's window for it");
const QString kEntryStays =
    QStringLiteral("the cache would not remove it: it is in use, or its index file is damaged");

CleanerRun Junk(AppContext& ctx, const CleanCommand& cmd, bool apply) {
    CleanerRun run{Cleaner::Junk, {}, {}, {}};
    DiskCleaner cleaner(ctx.prefix);
    // The window warns and lets the user go on; a script has nobody to ask.
    if (cleaner.MachineRunning()) {
        run.refused = WineRunningMessage(ctx.prefix.dir());
        return run;
    }
    for (const QString& root : cmd.drives) {
        if (ctx.prefix.toHost(root).isEmpty()) {
            run.notes.append(QStringLiteral("The machine has no drive %1, so it was not searched.")
                                 .arg(root.left(2).toUpper()));
            continue;
        }
        // The files are taken while the walk goes on, as the window takes them, so that the
        // search lets go of the folders it has handed over.
        std::binary_semaphore finished(0);
        cleaner.BeginSearch(root, cmd.subfolders, [&finished] { finished.release(); });
        QList<FoundFile> found;
        while (!finished.try_acquire_for(std::chrono::milliseconds(10)))
            found += cleaner.TakeFound();
        found += cleaner.TakeFound();
        for (const FoundFile& file : found) {
            CleanItem item{file.text, file.size, true, {}};
            if (cleaner.OutsideMachine(file)) {
                item.goes = false;
                item.reason = kOutside;
            } else if (apply) {
                item.goes = DiskCleaner::Recycle(file, &item.reason);
            }
            run.items.append(item);
        }
    }
    return run;
}

// The DOS path of an entry below a temporary folder, each name as the Disk Cleaner shows it.
QString TempText(const TempFolderCleaner::Folder& folder, const FolderEntry& entry) {
    QString text = folder.dos;
    if (!text.endsWith(QLatin1Char('\\'))) text += QLatin1Char('\\');
    text += DosDisplayPath(entry.relative);
    if (entry.folder) text += QLatin1Char('\\');
    return text;
}

CleanerRun Temp(AppContext& ctx, bool apply) {
    CleanerRun run{Cleaner::Temp, {}, {}, {}};
    TempFolderCleaner cleaner(ctx);
    const auto report = [&](const TempFolderCleaner::Folder& folder, const FolderEntry& entry) {
        run.items.append(CleanItem{TempText(folder, entry), entry.size, entry.goes, entry.reason});
    };
    const TempFolderCleaner::Result result =
        apply ? cleaner.Clean(report) : cleaner.Preview(report);
    run.refused = result.refused;
    run.notes = result.notes;
    return run;
}

bool Belongs(Cleaner cleaner, const CacheEraser::Entry& entry) {
    if (CacheEraser::IsCookie(entry.text)) return cleaner == Cleaner::Cookies;
    if (entry.container == UrlCache::History) return cleaner == Cleaner::History;
    return cleaner == Cleaner::IeCache;
}

// The cookie cleaner and the cache eraser tell cookies from the rest by the URL; History is the
// History container's other entries, and the cache everything else.
CleanerRun Cache(Cleaner which, AppContext& ctx, bool apply) {
    CleanerRun run{which, {}, {}, {}};
    CacheEraser eraser(ctx);
    if (!eraser.CanChange(&run.refused)) return run;
    QList<CacheEraser::Entry> entries;
    for (const CacheEraser::Entry& entry : eraser.Entries())
        if (Belongs(which, entry)) entries.append(entry);
    run.notes = eraser.Problems();
    // Removed in memory alone, an entry says whether a clean would remove it; only Commit
    // changes the disk.
    for (const CacheEraser::Entry& entry : entries) {
        const bool removed = eraser.Remove(entry);
        run.items.append(
            CleanItem{entry.text, qint64(entry.size), removed, removed ? QString() : kEntryStays});
    }
    if (!apply) return run;
    QString error;
    if (eraser.Commit(&error)) return run;
    // Containers written before the failure stay written: what is still listed stayed.
    const auto key = [](const CacheEraser::Entry& entry) {
        return QByteArray::number(int(entry.container)) + ' ' + entry.url;
    };
    QSet<QByteArray> listed;
    CacheEraser after(ctx);
    for (const CacheEraser::Entry& entry : after.Entries()) listed.insert(key(entry));
    for (qsizetype i = 0; i < run.items.size(); ++i) {
        CleanItem& item = run.items[i];
        if (item.goes && listed.contains(key(entries[i]))) {
            item.goes = false;
            item.reason = error;
        }
    }
    return run;
}

}  // namespace

qint64 CleanerRun::going() const {
    return std::count_if(items.begin(), items.end(), [](const CleanItem& i) { return i.goes; });
}

qint64 CleanerRun::staying() const {
    return items.size() - going();
}

qint64 CleanerRun::bytes() const {
    qint64 total = 0;
    for (const CleanItem& item : items)
        if (item.goes) total += item.size;
    return total;
}

CleanerRun RunCleaner(Cleaner cleaner, AppContext& ctx, const CleanCommand& cmd, bool apply) {
    switch (cleaner) {
        case Cleaner::Junk:
            return Junk(ctx, cmd, apply);
        case Cleaner::Temp:
            return Temp(ctx, apply);
        case Cleaner::IeCache:
        case Cleaner::Cookies:
        case Cleaner::History:
            break;
    }
    return Cache(cleaner, ctx, apply);
}
