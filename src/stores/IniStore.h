#pragma once

#include <QString>

#include <memory>

class FailureLog;
class Prefix;

// The tool's one way to system.ini. The file is given as a DOS path (sSave + "\system.ini") and
// mapped onto the prefix. Section and key names match without regard to letter case; every
// other line, comment and the order of the file are kept; saves are atomic.
class IniStore {
public:
    IniStore(const Prefix& prefix, FailureLog& failures);
    ~IniStore();
    IniStore(const IniStore&) = delete;
    IniStore& operator=(const IniStore&) = delete;

    // Empty when the file, the section or the key is missing.
    QString ReadKey(const QString& file, const QString& section, const QString& key);
    // Replaces the key's line, or adds the key (and the section) when missing.
    void WriteKey(const QString& file, const QString& section, const QString& key,
                  const QString& text);

    // One save of several keys, all or nothing (see SaveBatch): from Hold on, writes change the
    // files in memory, where reads see them, until SaveHeld writes them or DropHeld forgets
    // them.
    void Hold();
    // What SaveHeld needs, checked without writing: each file unchanged on disk since it was
    // read, and its folder writable. false with *error.
    bool CheckHeld(QString* error);
    // Writes every changed file; when one fails, those written before it are put back. false
    // with *error.
    bool SaveHeld(QString* error);
    // After SaveHeld: gives the files their content from before it. false with *error naming
    // the files that keep the new one.
    bool PutBack(QString* error);
    void DropHeld();

private:
    struct Held;
    const Prefix& m_prefix;
    FailureLog& m_failures;
    std::unique_ptr<Held> m_held;
};
