/*
 * Presents the prefix's registry files as a registry with numbered key handles. HiveFiles loads
 * and saves the two hives. Impl maps each handle to a key with its access mask and the changes
 * made through it that are not yet saved. Each change is applied to the hive in memory at once and
 * also kept, so that when HiveFiles reports a new generation, current makes the held and unsaved
 * changes again on the fresh hive. Closing a key saves its hive; under Hold, the key's changes
 * move instead to a per-hive list that SaveHeld writes or DropHeld discards.
 */
#include "stores/RegistryStore.h"

#include "platform/registry/HiveFiles.h"
#include "platform/registry/WineHive.h"
#include "platform/text/Cp1252.h"
#include "stores/FailureLog.h"

#include <map>
#include <vector>

namespace {

// These are access bits that Impl::key checks. kAllAccess includes query, set and enumerate, so a
// key from CreateKey allows every call.
constexpr quint32 kEnumerateSubKeys = 0x0008;
constexpr quint32 kAllAccess = 0xF003F;
// The tool reads text through a buffer of 255 characters.
constexpr qsizetype kTextBuffer = 255;

bool isText(quint32 type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Reads little-endian UTF-16 as the hive data holds it; a trailing odd byte is ignored.
QString fromUtf16(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                               (static_cast<unsigned char>(bytes[i + 1]) << 8))));
    return out;
}

QByteArray toUtf16(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// The bytes the single-byte query functions hand back: text converted to Windows-1252 (its
// terminating zero included when stored), any other type as stored.
QByteArray singleByteData(const HiveValue& value) {
    return isText(value.type) ? Cp1252::encode(fromUtf16(value.data)) : value.data;
}

// Names as the single-byte functions see them.
QString singleByteName(const QString& name) {
    // The round trip through Windows-1252 gives the name as the single-byte calls would return it.
    return Cp1252::decode(Cp1252::encode(name));
}

QByteArray littleEndian(qint32 value) {
    QByteArray out(4, '\0');
    const auto u = static_cast<quint32>(value);
    // For example, 1 becomes the bytes 01 00 00 00, and -1 becomes FF FF FF FF.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return out;
}

}  // namespace

struct RegistryStore::Impl {
    // A change made through an open key, kept until it is saved so that it can be made again
    // on a hive read anew from disk.
    struct Change {
        enum Kind { CreateKey, SetValue, DeleteValue, DeleteValues, DeleteKey } kind;
        QString path;
        HiveValue value;
        QStringList names;  // of DeleteValues
    };
    struct Key {
        HiveId hive;
        QString path;
        quint32 access;
        std::vector<Change> unsaved;
        // The values and subkeys as last enumerated, kept while the hive stays as it was then.
        QList<HiveValue> listed;
        // A pair of the hive generation and the changes counter. The cached list is reused only
        // while both still match the values when it was built.
        std::optional<std::pair<quint64, quint64>> listedAt;
        QStringList listedKeys;
        std::optional<std::pair<quint64, quint64>> keysListedAt;
    };

    explicit Impl(const QString& prefixDir, FailureLog& failures)
        : files(prefixDir), failures(failures) {}

    HiveFiles files;
    FailureLog& failures;
    std::map<HKEY, Key> keys;
    HKEY lastHandle = 0;
    // The generation last replayed onto each hive. A mismatch in current starts the replay.
    quint64 appliedGeneration[2] = {0, 0};
    // Every apply, replays included, raises this counter, so any change in memory invalidates the
    // enumeration caches.
    quint64 changes = 0;  // counts the changes this store made to either hive in memory
    // Between Hold and SaveHeld or DropHeld: the changes of keys closed since, per hive.
    bool holding = false;
    std::vector<Change> held[2];

    static std::optional<HiveId> hiveOf(RootKey root) {
        if (root == HKEY_LOCAL_MACHINE) return HiveId::LocalMachine;
        if (root == HKEY_CURRENT_USER) return HiveId::CurrentUser;
        return std::nullopt;
    }
    // The index into appliedGeneration and held.
    static int slot(HiveId id) { return id == HiveId::LocalMachine ? 0 : 1; }

    // Returns whether the hive accepted the change; CreateKey always counts as accepted.
    bool apply(WineHive& hive, const Change& change) {
        ++changes;
        switch (change.kind) {
            case Change::CreateKey:
                hive.createKey(change.path);
                return true;
            case Change::SetValue:
                return hive.setValue(change.path, change.value);
            case Change::DeleteValue:
                return hive.deleteValue(change.path, change.value.name);
            case Change::DeleteValues:
                return hive.deleteValues(change.path, change.names);
            case Change::DeleteKey:
                return hive.deleteKey(change.path);
        }
        return false;
    }

    // The hive as on disk now, with the unsaved changes of open keys made again when it had to
    // be read anew.
    WineHive* current(HiveId id, QString* error) {
        WineHive* hive = files.hive(id, error);
        if (!hive) return nullptr;
        const quint64 generation = files.generation(id);
        if (appliedGeneration[slot(id)] != generation) {
            appliedGeneration[slot(id)] = generation;
            for (const Change& change : held[slot(id)]) apply(*hive, change);
            for (const auto& [handle, key] : keys)
                if (key.hive == id)
                    for (const Change& change : key.unsaved) apply(*hive, change);
        }
        return hive;
    }

    void recordUnreadable(const QString& error) {
        failures.record(QStringLiteral("The registry was not changed: %1").arg(error));
    }

    Key* key(HKEY handle, quint32 needed) {
        const auto it = keys.find(handle);
        // A handle that was never opened, is already closed, or lacks any bit of needed gives
        // nullptr, so the calling read or write does nothing.
        if (it == keys.end() || (it->second.access & needed) != needed) return nullptr;
        return &it->second;
    }

    HKEY open(HiveId hive, const QString& path, quint32 access) {
        // Handles count up from 1. The loop skips 0, the failed-open value, and any handle still
        // in use after the counter wraps.
        do {
            ++lastHandle;
        } while (lastHandle == 0 || keys.count(lastHandle));
        keys.emplace(lastHandle, Key{hive, path, access, {}, {}, std::nullopt, {}, std::nullopt});
        return lastHandle;
    }

    std::optional<HiveValue> read(HKEY handle, const QString& name) {
        const Key* k = key(handle, KEY_QUERY_VALUE);
        if (!k) return std::nullopt;
        // Reads pass no error pointer, so an unreadable hive makes a read return nothing and log
        // nothing.
        WineHive* hive = current(k->hive, nullptr);
        if (!hive) return std::nullopt;
        return hive->value(k->path, name);
    }

    void change(HKEY handle, Change::Kind kind, const HiveValue& value,
                const QStringList& names = {}) {
        Key* k = key(handle, KEY_SET_VALUE);
        if (!k) return;
        QString error;
        WineHive* hive = current(k->hive, &error);
        if (!hive) {
            recordUnreadable(error);
            return;
        }
        const Change c{kind, k->path, value, names};
        // A change the hive refuses is not kept, so it is never replayed and does not make
        // CloseKey save.
        if (apply(*hive, c)) k->unsaved.push_back(c);
    }

    // Saves the hive with every change made to it so far. On failure the changes of the key
    // being closed are dropped and the hive is read anew from disk.
    void save(HiveId id, Key* closing) {
        QString error;
        // current may re-read and replay the hive, so the save writes the changes of every open
        // key. That is why, on success, all keys of this hive lose their unsaved lists.
        if (!current(id, &error)) {
            recordUnreadable(error);
        } else if (files.save(id, &error)) {
            for (auto& [handle, key] : keys)
                if (key.hive == id) key.unsaved.clear();
            failures.noteWritten();
            return;
        } else {
            failures.record(error);
        }
        // On failure, only the closing key's changes are dropped. Other open keys keep theirs, to
        // be made again on the hive read anew.
        if (closing) closing->unsaved.clear();
        files.discardChanges(id);
    }
};

RegistryStore::RegistryStore(const QString& prefixDir, FailureLog& failures)
    : d(std::make_unique<Impl>(prefixDir, failures)), m_failures(failures) {}

RegistryStore::~RegistryStore() {
    // Held changes are discarded, not saved. Then each hive that still has open keys with unsaved
    // changes is saved once.
    DropHeld();
    for (const HiveId id : {HiveId::LocalMachine, HiveId::CurrentUser}) {
        const bool unsaved = std::any_of(d->keys.begin(), d->keys.end(), [id](const auto& entry) {
            return entry.second.hive == id && !entry.second.unsaved.empty();
        });
        if (unsaved) d->save(id, nullptr);
    }
}

HKEY RegistryStore::OpenKey(RootKey hive, const QString& path, quint32 access) {
    const std::optional<HiveId> id = Impl::hiveOf(hive);
    if (!id) return 0;
    QString error;
    const WineHive* h = d->current(*id, &error);
    if (!h) {
        // Only an open for writing logs an unreadable hive. A failed read-only open, like a
        // missing key, stays silent.
        if (access & KEY_SET_VALUE) d->recordUnreadable(error);
        return 0;
    }
    if (!h->hasKey(path)) return 0;
    return d->open(*id, path, access);
}

HKEY RegistryStore::CreateKey(RootKey hive, const QString& path) {
    const std::optional<HiveId> id = Impl::hiveOf(hive);
    if (!id) return 0;
    QString error;
    WineHive* h = d->current(*id, &error);
    if (!h) {
        d->recordUnreadable(error);
        return 0;
    }
    const HKEY handle = d->open(*id, path, kAllAccess);
    // The creation is recorded on the new key, so it reaches disk when the key is closed. A key
    // that already exists adds no change.
    if (!h->hasKey(path)) {
        const Impl::Change create{Impl::Change::CreateKey, path, {}, {}};
        d->apply(*h, create);
        d->keys.at(handle).unsaved.push_back(create);
    }
    return handle;
}

qint32 RegistryStore::ReadDword(HKEY key, const QString& name) {
    const std::optional<HiveValue> value = d->read(key, name);
    if (!value) return 0;
    // The query fills a 4-byte buffer preset to zero, and fails on anything longer.
    const QByteArray data = singleByteData(*value);
    // A 4-byte DWORD or REG_BINARY reads as stored. A text value "1" with its zero becomes the two
    // bytes 31 00 and reads as 49.
    if (data.size() > 4) return 0;
    quint32 result = 0;
    for (qsizetype i = 0; i < data.size(); ++i)
        result |= static_cast<quint32>(static_cast<unsigned char>(data[i])) << (8 * i);
    return static_cast<qint32>(result);
}

QString RegistryStore::ReadText(HKEY key, const QString& name) {
    const QString failed(kTextBuffer - 1, QChar(0));
    const std::optional<HiveValue> value = d->read(key, name);
    if (!value) return failed;
    // The size returned counts the terminating zero, so a value stored without one loses its
    // last character; a value too long for the buffer gives what fits.
    const QByteArray data = singleByteData(*value);
    const qsizetype size = std::min(data.size(), kTextBuffer);
    if (size == 0) return {};
    // Drops the last byte as the terminating zero: "abc" stored with its zero gives abc, and "abc"
    // stored alone gives ab.
    return Cp1252::decode(data.left(size - 1));
}

void RegistryStore::WriteDword(HKEY key, const QString& name, qint32 value) {
    d->change(key, Impl::Change::SetValue, {name, REG_DWORD, littleEndian(value)});
}

void RegistryStore::WriteBinary(HKEY key, const QString& name, qint32 value) {
    d->change(key, Impl::Change::SetValue, {name, REG_BINARY, littleEndian(value)});
}

void RegistryStore::WriteText(HKEY key, const QString& name, const QString& text, RegKind kind) {
    // Single-byte text with its terminating zero, stored by the registry as Unicode.
    const QByteArray bytes = Cp1252::encode(text) + '\0';
    // Passing the text through Windows-1252 and back stores only what a single-byte read can
    // return.
    d->change(key, Impl::Change::SetValue, {name, kind, toUtf16(Cp1252::decode(bytes))});
}

void RegistryStore::DeleteValue(HKEY key, const QString& name) {
    d->change(key, Impl::Change::DeleteValue, {name, REG_NONE, {}});
}

void RegistryStore::DeleteValues(HKEY key, const QStringList& names) {
    d->change(key, Impl::Change::DeleteValues, {}, names);
}

void RegistryStore::DeleteKey(RootKey hive, const QString& path) {
    DeleteKeys(hive, QStringList{path});
}

void RegistryStore::DeleteKeys(RootKey hive, const QStringList& paths) {
    const std::optional<HiveId> id = Impl::hiveOf(hive);
    if (!id) return;
    QString error;
    WineHive* h = d->current(*id, &error);
    if (!h) {
        d->recordUnreadable(error);
        return;
    }
    bool deleted = false;
    for (const QString& path : paths) {
        const Impl::Change c{Impl::Change::DeleteKey, path, {}, {}};
        // A path the hive does not delete is skipped. If nothing was deleted, nothing is saved.
        if (!d->apply(*h, c)) continue;
        // While holding, the deletion goes straight to the held list, because no key carries it.
        if (d->holding) d->held[Impl::slot(*id)].push_back(c);
        deleted = true;
    }
    if (deleted && !d->holding) d->save(*id, nullptr);
}

std::optional<RegEnumValue> RegistryStore::EnumValue(HKEY key, quint32 index) {
    Impl::Key* k = d->key(key, KEY_QUERY_VALUE);
    if (!k) return std::nullopt;
    const WineHive* hive = d->current(k->hive, nullptr);
    if (!hive) return std::nullopt;
    // Callers walk the indexes one by one; the list is read once per state of the hive.
    const std::pair<quint64, quint64> now{d->files.generation(k->hive), d->changes};
    if (k->listedAt != now) {
        k->listed = hive->values(k->path);
        k->listedAt = now;
    }
    if (index >= static_cast<quint32>(k->listed.size())) return std::nullopt;
    const HiveValue& value = k->listed[index];
    return RegEnumValue{singleByteName(value.name), value.type, singleByteData(value)};
}

std::optional<QString> RegistryStore::EnumSubkey(HKEY key, quint32 index) {
    Impl::Key* k = d->key(key, kEnumerateSubKeys);
    if (!k) return std::nullopt;
    const WineHive* hive = d->current(k->hive, nullptr);
    if (!hive) return std::nullopt;
    const std::pair<quint64, quint64> now{d->files.generation(k->hive), d->changes};
    if (k->keysListedAt != now) {
        k->listedKeys = hive->subkeys(k->path);
        k->keysListedAt = now;
    }
    if (index >= static_cast<quint32>(k->listedKeys.size())) return std::nullopt;
    return singleByteName(k->listedKeys[index]);
}

void RegistryStore::CloseKey(HKEY key) {
    const auto it = d->keys.find(key);
    if (it == d->keys.end()) return;
    if (d->holding) {
        auto& held = d->held[Impl::slot(it->second.hive)];
        // While holding, the key's changes outlive the key in the held list, so a later replay
        // still makes them.
        held.insert(held.end(), it->second.unsaved.begin(), it->second.unsaved.end());
    } else if (!it->second.unsaved.empty()) {
        d->save(it->second.hive, &it->second);
    }
    d->keys.erase(it);
}

void RegistryStore::Hold() {
    d->holding = true;
}

bool RegistryStore::CheckHeld(QString* error) {
    for (const HiveId id : {HiveId::LocalMachine, HiveId::CurrentUser}) {
        if (d->held[Impl::slot(id)].empty()) continue;
        // current runs first, so a hive that can no longer be read fails the check.
        if (!d->current(id, error) || !d->files.checkSave(id, error)) return false;
    }
    return true;
}

bool RegistryStore::SaveHeld(QString* error) {
    QList<HiveId> ids;
    for (const HiveId id : {HiveId::LocalMachine, HiveId::CurrentUser}) {
        if (d->held[Impl::slot(id)].empty()) continue;
        // A hive that cannot be read drops the whole batch before saveAll, so neither hive is
        // written.
        if (!d->current(id, error)) {
            DropHeld();
            return false;
        }
        ids.append(id);
    }
    // saveAll writes the listed hives together. On failure, DropHeld discards the held changes of
    // both.
    const bool saved = d->files.saveAll(ids, error);
    if (saved) {
        for (auto& changes : d->held) changes.clear();
        d->holding = false;
    } else {
        DropHeld();
    }
    return saved;
}

void RegistryStore::DropHeld() {
    for (const HiveId id : {HiveId::LocalMachine, HiveId::CurrentUser}) {
        if (d->held[Impl::slot(id)].empty()) continue;
        d->held[Impl::slot(id)].clear();
        // As after a failed save, the hive's changes in memory are dropped and the hive is read
        // anew from disk.
        d->files.discardChanges(id);
    }
    d->holding = false;
}

void RegistryStore::SetWriteFunction(
    std::function<qint64(int fd, const char* data, qint64 size)> write) {
    d->files.setWriteFunction(std::move(write));
}
