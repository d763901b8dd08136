/*
 * Reads and writes the catalogue's boxes group by group. ReadTweaks opens each group's key for
 * querying and lets ReadOne mark the boxes that their values show checked. WriteTweaks opens or
 * creates the key and hands each step of a box's checked or unchecked list to WriteStep. Every
 * write first passes through the observer, if one is set, and then goes to the context's registry
 * or system.ini store. ReportSave and MarkRestartPending judge a save only by what the context's
 * FailureLog holds when they are called.
 */
#include "tweaks/TweakEngine.h"

#include "stores/AppContext.h"
#include "stores/FailureLog.h"
#include "stores/IniStore.h"
#include "stores/RegistryStore.h"
#include "ui/modDialogs.h"

namespace catalogue {

namespace {

// There is one observer for the whole program: a later SetWriteObserver replaces it, and an empty
// function turns observing off.
std::function<void(const WriteRecord&)> g_observer;

void Observe(const Tweak& t, const QString& name, const QString& data) {
    if (!g_observer) return;
    // Any hive other than HKEY_CURRENT_USER is labelled HKLM, and a system.ini record names its
    // section, e.g. "system.ini [vcache]".
    const QString where = t.store.kind == StoreKind::Ini
                              ? QStringLiteral("system.ini [%1]").arg(t.store.key)
                              : (t.store.hive == HKEY_CURRENT_USER ? QStringLiteral("HKCU\\")
                                                                   : QStringLiteral("HKLM\\")) +
                                    t.store.key;
    g_observer({where, name, data});
}

// Binary values are four bytes read and written as one number, so they take the same path as
// REG_DWORD values.
bool IsNumberKind(StoreKind kind) {
    return kind == StoreKind::Dword || kind == StoreKind::Binary;
}

// `key` is the group's already opened key. For system.ini it is unused, and the value is read by
// section and key name instead.
void ReadOne(AppContext& ctx, HKEY key, const Tweak& t, TweakState& state) {
    bool checked = false;
    if (t.store.kind == StoreKind::Ini) {
        checked = ShownChecked(t.shownChecked,
                               ctx.ini.ReadKey(ctx.systemIni(), t.store.key, t.store.name));
    } else if (IsNumberKind(t.store.kind)) {
        // Both number kinds are read with ReadDword, and the number also fills Combo2 for a tweak
        // flagged to show there.
        const qint32 n = ctx.registry.ReadDword(key, t.store.name);
        if (t.showsInCombo2) state.Combo2 = QString::number(n);
        checked = ShownChecked(t.shownChecked, n);
    } else {
        checked = ShownChecked(t.shownChecked, ctx.registry.ReadText(key, t.store.name));
    }
    // This only ever sets a box, so a box marked by an earlier read stays checked and an unchecked
    // box gets no entry at all.
    if (checked) state.checks[t.id] = true;
}

void WriteStep(AppContext& ctx, HKEY key, const Tweak& t, const StoreStep& step,
               const TweakState& state) {
    // An empty step name means the box's own value, so one box can also set or delete other values
    // of the same key.
    const QString& name = step.name.isEmpty() ? t.store.name : step.name;
    // For system.ini the step's text is written under the name, whatever the step's action.
    if (t.store.kind == StoreKind::Ini) {
        Observe(t, name, step.text);
        ctx.ini.WriteKey(ctx.systemIni(), t.store.key, name, step.text);
        return;
    }
    switch (step.action) {
        case StoreStep::Action::Delete:
            Observe(t, name, QStringLiteral("delete"));
            ctx.registry.DeleteValue(key, name);
            return;
        // When Combo2's text is not a whole 32-bit number, e.g. "abc" or "", the step writes
        // nothing and the observer sees nothing.
        case StoreStep::Action::SetCombo2Text:
            if (const auto n = Combo2Number(state.Combo2)) {
                Observe(t, name, QString::number(*n));
                ctx.registry.WriteDword(key, name, *n);
            }
            return;
        case StoreStep::Action::Set:
            Observe(t, name,
                    t.store.kind == StoreKind::Text ? step.text : QString::number(step.number));
            switch (t.store.kind) {
                case StoreKind::Dword:
                    ctx.registry.WriteDword(key, name, step.number);
                    return;
                case StoreKind::Binary:
                    // The number goes to WriteBinary, the four-byte counterpart of the REG_DWORD
                    // write.
                    ctx.registry.WriteBinary(key, name, step.number);
                    return;
                case StoreKind::Text:
                    ctx.registry.WriteText(key, name, step.text, REG_SZ);
                    return;
                case StoreKind::Ini:
                    return;
            }
    }
}

}  // namespace

void SetWriteObserver(std::function<void(const WriteRecord&)> observer) {
    g_observer = std::move(observer);
}

// Text rules never match a number, so a box with a TextIs or IniSwitch rule that is read through
// this overload shows unchecked.
bool ShownChecked(const LoadRule& rule, qint32 number) {
    switch (rule.when) {
        case CheckedWhen::NumberIs:
            return number == rule.number;
        case CheckedWhen::NumberIsNot:
            return number != rule.number;
        case CheckedWhen::NumberNotZero:
            return number != 0;
        case CheckedWhen::TextIs:
        case CheckedWhen::IniSwitch:
            return false;
    }
    return false;
}

bool ShownChecked(const LoadRule& rule, const QString& text) {
    switch (rule.when) {
        case CheckedWhen::TextIs:
            return text == rule.text;
        case CheckedWhen::IniSwitch:
            // Example: "ON", "True" and "1" check the box, while "yes", "01" and " 1" do not.
            return text.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0 ||
                   text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                   text == QLatin1String("1");
        case CheckedWhen::NumberIs:
        case CheckedWhen::NumberIsNot:
        case CheckedWhen::NumberNotZero:
            return false;
    }
    return false;
}

std::optional<qint32> Combo2Number(const QString& text) {
    bool ok = false;
    // Surrounding spaces are dropped and the number is read in base 10: " 512 " gives 512, while
    // "12k", "" or a number beyond the 32-bit range gives none.
    const qint32 n = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

namespace {

// Whether the save writes a value into the group's key: a key that only loses values need not
// be created for it.
bool SetsAValue(const KeyGroup& group, const TweakState& state) {
    for (const ControlId id : group) {
        const Tweak& t = Find(id);
        // This mirrors WriteTweaks' choice of list. A SetCombo2Text step counts only when Combo2
        // parses, because WriteStep skips it otherwise.
        for (const StoreStep& step : state.checked(id) ? t.writtenChecked : t.writtenUnchecked) {
            if (step.action == StoreStep::Action::Set) return true;
            if (step.action == StoreStep::Action::SetCombo2Text && Combo2Number(state.Combo2))
                return true;
        }
    }
    return false;
}

}  // namespace

void ReadTweaks(AppContext& ctx, const Order& order, TweakState& state) {
    for (const KeyGroup& group : order) {
        // The group's first box names the key for all of them, so every box of a group must live
        // in the same hive and key, and a group must not be empty.
        const Tweak& first = Find(group.front());
        const bool registry = first.store.kind != StoreKind::Ini;
        const HKEY key =
            registry ? ctx.registry.OpenKey(first.store.hive, first.store.key, KEY_QUERY_VALUE) : 0;
        for (const ControlId id : group) ReadOne(ctx, key, Find(id), state);
        if (registry) ctx.registry.CloseKey(key);
    }
}

void WriteTweaks(AppContext& ctx, const Order& order, const TweakState& state) {
    for (const KeyGroup& group : order) {
        const Tweak& first = Find(group.front());
        const bool registry = first.store.kind != StoreKind::Ini;
        HKEY key = 0;
        // The key is created only when the first box asks for it and some step of the group sets a
        // value. Otherwise the existing key is opened for writing, so a group that only deletes
        // never brings a missing key into being.
        if (registry)
            key = first.createsKey && SetsAValue(group, state)
                      ? ctx.registry.CreateKey(first.store.hive, first.store.key)
                      : ctx.registry.OpenKey(first.store.hive, first.store.key, KEY_SET_VALUE);
        for (const ControlId id : group) {
            const Tweak& t = Find(id);
            // Boxes with no entry in `state` count as unchecked.
            const auto& steps = state.checked(id) ? t.writtenChecked : t.writtenUnchecked;
            for (const StoreStep& step : steps) WriteStep(ctx, key, t, step, state);
        }
        if (registry) ctx.registry.CloseKey(key);
    }
}

}  // namespace catalogue

namespace catalogue {

void ReportSave(AppContext& ctx, const QString& saved, const QString& panelName, QWidget* parent) {
    // With no failures recorded, the message is the plain success text `saved`.
    if (ctx.failures.isEmpty()) {
        modDialogs::MsgBox(saved, modDialogs::vbInformation, modDialogs::AppTitle, parent);
        return;
    }
    // A save is all or nothing; only a file that could not be put back after a later failure
    // keeps part of it.
    const QString headline = ctx.failures.anyWritten() ? SomeNotSaved : NoneSaved;
    // The panel's name fills the headline's %1, e.g. "Some Performance settings could not be
    // saved:".
    const QString text = ctx.failures.describe(headline.arg(panelName));
    modDialogs::MsgBox(text, modDialogs::vbCritical, modDialogs::AppTitle, parent);
}

void MarkRestartPending(AppContext& ctx) {
    // This is set when every write was made or at least one reached its file. It is left as it was
    // when writes failed and none was made, and it is never cleared here.
    if (ctx.failures.isEmpty() || ctx.failures.anyWritten()) ctx.RestartPending = true;
}

}  // namespace catalogue
