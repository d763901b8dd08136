#pragma once

#include <QString>

#include <functional>

class WineHive;

enum class HiveId { LocalMachine, CurrentUser };

// The machine's two hive files on disk: HKEY_LOCAL_MACHINE is system.reg, HKEY_CURRENT_USER
// user.reg. Reads are always fresh; saves are atomic and durable, never touch a hive that failed
// to parse, and are refused while a Wine server runs on the prefix.
class HiveFiles {
public:
    explicit HiveFiles(QString prefixDir);
    ~HiveFiles();
    HiveFiles(const HiveFiles&) = delete;
    HiveFiles& operator=(const HiveFiles&) = delete;

    QString path(HiveId id) const;
    // The hive as it is on disk now, loaded again when the file changed since the last load.
    // A missing file is an empty hive. nullptr with *error (naming the file, and the line for a
    // parse error) on failure.
    WineHive* hive(HiveId id, QString* error = nullptr);
    // Counts the loads of a hive: it changes whenever hive() had to read the file again, which
    // drops changes not yet saved.
    quint64 generation(HiveId id) const;
    // Writes the in-memory hive back when it changed: temporary file beside it, flush, fsync,
    // rename. A missing file is created only when something was written. false with *error.
    bool save(HiveId id, QString* error = nullptr);
    // Forgets unsaved changes: the next hive() reads the file again.
    void discardChanges(HiveId id);

    // The low-level write of a save (as POSIX write()). Tests replace it to fail or stop part-way.
    using WriteFunction = std::function<qint64(int fd, const char* data, qint64 size)>;
    void setWriteFunction(WriteFunction write);

private:
    struct Impl;
    Impl* d;
};

// True while a Wine server holds the prefix (its lock file is write-locked).
bool WineServerRunning(const QString& prefixDir);
