#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One item of the desktop's Trash.
struct TrashedItem {
    QString name;          // the name it had before it was deleted
    QString originalPath;  // host path it was deleted from
    QDateTime deleted;     // local time; invalid when the trash did not record it
    QString hostPath;      // the item inside the trash's files/ folder
    bool isFolder = false;
};

// The freedesktop.org Trash, read only: what the Recycle Bin shows. The same folders that GIO's
// g_file_trash fills: the home trash in the user's data folder, and .Trash/<uid> or
// .Trash-<uid> at the top of every other mounted file system.
namespace TrashListing {

// The home trash: "Trash" in the user's data folder as GLib sees it (XDG_DATA_HOME, read once
// per process).
QString HomeTrash();
// The items of one trash folder (holding files/ and info/), ordered by name. topDir is the top of
// the file system for a trash whose records give paths relative to it; empty for the home trash.
// An item without its record, or a record without its item, is left out.
QList<TrashedItem> ItemsOf(const QString& trashFolder, const QString& topDir = {});
// The items of every trash folder.
QList<TrashedItem> AllItems();

}  // namespace TrashListing
