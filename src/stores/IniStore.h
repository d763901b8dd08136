#pragma once

#include <QString>

class FailureLog;
class Prefix;

// The tool's one way to system.ini. The file is given as a DOS path (sSave + "\system.ini") and
// mapped onto the prefix. Section and key names match without regard to letter case; every
// other line, comment and the order of the file are kept; saves are atomic.
class IniStore {
public:
    IniStore(const Prefix& prefix, FailureLog& failures);

    // Empty when the file, the section or the key is missing.
    QString ReadKey(const QString& file, const QString& section, const QString& key);
    // Replaces the key's line, or adds the key (and the section) when missing.
    void WriteKey(const QString& file, const QString& section, const QString& key,
                  const QString& text);

private:
    const Prefix& m_prefix;
    FailureLog& m_failures;
};
