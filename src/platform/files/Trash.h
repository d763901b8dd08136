#pragma once

#include <QString>

// The Recycle Bin of a Wine machine is the desktop's Trash (freedesktop.org): the home trash
// for files on the home's file system, a .Trash-<uid> folder at the top of any other.
// TrashListing reads what it holds.

// Moves a file, or a symbolic link itself, to the Trash. False, with the reason in *error, when
// it stays where it is (for example where no trash can exist).
bool MoveToTrash(const QString& hostPath, QString* error = nullptr);
