#pragma once

#include <QString>
#include <QStringList>

// Write failures other than a missing key or value (permission, full disk, a running Wine
// server, an unparsable hive). Missing keys stay silent; these are recorded so that a caller
// can replace its "saved" message by an error that names the file. It also notes whether any
// write reached its file since the last clear, so that a save that failed in part can tell.
class FailureLog {
public:
    void record(const QString& message) {
        if (!m_entries.contains(message)) m_entries.append(message);
    }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QStringList& entries() const { return m_entries; }
    void clear() {
        m_entries.clear();
        m_written = false;
    }
    // A hive or INI file was saved with a change.
    void noteWritten() { m_written = true; }
    bool anyWritten() const { return m_written; }
    // A message for the user: the headline, then after an empty line one recorded failure per line.
    QString describe(const QString& headline) const {
        if (m_entries.isEmpty()) return headline;
        return headline + QStringLiteral("\r\n\r\n") + m_entries.join(QStringLiteral("\r\n"));
    }

private:
    QStringList m_entries;
    bool m_written = false;
};
