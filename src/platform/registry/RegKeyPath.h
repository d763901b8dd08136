#pragma once

#include "platform/registry/HiveFiles.h"

#include <QString>

#include <optional>

// A registry key as users write it: a root name and a backslash-separated path. The machine
// keeps HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER; HKEY_CLASSES_ROOT is
// HKEY_LOCAL_MACHINE\Software\Classes, as on Windows 98.
struct RegKeyPath {
    HiveId hive = HiveId::LocalMachine;
    QString path;         // without the root; empty for the root itself
    bool isRoot = false;  // the root as named (HKEY_CLASSES_ROOT has a path), never deleted

    // Roots are matched without regard to letter case, in long or short form (HKLM, HKCU, HKCR).
    // nullopt with *error naming the unsupported root, or a key Wine cannot keep: one deeper than
    // WineHive::kMaxKeyDepth, a name longer than WineHive::kMaxKeyNameLength, a name holding a NUL
    // character, or a name that is "." or "..".
    static std::optional<RegKeyPath> parse(const QString& text, QString* error);

    QString text() const;  // "HKEY_LOCAL_MACHINE\Software\..."
    RegKeyPath child(const QString& name) const;
};

QString RootName(HiveId hive);
