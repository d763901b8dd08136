#pragma once

#include <QString>
#include <QStringList>

// What erase.exe does when Windows starts it with "eraseit": it finishes the erase of the URL
// cache the user confirmed. The erase itself removed the entries from the index files; what is
// left are cached files that no live entry names any more: files of removed entries that could
// not be deleted then (leaked entries), of entries removed while in use (pending delete), and
// files the index lost track of. Those are removed. The index files, the container folders and
// every file of an entry still in the cache (the cookies the user kept) stay.
//
// A container folder is touched only when it holds a valid index.dat of a version we know and
// nothing but a cache: the index, the cache subfolders its header lists, and files named the way
// Wine and Internet Explorer name cached files ("logo[0].gif", "QQOMO24A.txt"). A folder holding
// anything else (a shell folder pointed at "My Documents") is left alone entirely. Only folders
// inside the machine's own prefix are touched, reached from the drive's root without a symbolic
// link and without crossing into another mount; inside them links are never followed and mounts
// never entered.
namespace CacheFolderEraser {

struct Result {
    QStringList removed;   // host paths of the cached files removed
    QStringList problems;  // what was left alone and why, each naming the folder or file
};

// Empty when dir is a Wine machine (a folder holding the two hive files Wine writes and its C:
// drive), else why not.
QString NotAMachine(const QString& dir);

// Removes the cached files no live entry names from the machine's three containers (content,
// Cookies, History).
Result RemoveUnlistedFiles(const QString& prefixDir);

}  // namespace CacheFolderEraser
