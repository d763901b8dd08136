#pragma once

#include <QString>

#include <functional>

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
