#pragma once

#include "platform/registry/RegFile.h"
#include "platform/registry/RegKeyPath.h"

#include <QString>

class HiveFiles;

// Reads the whole .reg file and checks it, loads the hives it names and makes sure no Wine server
// holds the prefix; only then applies it and saves the hives it changed, all or none
// (HiveFiles::saveAll). A bad line, an unreadable or unwritable hive or a running server leaves
// every hive as it was. false with *error.
bool ImportRegFile(HiveFiles& hives, const QString& filePath, QString* error);

// Writes the key tree at key as a .reg file of the given form (RegFile::exportTree), replacing
// filePath atomically; only a regular file is replaced, never a device, pipe, socket or folder.
// A REGEDIT4 file that could not hold the key's text is not written.
bool ExportRegFile(HiveFiles& hives, const RegKeyPath& key, const QString& filePath,
                   RegFile::Format format, QString* error);
