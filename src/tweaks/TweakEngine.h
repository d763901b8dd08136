#pragma once

#include "tweaks/TweakCatalogue.h"

#include <functional>
#include <optional>

struct AppContext;

// Runs the catalogue: reads boxes' shown states and writes their values, group by group in the
// order given, through the machine's RegistryStore and IniStore.
namespace catalogue {

// Marks the boxes of `order` that their values show checked (never clears one) and puts the
// number of a Combo2 tweak into state.Combo2.
void ReadTweaks(AppContext& ctx, const Order& order, TweakState& state);

// Writes what the catalogue says for each box of `order` as `state` has it.
void WriteTweaks(AppContext& ctx, const Order& order, const TweakState& state);

// One write of a save as it reaches the stores, in order: "HKLM\\<key>" or "system.ini
// [<section>]", the value or key name, and "delete" or the data written.
struct WriteRecord {
    QString where;
    QString name;
    QString data;
    friend bool operator==(const WriteRecord&, const WriteRecord&) = default;
};
// Called with every write of WriteTweaks before it is made; for tests that follow the order of
// writing, which the hive files cannot show (they keep values sorted by name).
void SetWriteObserver(std::function<void(const WriteRecord&)> observer);

bool ShownChecked(const LoadRule& rule, qint32 number);
bool ShownChecked(const LoadRule& rule, const QString& text);

// Combo2's text as ContigFileAllocSize takes it: a whole number within 32 bits, else none.
std::optional<qint32> Combo2Number(const QString& text);

}  // namespace catalogue

class QWidget;

namespace catalogue {

// The headlines of a save that failed, with the panel's name.
inline const QString NoneSaved =
    QStringLiteral("The %1 settings have not been saved; the machine is unchanged:");
inline const QString SomeNotSaved = QStringLiteral("Some %1 settings could not be saved:");

// The closing message of a save: `saved` when every write was made, otherwise one error naming
// what could not be written (the failures recorded since `ctx`'s FailureLog was cleared at the
// start of the save) and whether anything was.
void ReportSave(AppContext& ctx, const QString& saved, const QString& panelName, QWidget* parent);

// After a panel's save: its changes take effect when Windows restarts. Not when writes failed and
// none of them reached its file: then nothing changed.
void MarkRestartPending(AppContext& ctx);

}  // namespace catalogue
