#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file's whole content in one step: the bytes go to a new file beside it, reach the
// disk, and the new file is renamed over the old one, so that the file is never missing nor
// half written, even when the machine stops in between. An existing file keeps its owner, group
// and permissions, so that root rewriting a user's file leaves it the user's; a new file gets
// the permissions the umask allows and, when the process may hand it over (root), the owner and
// group of its folder. The temporary file is created exclusively under an unpredictable name,
// ".<name>.XXXXXX"; those that killed writes of the same file left behind are removed first. A
// symbolic link in place of the file is refused and left as it is. false with *error when the
// file keeps its old content (or stays missing).
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

// The same, except that a symbolic link in place of the file is written through, as Wine's own
// profile writer does: the file it finally leads to is replaced and the link stays. Only a file
// inside the folder `within` (the machine's folder) is written so; a link leading out of it, or
// to nothing, is refused.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, const QString& within,
                         QString* error);

// Removes from folder the temporary files that writes of fileName left when they were killed
// before their rename; those of a write still running stay.
void RemoveStaleTemporaries(const QString& folder, const QString& fileName);
