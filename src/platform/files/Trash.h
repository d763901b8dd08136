#pragma once

#include "platform/files/EntryId.h"

#include <QByteArray>
#include <QString>

// The Recycle Bin of a Wine machine is the desktop's Trash (freedesktop.org): the home trash
// for files on the home's file system, a .Trash-<uid> folder at the top of any other.
// TrashListing reads what it holds.

// Moves one entry, a file or a symbolic link itself, to the Trash. hostPath is absolute and
// plain (no "." or ".." and no empty names), taken byte for byte. The entry is looked up from /
// without passing through any symbolic link and moved only while it is still the entry
// `expected`, as a walk saw it, and no folder. False, with the reason in *error, when it stays
// where it is (for example where no trash can exist).
bool MoveToTrash(const QByteArray& hostPath, const EntryId& expected, QString* error = nullptr);
