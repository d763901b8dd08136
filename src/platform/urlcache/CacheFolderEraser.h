#pragma once

#include <QString>
#include <QStringList>

// What erase.exe does when Windows starts it with "eraseit": it empties the folders of the
// machine's URL cache that could not be erased while Windows ran, index files included (Wine
// makes new containers on their next use). The folders are the content cache (Content.IE5 in
// the "Cache" shell folder, which the user may point anywhere), the "Cookies" folder and the
// "History" folder.
//
// Only folders inside the machine's own prefix are touched, reached without a symbolic link
// from the drive's root; inside them a link is removed as a link and never followed, and other
// file systems mounted below are left alone. A folder that is a drive's root or that holds the
// Windows or profile folder is refused: no cache lives there alone.
namespace CacheFolderEraser {

struct Result {
    QStringList emptied;   // host paths of the folders emptied
    QStringList problems;  // what could not be erased, each naming the folder or file
};

Result EmptyCacheFolders(const QString& prefixDir);

}  // namespace CacheFolderEraser
