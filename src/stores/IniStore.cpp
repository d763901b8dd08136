/*
 * Reads and writes INI keys of a file named by a DOS path, which the Prefix maps to a host path.
 * Outside a batch, each WriteKey loads the file, changes it and saves it at once, and reports any
 * failure to the shared FailureLog. After Hold, the first write to a file snapshots its bytes and
 * keeps a parsed copy, and later reads and writes use that copy. CheckHeld compares the snapshots
 * with the disk, SaveHeld writes the changed copies, PutBack restores the snapshots, and DropHeld
 * forgets them.
 */
#include "stores/IniStore.h"

#include "platform/files/AtomicFile.h"
#include "platform/machine/IniFile.h"
#include "platform/machine/Prefix.h"
#include "stores/FailureLog.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <optional>

#include <unistd.h>

// One entry for each host path written since Hold. before is the snapshot that both CheckHeld and
// PutBack compare or restore, and saved marks the files PutBack must undo.
struct IniStore::Held {
    struct File {
        QString host;
        IniFile ini;
        std::optional<QByteArray> before;  // none when the file did not exist
        bool saved = false;
    };
    QList<File> files;

    // Matches the exact host string, so two DOS paths that map to the same host file share one
    // entry.
    File* find(const QString& host) {
        for (File& f : files)
            if (f.host == host) return &f;
        return nullptr;
    }
};

namespace {

// The file's bytes now; none when it does not exist. false with *error when it cannot be read.
bool ReadNow(const QString& host, std::optional<QByteArray>* bytes, QString* error) {
    QFile file(host);
    // A missing file is not an error: the snapshot is none, so PutBack later removes a file that
    // SaveHeld created.
    if (!file.exists()) {
        bytes->reset();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// Puts a file back as it was before a save: its old bytes, or no file when there was none.
bool Restore(const QString& host, const std::optional<QByteArray>& before, const QString& within,
             QString* why) {
    if (before) return WriteFileAtomically(host, *before, within, why);
    // With no snapshot, the save created the file, so putting it back means deleting it.
    if (QFile::remove(host)) return true;
    *why = QStringLiteral("cannot remove it");
    return false;
}

}  // namespace

IniStore::IniStore(const Prefix& prefix, FailureLog& failures)
    : m_prefix(prefix), m_failures(failures) {}

IniStore::~IniStore() = default;

QString IniStore::ReadKey(const QString& file, const QString& section, const QString& key) {
    const QString host = m_prefix.toHost(file);
    // An unmapped drive reads as a missing key and is not logged, unlike in WriteKey.
    if (host.isEmpty()) return {};
    // The held copy comes first, so reads inside a batch see the batch's unsaved writes.
    if (m_held)
        if (const Held::File* held = m_held->find(host))
            return held->ini.value(section, key).value_or(QString());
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
    if (m_held) {
        Held::File* held = m_held->find(host);
        if (!held) {
            Held::File loaded{host, {}, {}, false};
            QString error;
            // A file that exists but cannot be read is left alone rather than replaced by one key.
            if (!ReadNow(host, &loaded.before, &error)) {
                m_failures.record(QStringLiteral("Cannot read %1: %2.").arg(host, error));
                return;
            }
            // A missing file parses from empty bytes, so the key and its section start a new file.
            loaded.ini = IniFile::parse(loaded.before.value_or(QByteArray()));
            m_held->files.append(loaded);
            held = &m_held->files.last();
        }
        held->ini.setValue(section, key, text);
        return;
    }
    IniFile ini;
    QString error;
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

void IniStore::Hold() {
    m_held = std::make_unique<Held>();
}

bool IniStore::CheckHeld(QString* error) {
    if (!m_held) return true;
    for (const Held::File& f : m_held->files) {
        std::optional<QByteArray> now;
        QString why;
        if (!ReadNow(f.host, &now, &why)) {
            *error = QStringLiteral("Cannot read %1: %2.").arg(f.host, why);
            return false;
        }
        // Comparing the optionals also catches a file created or deleted since the snapshot, for
        // example none before but bytes now.
        if (now != f.before) {
            *error = QStringLiteral(
                         "Cannot save %1: the file changed on disk since it was read; "
                         "try again.")
                         .arg(f.host);
            return false;
        }
        const QFileInfo info(f.host);
        // For a symlink, the folder checked is the one that holds its target. Creating entries in
        // a folder needs both write and search permission.
        const QString folder =
            (info.isSymLink() ? QFileInfo(info.symLinkTarget()) : info).absolutePath();
        if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
            *error = QStringLiteral("Cannot save %1: its folder cannot be written.").arg(f.host);
            return false;
        }
    }
    return true;
}

bool IniStore::SaveHeld(QString* error) {
    if (!m_held) return true;
    for (Held::File& f : m_held->files) {
        QString why;
        // Skips a file whose content would not change, but only if it existed. A file that was
        // absent at the snapshot is written even if its copy serializes to nothing.
        if (f.ini.serialize() == f.before.value_or(QByteArray()) && f.before) continue;
        if (f.ini.save(f.host, m_prefix.dir(), &why)) {
            f.saved = true;
            continue;
        }
        *error = QStringLiteral("Cannot save %1: %2.").arg(f.host, why);
        QString back;
        // Files earlier in this loop are already written and marked saved, so they are put back
        // before returning. A failure to put them back is appended to the error.
        if (!PutBack(&back)) *error += QLatin1Char(' ') + back;
        return false;
    }
    return true;
}

bool IniStore::PutBack(QString* error) {
    if (!m_held) return true;
    QStringList kept;
    for (Held::File& f : m_held->files) {
        if (!f.saved) continue;
        QString why;
        // Clearing saved after a restore means a second PutBack skips this file. Only files that
        // could not be restored keep the flag.
        if (Restore(f.host, f.before, m_prefix.dir(), &why))
            f.saved = false;
        else
            kept.append(QStringLiteral("%1 (%2)").arg(f.host, why));
    }
    if (kept.isEmpty()) return true;
    *error = QStringLiteral("Already saved, and could not be put back: %1.")
                 .arg(kept.join(QStringLiteral(", ")));
    return false;
}

void IniStore::DropHeld() {
    // Files already written by SaveHeld stay as they are; only the copies and snapshots are
    // dropped.
    m_held.reset();
}
