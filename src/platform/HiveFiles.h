#pragma once

#include <QString>

class WineHive;

enum class HiveId { LocalMachine, CurrentUser };

// The machine's two hive files on disk: HKEY_LOCAL_MACHINE is system.reg, HKEY_CURRENT_USER
// user.reg. Reads are always fresh; saves are atomic and durable, never touch a hive that failed
// to parse, and are refused while a Wine server runs on the prefix.
class HiveFiles {
public:
    explicit HiveFiles(QString prefixDir);
    ~HiveFiles();

    QString path(HiveId id) const;
    // The hive as it is on disk now, loaded again when the file changed since the last load.
    // nullptr with *error (naming the file, and the line for a parse error) on failure.
    WineHive* hive(HiveId id, QString* error = nullptr);
    // Writes the in-memory hive back: temporary file, flush, rename. false with *error.
    bool save(HiveId id, QString* error = nullptr);

private:
    struct Impl;
    Impl* d;
};

// True while a Wine server holds the prefix (its lock file is write-locked).
bool WineServerRunning(const QString& prefixDir);
