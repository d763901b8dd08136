#include "stores/IniStore.h"

#include "platform/machine/IniFile.h"
#include "platform/machine/Prefix.h"
#include "stores/FailureLog.h"

IniStore::IniStore(const Prefix& prefix, FailureLog& failures)
    : m_prefix(prefix), m_failures(failures) {}

QString IniStore::ReadKey(const QString& file, const QString& section, const QString& key) {
    const QString host = m_prefix.toHost(file);
    if (host.isEmpty()) return {};
    IniFile ini;
    if (!IniFile::load(host, &ini, nullptr)) return {};
    return ini.value(section, key).value_or(QString());
}

void IniStore::WriteKey(const QString& file, const QString& section, const QString& key,
                        const QString& text) {
    const QString host = m_prefix.toHost(file);
    if (host.isEmpty()) {
        m_failures.record(
            QStringLiteral("Cannot save %1: the Windows machine has no such drive.").arg(file));
        return;
    }
    IniFile ini;
    QString error;
    // A file that exists but cannot be read is left alone rather than replaced by one key.
    if (!IniFile::load(host, &ini, &error)) {
        m_failures.record(QStringLiteral("Cannot read %1: %2.").arg(host, error));
        return;
    }
    ini.setValue(section, key, text);
    if (ini.save(host, m_prefix.dir(), &error))
        m_failures.noteWritten();
    else
        m_failures.record(QStringLiteral("Cannot save %1: %2.").arg(host, error));
}
