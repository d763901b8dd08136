#pragma once

#include "stores/RegistryStore.h"

#include <QString>

#include <compare>
#include <map>
#include <optional>
#include <vector>

// The tweak catalogue: every check box of the Performance, Miscellaneous and Internet Explorer
// panels with the value it stands for, how its shown state is derived from that value, and what
// "Save Settings" writes for it checked and unchecked. Loaders, saves and panels all read this
// one table; the orders in which they read and write are lists of control ids into it.
namespace catalogue {

// The check-box groups of the main window's form; with the member index they name one box.
enum class Family { Check1, Check2, Check3, Check5, Check7, Check10, Check14 };

struct ControlId {
    Family family = Family::Check1;
    int index = 0;
    friend auto operator<=>(const ControlId&, const ControlId&) = default;
};

constexpr ControlId Check1(int i) {
    return {Family::Check1, i};
}
constexpr ControlId Check2(int i) {
    return {Family::Check2, i};
}
constexpr ControlId Check3(int i) {
    return {Family::Check3, i};
}
constexpr ControlId Check5() {
    return {Family::Check5, 0};
}
constexpr ControlId Check7(int i) {
    return {Family::Check7, i};
}
constexpr ControlId Check10(int i) {
    return {Family::Check10, i};
}
constexpr ControlId Check14() {
    return {Family::Check14, 0};
}

// "Check1(3)", "Check5": the form's name of the control.
QString ControlName(ControlId id);

enum class Panel { Performance, Miscellaneous, InternetExplorer };

// The frames that hold the catalogue's boxes.
inline const QString FrameFileSystem = QStringLiteral("FileSystem");
inline const QString FrameMemory = QStringLiteral("Memory");
inline const QString FrameCdRom = QStringLiteral("CD ROM\\RW");
inline const QString FrameTimeOuts = QStringLiteral("TimeOuts");
inline const QString FrameMiscTweaks = QStringLiteral("Misc Tweaks");
inline const QString FrameControlPanelOptions = QStringLiteral("Control Panel Options");
inline const QString FrameRestrictions = QStringLiteral("Restrictions");

enum class StoreKind {
    Dword,   // REG_DWORD
    Text,    // REG_SZ
    Binary,  // REG_BINARY of 4 bytes, read like a REG_DWORD
    Ini,     // a key of system.ini
};

// Where a box's value lives: hive, key path and value name, or system.ini section and key.
struct Store {
    StoreKind kind = StoreKind::Dword;
    RootKey hive = HKEY_LOCAL_MACHINE;
    QString key;
    QString name;
};

enum class CheckedWhen {
    NumberIs,     // the number read equals `number` (a missing value reads as 0)
    NumberIsNot,  // the number read differs from `number`
    NumberNotZero,
    TextIs,    // the text read equals `text` exactly, letter case included
    IniSwitch  // "on" or "true" in any letter case, or exactly "1"
};

struct LoadRule {
    CheckedWhen when = CheckedWhen::NumberIs;
    qint32 number = 0;
    QString text;
};

// One write of a save. An empty name means the box's own value.
struct StoreStep {
    enum class Action {
        Set,           // `number` for number kinds, `text` for text and system.ini
        Delete,        // remove the value from its key
        SetCombo2Text  // Combo2's text as a 32-bit number; skipped when it is none
    };
    Action action = Action::Set;
    QString name;
    qint32 number = 0;
    QString text;
};

struct Tweak {
    ControlId id;
    Panel panel = Panel::Performance;
    QString frame;
    QString caption;
    QString toolTip;
    Store store;
    LoadRule shownChecked;
    std::vector<StoreStep> writtenChecked;
    std::vector<StoreStep> writtenUnchecked;  // empty: nothing is written
    bool createsKey = false;                  // created when missing and a value is set
    bool showsInCombo2 = false;               // Combo2 shows the number read
};

const std::vector<Tweak>& Tweaks();
const Tweak& Find(ControlId id);
std::vector<const Tweak*> TweaksOf(Panel panel, const QString& frame);

// A run of reads or writes on one key: the key is opened before its values and closed after
// them. System.ini keys come one to a group.
using KeyGroup = std::vector<ControlId>;
using Order = std::vector<KeyGroup>;

// The reading order at start, before and after the two policy keys.
const Order& LoadOrderBeforePolicies();
const Order& LoadOrderIeRestrictions();
const Order& LoadOrderIeControlPanel();
const Order& LoadOrderAfterPolicies();

// The writing orders of the saves.
const Order& SaveFileSystemOrder();
const Order& SaveMemoryOrder();
const Order& SaveCdRomOrder();
const Order& SaveTimeoutOrder();
const Order& SaveMiscOrder();
const Order& SaveIeControlPanelOrder();
const Order& SaveIeRestrictionsOrder();

// The registered owner and organisation: read from the first key, written to both.
inline const QString OwnerKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");
inline const QString OwnerKeyNt = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion");
inline const QString OwnerValue = QStringLiteral("RegisteredOwner");
inline const QString OrganizationValue = QStringLiteral("RegisteredOrganization");

// File-cache sizes of "Optimize Hard Drive Cache".
inline const QString VcacheSection = QStringLiteral("vcache");
inline const QString MinFileCacheKey = QStringLiteral("MinFileCache");
inline const QString MaxFileCacheKey = QStringLiteral("MaxFileCache");

// The state of the controls that the saves write and the loaders fill.
using CheckStates = std::map<ControlId, bool>;

struct TweakState {
    CheckStates checks;
    QString Combo2;
    QString Text2;               // owner
    QString Text3;               // company
    std::optional<int> Option1;  // index of the selected cache option, none when neither

    bool checked(ControlId id) const {
        const auto it = checks.find(id);
        return it != checks.end() && it->second;
    }
};

}  // namespace catalogue
