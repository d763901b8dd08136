#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

// One entry below the folder FolderDelete works on, and what becomes of it.
struct FolderEntry {
    std::string hostPath;   // as the walk reached it, byte for byte
    std::string relative;   // below the folder, names joined by '/'
    bool folder = false;    // a folder (entered), as opposed to a file or a link
    std::int64_t size = 0;  // a regular file's bytes; 0 for the rest
    bool goes = false;      // removed (or, in a preview, would be)
    QString reason;         // why it stays
};

struct FolderDeleteOptions {
    bool preview = false;  // only walk and report: nothing is deleted
    // Called once per entry, so that a window can keep repainting through a long run.
    std::function<void()> visited;
    // Called once per entry below the folder, a folder after everything inside it.
    std::function<void(const FolderEntry&)> report;
};

// Deletes a host folder's tree as the scripting file-system object does without forcing: every
// subfolder depth first, then every file, then, unless blnContentOnly, the folder itself. What
// cannot be deleted stays and the rest goes on. A file or folder that the Windows machine sees
// as read-only (its owner may not write it, which is how Wine shows the attribute) stays, and so
// does a folder that still holds something. Symbolic links are never followed: a link is
// deleted as a link, and nothing outside the folder is touched. A missing folder, or a link in
// place of the folder (with or without a trailing slash), is left alone. Nothing below a mount
// point inside the folder is entered. `visited`, when given, is called once per entry, so that
// a window can keep repainting through a long run.
void FolderDelete(const QString& strBaseFolder, bool blnContentOnly,
                  const std::function<void()>& visited = {});
// The same, reporting every entry; with options.preview the same walk deletes nothing and
// reports what a deletion would remove.
void FolderDelete(const QString& strBaseFolder, bool blnContentOnly,
                  const FolderDeleteOptions& options);
