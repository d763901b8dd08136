#pragma once

#include <QList>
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
    // rename. A missing file is created only when something was written. Temporary files that
    // earlier saves of this hive left behind (killed before their rename) are removed. false
    // with *error.
    bool save(HiveId id, QString* error = nullptr);
    // Everything a save checks before it writes, without writing: the hive was read, no Wine
    // server runs on the prefix, the file did not change on disk, and its folder and the file
    // itself may be written. true when nothing needs saving.
    bool checkSave(HiveId id, QString* error = nullptr);
    // Saves several hives as one: each is checked before any is written, and when a later save
    // still fails, the hives already saved are put back as they were. false with *error.
    bool saveAll(const QList<HiveId>& ids, QString* error = nullptr);
    // Forgets unsaved changes: the next hive() reads the file again.
    void discardChanges(HiveId id);

    // The low-level write of a save (as POSIX write()). Tests replace it to fail or stop part-way.
    using WriteFunction = std::function<qint64(int fd, const char* data, qint64 size)>;
    void setWriteFunction(WriteFunction write);

private:
    struct Impl;
    Impl* d;
};

// True while a Wine server holds the prefix: its lock file in the server folder
// server-<dev>-<ino> is write-locked. The folder is looked for where Wine puts it under /tmp, and
// as the working folder of any running process, which finds a server started under another
// TMPDIR.
bool WineServerRunning(const QString& prefixDir);
// Why nothing of the machine changes while its Wine server runs, and what to do about it.
QString WineRunningMessage(const QString& prefixDir);
