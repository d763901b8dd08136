#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class FailureLog;

// Registry key handles as the tool sees them: 0 stands for a key that failed to open, and every
// call on it fails silently.
using HKEY = quint32;

enum RootKey : quint32 {
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
};

enum KeyAccess : quint32 {
    KEY_QUERY_VALUE = 0x0001u,
    KEY_SET_VALUE = 0x0002u,
    KEY_READ = 0x20019u,  // query, enumerate, notify
};

enum RegKind : quint32 {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
};

struct RegEnumValue {
    QString name;
    quint32 kind = REG_NONE;
    QByteArray data;  // as the single-byte API returns it (text converted to Windows-1252)
};

// The tool's one way to the machine's registry: HKEY_LOCAL_MACHINE is the prefix's system.reg,
// HKEY_CURRENT_USER its user.reg. Every read sees the files as they are on disk now; writes of
// an open key reach the file by CloseKey at the latest. A missing key or value is silent; any
// other write failure is recorded in the FailureLog with the file it concerns.
class RegistryStore {
public:
    RegistryStore(const QString& prefixDir, FailureLog& failures);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    HKEY OpenKey(RootKey hive, const QString& path, quint32 access);
    HKEY CreateKey(RootKey hive, const QString& path);
    // 0 when missing or unreadable; a 4-byte REG_BINARY reads the same as a REG_DWORD.
    qint32 ReadDword(HKEY key, const QString& name);
    // Through a 255-character buffer: at most 254 characters; a value stored without its
    // terminating zero loses its last character; a failed read gives 254 zero characters.
    QString ReadText(HKEY key, const QString& name);
    void WriteDword(HKEY key, const QString& name, qint32 value);
    void WriteBinary(HKEY key, const QString& name, qint32 value);  // 4 bytes little-endian
    void WriteText(HKEY key, const QString& name, const QString& text, RegKind kind = REG_SZ);
    void DeleteValue(HKEY key, const QString& name);
    // DeleteValue for each name, in one pass over the key (a long list stays fast).
    void DeleteValues(HKEY key, const QStringList& names);
    // Removes the key with everything below it, as Windows 98's key deletion does.
    void DeleteKey(RootKey hive, const QString& path);
    // DeleteKey for each path, with the hive saved once.
    void DeleteKeys(RootKey hive, const QStringList& paths);
    // std::nullopt is "no more".
    std::optional<RegEnumValue> EnumValue(HKEY key, quint32 index);
    std::optional<QString> EnumSubkey(HKEY key, quint32 index);
    void CloseKey(HKEY key);

    FailureLog& failures() { return m_failures; }

    // One save of several keys, all or nothing (see SaveBatch): from Hold on, closing a key or
    // deleting keys keeps the change in memory, where reads see it, until SaveHeld writes both
    // hives as one or DropHeld forgets it.
    void Hold();
    // What SaveHeld needs, checked without writing: each changed hive read, no Wine server on
    // the machine, the file unchanged on disk and writable. false with *error.
    bool CheckHeld(QString* error);
    // false with *error when neither hive was changed on disk.
    bool SaveHeld(QString* error);
    void DropHeld();
    // The low-level write of hive saves; tests replace it to fail part-way.
    void SetWriteFunction(std::function<qint64(int fd, const char* data, qint64 size)> write);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    FailureLog& m_failures;
};
