#pragma once

#include "stores/Machine.h"
#include "support/core/TempPrefix.h"
#include "tweaks/Memory.h"
#include "tweaks/TweakEngine.h"

#include <QMap>
#include <QStringList>

struct TweakSetup {
    // Value lines in Wine's hive format for keys of HKEY_LOCAL_MACHINE and
    // HKEY_CURRENT_USER; a key not among the usual ones is added.
    QMap<QString, QByteArray> hklm;
    QMap<QString, QByteArray> hkcu;
    QStringList missingKeys;  // usual keys left out of the machine
    QByteArray systemIni = "[386enh]\r\n\r\n[vcache]\r\n";
};

// A small machine holding every key the tweak panels write (empty unless a test adds values),
// with the stores and the AppContext the tweak code runs on.
class TweakFixture {
public:
    using Setup = TweakSetup;

    explicit TweakFixture(const Setup& setup = {});

    // The value lines of a key as the hive file holds them now, in file order, joined where a
    // line continues: "\"CacheWriteDelay\"=dword:000007d0". `found` tells whether the key
    // exists at all.
    QStringList HklmValues(const QString& key, bool* found = nullptr) const;
    QStringList HkcuValues(const QString& key, bool* found = nullptr) const;
    // The key=value lines of a system.ini section, in file order.
    QStringList IniLines(const QString& section) const;

    // A memory source reporting `megabytes` of installed memory.
    static MemoryInfo::Source Megabytes(double megabytes);

    TempPrefix temp;
    Machine machine;
    AppContext& ctx = machine.ctx;
    FailureLog& failures = machine.failures;
};

// Records the writes of the tweak saves in the order they are made, as "name=data" (data
// "delete" for a removed value), while it lives.
class WriteRecorder {
public:
    WriteRecorder() {
        catalogue::SetWriteObserver([this](const catalogue::WriteRecord& r) { records.append(r); });
    }
    ~WriteRecorder() { catalogue::SetWriteObserver({}); }
    QStringList Writes() const {
        QStringList out;
        for (const auto& r : records) out.append(r.name + QLatin1Char('=') + r.data);
        return out;
    }
    QList<catalogue::WriteRecord> records;
};

// Hive files keep a key's values sorted by name; tests compare them as sets.
inline QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

class QWidget;

// The place of every panel in the main window.
inline constexpr int kPanelWidth = 545;
inline constexpr int kPanelHeight = 428;

// What does not fit when `panel` is shown at its place: a minimum size beyond the place, a
// control smaller than it needs (clipped text), a control outside the panel, two controls of
// one frame on top of each other. Saves a picture of the panel as veltrane-<name>.png in the
// temporary folder.
QStringList LayoutProblems(QWidget& panel, const QString& name);
