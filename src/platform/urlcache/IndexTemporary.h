#pragma once

#include <QByteArray>

// The temporary file a new index.dat is written to before it is renamed over the old one. It is
// created exclusively beside the index under a name no one can guess (".index.dat.XXXXXX"), so a
// file, link or FIFO planted beforehand is never written or waited on, and it stays locked
// (flock) until the rename, so that another run can tell a live write from one a killed run left.
namespace IndexTemporary {

// A new temporary file in the folder open at dirFd, locked; its name in *name. -1 with errno.
int Create(int dirFd, QByteArray* name);

// Removes the temporary files earlier runs left in the folder open at dirFd: ours (unlocked
// regular files of our naming, owned by us or the folder's owner, with no other link) and
// "index.dat.tmp", the name older versions used. Anything else of those names (a link, a FIFO, a
// file with another link, a live run's) is left alone and not opened for writing.
void RemoveStale(int dirFd);

// Whether a folder entry has the name of a temporary index file, ours or an older version's.
bool IsTemporaryName(const QByteArray& name);

}  // namespace IndexTemporary
