/*
 * Holds the one table of tweaks, built on first use by Tweaks(). Each entry ties a form control id
 * to its panel, frame, caption and tool tip. It also gives the registry value or 386enh ini entry
 * that stores the tweak, the rule for showing it checked, and the steps written when it is saved
 * checked or unchecked. Find and TweaksOf search that table in table order. The Load… and Save…
 * functions return fixed Orders of control ids. Wherever a group holds several ids, all of them
 * are stored under one key.
 */
#include "tweaks/TweakCatalogue.h"

#include <algorithm>
#include <stdexcept>

namespace catalogue {

namespace {

using Action = StoreStep::Action;

const QString kCurrentVersion = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");
const QString kDesktop = QStringLiteral("Control Panel\\Desktop");
const QString kEnh386 = QStringLiteral("386enh");
const QString kCdfs = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem\\CDFS");
const QString kPrefetchTail = QStringLiteral("PrefetchTail");
const QString kPrefetch = QStringLiteral("Prefetch");
const QString kIeControlPanel =
    QStringLiteral("Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel");
const QString kIeRestrictions =
    QStringLiteral("Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions");

Store Hklm(StoreKind kind, const QString& key, const QString& name) {
    return {kind, HKEY_LOCAL_MACHINE, key, name};
}
Store Hkcu(StoreKind kind, const QString& key, const QString& name) {
    return {kind, HKEY_CURRENT_USER, key, name};
}
// An ini setting keeps the section 386enh as its key and the entry as its name. Its hive is always
// HKEY_LOCAL_MACHINE.
Store Ini(const QString& key) {
    return {StoreKind::Ini, HKEY_LOCAL_MACHINE, kEnh386, key};
}

// A LoadRule is {condition, number, text}; each helper fills only the field its condition
// compares, leaving the other at 0 or empty.
LoadRule NumberIs(qint32 n) {
    return {CheckedWhen::NumberIs, n, {}};
}
LoadRule NumberIsNot(qint32 n) {
    return {CheckedWhen::NumberIsNot, n, {}};
}
LoadRule TextIs(const QString& t) {
    return {CheckedWhen::TextIs, 0, t};
}
// IniSwitch carries neither a number nor a text.
LoadRule IniSwitch() {
    return {CheckedWhen::IniSwitch, 0, {}};
}

// The numeric Set may name a value other than the store's; in the Check5 entry, Set(128,
// kPrefetchTail) writes PrefetchTail beside CacheSize.
StoreStep Set(qint32 n, const QString& name = {}) {
    return {Action::Set, name, n, {}};
}
// The text form always carries an empty name and the number 0.
StoreStep Set(const QString& t) {
    return {Action::Set, {}, 0, t};
}
StoreStep Delete(const QString& name = {}) {
    return {Action::Delete, name, 0, {}};
}

// Fills every field of a Tweak; the two step lists are moved into the entry. showsInCombo2 is
// passed as true only by Check1(3) in this file.
Tweak W(ControlId id, Panel panel, const QString& frame, const QString& caption,
        const QString& toolTip, const Store& store, const LoadRule& shownChecked,
        std::vector<StoreStep> writtenChecked, std::vector<StoreStep> writtenUnchecked,
        bool showsInCombo2 = false) {
    Tweak t;
    t.id = id;
    t.panel = panel;
    t.frame = frame;
    t.caption = caption;
    t.toolTip = toolTip;
    t.store = store;
    t.shownChecked = shownChecked;
    t.writtenChecked = std::move(writtenChecked);
    t.writtenUnchecked = std::move(writtenUnchecked);
    // Every key of the catalogue is one that Windows 98 and ME keep, or one of the policy keys
    // that their policy editor creates; Wine leaves most of them out. A ticked box must stick,
    // so a save creates its key as Windows' own tools would.
    t.createsKey = store.kind != StoreKind::Ini;
    t.showsInCombo2 = showsInCombo2;
    return t;
}

// Internet Explorer policies: shown checked when not 0, written as 1 or 0, never deleted.
Tweak IePolicy(ControlId id, const QString& frame, const QString& key, const QString& caption,
               const QString& name, const QString& toolTip) {
    // Every policy is a Dword under HKEY_CURRENT_USER on the InternetExplorer panel. Only the
    // frame, key, name, caption and tool tip differ between the two tables below.
    return W(id, Panel::InternetExplorer, frame, caption, toolTip,
             Hkcu(StoreKind::Dword, key, name), {CheckedWhen::NumberNotZero, 0, {}}, {Set(1)},
             {Set(0)});
}

// Entries come out of TweaksOf in this order, and TweakBoxes::Fill lays boxes out in it, so moving
// an entry moves its box. Check2 has no index 2 here, so Find(Check2(2)) throws.
std::vector<Tweak> BuildCatalogue() {
    // Short aliases keep the table rows readable.
    const auto P = Panel::Performance;
    const auto M = Panel::Miscellaneous;
    const auto D = StoreKind::Dword;
    const auto T = StoreKind::Text;
    // Check1 indexes 0 to 4 belong to FrameFileSystem and 5 to FrameMiscTweaks; 6 to 22 are added
    // below as policies. Check1(3) is the only entry whose checked step is SetCombo2Text and whose
    // unchecked list is empty, so saving it unchecked writes nothing.
    std::vector<Tweak> t = {
        W(Check1(0), P, FrameFileSystem, QStringLiteral("Fix Cache Write Delay"),
          QStringLiteral("This can be used to solve the problem where ScanDisk runs at startup "
                         "even though Windows was shut down correctly."),
          Hklm(D, kCurrentVersion, QStringLiteral("CacheWriteDelay")), NumberIs(2000), {Set(2000)},
          {Delete()}),
        W(Check1(1), P, FrameFileSystem, QStringLiteral("Enable 32-Bit Disk Access"),
          QStringLiteral("This option will increase the speed of your hard drive by using larger "
                         "32 bit \"pipes\" instead of 16 bit."),
          Ini(QStringLiteral("32BitDiskAccess")), IniSwitch(), {Set(QStringLiteral("ON"))},
          {Set(QStringLiteral("OFF"))}),
        W(Check1(2), P, FrameFileSystem, QStringLiteral("Disable Low Disk Space Warning"),
          QStringLiteral("This tweak can increase performance by stopping Windows from constantly "
                         "checking to see if you are out of hard drive space."),
          Hklm(D, QStringLiteral("System\\CurrentControlSet\\control\\FileSystem"),
               QStringLiteral("DisableLowDiskSpaceBroadcast")),
          NumberIs(67108863), {Set(67108863)}, {Delete()}),
        W(Check1(3), P, FrameFileSystem, QStringLiteral("Optimize contiguous file size"),
          QStringLiteral("Optimizes contiguous file size to reduce fragmentation therefore "
                         "increasing performance."),
          Hklm(D, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"),
               QStringLiteral("ContigFileAllocSize")),
          NumberIsNot(512), {{Action::SetCombo2Text, {}, 0, {}}}, {}, true),
        W(Check1(4), P, FrameFileSystem, QStringLiteral("Optimize Page Buffer Size"),
          QStringLiteral(
              "This optimizes your page buffer size therefore increasing system performance."),
          Ini(QStringLiteral("PageBuffers")), TextIs(QStringLiteral("32")),
          {Set(QStringLiteral("32"))}, {Set(QStringLiteral("4"))}),
        W(Check2(0), P, FrameMemory, QStringLiteral("Enable Conservative Swap File Usage"),
          QStringLiteral("This will make windows lessen the use of virtual memory."),
          Ini(QStringLiteral("ConservativeSwapfileUsage")), IniSwitch(), {Set(QStringLiteral("1"))},
          {Set(QStringLiteral("0"))}),
        W(Check2(1), P, FrameMemory, QStringLiteral("Optimize DMA Buffer Size"),
          QStringLiteral("This optimizes your DMA buffer size to increase performance."),
          Ini(QStringLiteral("DMABufferSize")), TextIs(QStringLiteral("64")),
          {Set(QStringLiteral("64"))}, {Set(QStringLiteral("16"))}),
        W(Check2(3), P, FrameMemory, QStringLiteral("Unload Dll's directly"),
          QStringLiteral(
              "Normally, Windows waits a short time before DLLs are removed from memory. "
              "If you activate this option, Windows removes them directly without "
              "waiting"),
          Hklm(T, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer"),
               QStringLiteral("AlwaysUnloadDLL")),
          TextIs(QStringLiteral("1")), {Set(QStringLiteral("1"))}, {Set(QStringLiteral("0"))}),
        // The three cache values go together: all are cleared before the new ones are written.
        W(Check5(), P, FrameCdRom, QStringLiteral("Optimize CD ROM\\RW"),
          QStringLiteral("Optimizes read-ahead and write behind caches."),
          Hklm(StoreKind::Binary, kCdfs, QStringLiteral("CacheSize")), NumberIs(1519),
          {Delete(), Delete(kPrefetchTail), Delete(kPrefetch), Set(128, kPrefetchTail), Set(1519),
           Set(1128, kPrefetch)},
          {Delete(), Delete(kPrefetchTail), Delete(kPrefetch)}),
        W(Check3(0), P, FrameTimeOuts, QStringLiteral("Low level hook timeout"),
          QStringLiteral(
              "Certain programs install a \"hard interceptor\" also known as \"Low Level "
              "Hook\", which initiates if the user doesn't take any action."),
          Hkcu(T, kDesktop, QStringLiteral("WaitToKillAppTimeout")), TextIs(QStringLiteral("2000")),
          {Set(QStringLiteral("2000"))}, {Set(QStringLiteral("20000"))}),
        W(Check3(1), P, FrameTimeOuts, QStringLiteral("Program timeout"),
          QStringLiteral("If an application should be ended, Windows waits a specified interval "
                         "before it declares the application as \"Not responding\"."),
          Hkcu(T, kDesktop, QStringLiteral("HungAppTimeout")), TextIs(QStringLiteral("1000")),
          {Set(QStringLiteral("1000"))}, {Set(QStringLiteral("5000"))}),
        W(Check3(2), P, FrameTimeOuts, QStringLiteral("Auto End Tasks"),
          QStringLiteral("Windows will force programs to close on shutdown when they are hanging."),
          Hklm(T, QStringLiteral("System\\CurrentControlSet\\Control"),
               QStringLiteral("AutoEndTasks")),
          TextIs(QStringLiteral("1")), {Set(QStringLiteral("1"))}, {Set(QStringLiteral("0"))}),

        W(Check1(5), M, FrameMiscTweaks, QStringLiteral("Enable Automatic Window Refresh"),
          QStringLiteral(
              "This tweak configures the system to automatically refresh the display quicker."),
          Hklm(D, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Update"),
               QStringLiteral("UpdateMode")),
          NumberIs(0), {Set(0)}, {Set(1)}),
        W(Check14(), M, FrameMiscTweaks, QStringLiteral("Disable Recycle Bin"),
          QStringLiteral("Checking this causes Windows to bypass the recycle bin a delete files "
                         "directly."),
          Hklm(D,
               QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket"),
               QStringLiteral("NukeOnDelete")),
          NumberIs(1), {Set(1)}, {Set(0)}),
        W(Check7(0), M, FrameMiscTweaks, QStringLiteral("Optimize Menu Reaction Speed"),
          QStringLiteral("Use this setting to change the reaction time of the Start menu when you "
                         "select an item."),
          Hkcu(T, kDesktop, QStringLiteral("MenuShowDelay")), TextIs(QStringLiteral("65")),
          {Set(QStringLiteral("65"))}, {Set(QStringLiteral("250"))}),
        W(Check7(1), M, FrameMiscTweaks, QStringLiteral("Optimize Icon Cache Size"),
          QStringLiteral("This increases the cache size to correct display problems of icons and "
                         "speed up loading of icons on the desktop."),
          Hklm(T, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer"),
               QStringLiteral("Max Cached Icons")),
          TextIs(QStringLiteral("4096")), {Set(QStringLiteral("4096"))},
          {Set(QStringLiteral("500"))}),
        W(Check7(2), M, FrameMiscTweaks, QStringLiteral("Use Font Smoothing"),
          QStringLiteral("This option smooths out the jagged edges on the fonts so they look nicer "
                         "and are more pleasing to the eye."),
          Hkcu(T, kDesktop, QStringLiteral("FontSmoothing")), TextIs(QStringLiteral("1")),
          {Set(QStringLiteral("1"))}, {Set(QStringLiteral("0"))}),
    };

    // index is the control's index within its family. The three strings are plain ASCII literals,
    // read with fromLatin1.
    struct Policy {
        int index;
        const char* caption;
        const char* name;
        const char* toolTip;
    };
    // Every tool tip of this frame ends with one space.
    const Policy controlPanel[] = {
        {6, "Security Tab", "SecurityTab", "removes Security tab "},
        {7, "Form Suggest", "FormSuggest", "disables AutoComplete for forms "},
        {8, "Privacy Settings", "Privacy Settings", "prevents changes to privacy settings "},
        {9, "Security Levels", "SecChangeSettings",
         "prevents changing Security Levels for the Internet Zone "},
        {10, "Publisher Certificates", "CertifPub",
         "prevents changing Publisher Certificate options "},
        {11, "Site Certificates", "CertifSite", "prevents changing Site Certificate options "},
        {12, "Personal Certificates", "CertifPers",
         "prevents changing Personal Certificate options "},
        {13, "Admin Lock", "Connwiz Admin Lock", "disables the Internet Connection Wizard "},
        {14, "Form Suggest Passwords", "FormSuggest Passwords",
         "prevents Prompt me to save password from being displayed "},
        {15, "Settings", "Settings", "prevents any changes to Temporary Internet Files "},
        {16, "Reset Web Settings", "ResetWebSettings", "disables the Reset web Setting button "},
        {17, "Content Tab", "ContentTab", "removes Content tab "},
        {18, "Programs Tab", "ProgramsTab", "removes Programs tab "},
        {19, "Privacy Tab", "PrivacyTab", "removes Privacy tab "},
        {20, "Advanced Tab", "AdvancedTab", "removes Advanced tab "},
        {21, "General Tab", "GeneralTab", "removes General tab "},
        {22, "Accessibility", "Accessibility", "disables all options under Accessibility "},
    };
    // Check1 indexes 6 to 22 go to FrameControlPanelOptions under kIeControlPanel. Value names are
    // used as written, spaces included, for example "Connwiz Admin Lock".
    for (const auto& p : controlPanel)
        t.push_back(IePolicy(Check1(p.index), FrameControlPanelOptions, kIeControlPanel,
                             QString::fromLatin1(p.caption), QString::fromLatin1(p.name),
                             QString::fromLatin1(p.toolTip)));

    // Check10 indexes 0 to 15 go to FrameRestrictions under kIeRestrictions. Unlike the frame
    // above, these tool tips carry no trailing space.
    const Policy restrictions[] = {
        {0, "No Browser Close", "NoBrowserClose",
         "Disable the option of closing Internet Explorer"},
        {1, "No Printing", "NoPrinting", "Remove Print and Print Preview from the File menu"},
        {2, "No Browser Bars", "NoBrowserBars", "Disable changes to browsers bars"},
        {3, "No Find Files", "NoFindFiles", "Disable the Find Files command"},
        {4, "No File Open", "NoFileOpen", "Disable the File / Open command"},
        {5, "No File New", "NoFileNew", "Disable the File / New command"},
        {6, "No Favorites", "NoFavorites", "Disable the Favorites"},
        {7, "No Browser Save As", "NoBrowserSaveAs", "Disable the ability to Save As"},
        {8, "No Browser Options", "NoBrowserOptions", "Disable the Tools / Internet Options menu"},
        {9, "No Browser Context Menu", "NoBrowserContextMenu", "Disable right-click context menu."},
        {10, "Always Prompt when downloading", "AlwaysPromptWhenDownload",
         "Always prompt user when downloading files"},
        {11, "No View Source", "NoViewSource", "Disable the ability to view the page source HTML"},
        {12, "No Theater Mode", "NoTheaterMode", "Disable the Full Screen view option"},
        {13, "No Select Download Directory", "NoSelectDownloadDir",
         "Disable the option of selecting a download directory"},
        {14, "No Nav Buttons", "NoNavButtons", "Disable Navigational Buttons"},
        {15, "No Help Menu", "NoHelpMenu", "Disables Help Menu"},
    };
    for (const auto& p : restrictions)
        t.push_back(IePolicy(Check10(p.index), FrameRestrictions, kIeRestrictions,
                             QString::fromLatin1(p.caption), QString::fromLatin1(p.name),
                             QString::fromLatin1(p.toolTip)));
    // The table thus ends with the 17 Control Panel policies and then the 16 restrictions.
    return t;
}

// Each id becomes its own one-element group: Singles({a, b}) gives {{a}, {b}}.
Order Singles(std::initializer_list<ControlId> ids) {
    Order o;
    for (const auto& id : ids) o.push_back({id});
    return o;
}

// All ids land in one group. OneKey({0, 9}, Check10) gives {{Check10(0), Check10(9)}}. family is
// Check1 or Check10, passed by name.
Order OneKey(std::initializer_list<int> indexes, ControlId (*family)(int)) {
    KeyGroup g;
    for (const int i : indexes) g.push_back(family(i));
    return {g};
}

}  // namespace

// Check5 and Check14 are single controls, so their names carry no index. A family value outside
// the switch yields an empty string.
QString ControlName(ControlId id) {
    switch (id.family) {
        case Family::Check1:
            return QStringLiteral("Check1(%1)").arg(id.index);
        case Family::Check2:
            return QStringLiteral("Check2(%1)").arg(id.index);
        case Family::Check3:
            return QStringLiteral("Check3(%1)").arg(id.index);
        case Family::Check5:
            return QStringLiteral("Check5");
        case Family::Check7:
            return QStringLiteral("Check7(%1)").arg(id.index);
        case Family::Check10:
            return QStringLiteral("Check10(%1)").arg(id.index);
        case Family::Check14:
            return QStringLiteral("Check14");
    }
    return {};
}

// The static local is built once on the first call. The vector lives until the program ends, which
// keeps valid both the references from Find and the pointers from TweaksOf.
const std::vector<Tweak>& Tweaks() {
    static const std::vector<Tweak> table = BuildCatalogue();
    return table;
}

// Linear search over the table. An id with no entry, such as Check2(2), throws std::out_of_range
// instead of returning.
const Tweak& Find(ControlId id) {
    const auto& t = Tweaks();
    const auto it = std::find_if(t.begin(), t.end(), [&](const Tweak& w) { return w.id == id; });
    if (it == t.end()) throw std::out_of_range("no such tweak control");
    return *it;
}

// frame must match exactly. TweakBoxes::Fill passes the group box title, so a title that differs
// from the catalogue's frame string gives an empty list and an empty grid.
std::vector<const Tweak*> TweaksOf(Panel panel, const QString& frame) {
    std::vector<const Tweak*> out;
    for (const auto& w : Tweaks())
        if (w.panel == panel && w.frame == frame) out.push_back(&w);
    return out;
}

// Holds all 13 non-policy entries stored in the registry. The four ini entries are in
// LoadOrderAfterPolicies instead. The one multi-id group holds the four values under kDesktop in
// HKEY_CURRENT_USER.
const Order& LoadOrderBeforePolicies() {
    static const Order o = {
        {Check1(0)},
        {Check1(2)},
        {Check1(3)},
        {Check1(5)},
        {Check3(0), Check3(1), Check7(0), Check7(2)},
        {Check3(2)},
        {Check2(3)},
        {Check5()},
        {Check7(1)},
        {Check14()},
    };
    return o;
}

// Returns the very object that SaveIeRestrictionsOrder returns, so a change to that order changes
// loading too.
const Order& LoadOrderIeRestrictions() {
    return SaveIeRestrictionsOrder();
}

// Covers indexes 6 to 22 once each. It differs from SaveIeControlPanelOrder only in listing 20
// before 19.
const Order& LoadOrderIeControlPanel() {
    static const Order o =
        OneKey({22, 21, 6, 17, 18, 20, 19, 12, 11, 10, 9, 8, 7, 14, 13, 15, 16}, Check1);
    return o;
}

// Exactly the four ini entries, as single groups.
const Order& LoadOrderAfterPolicies() {
    static const Order o = Singles({Check1(1), Check1(4), Check2(0), Check2(1)});
    return o;
}

// The frame's registry entries (0, 2, 3) come first, then its ini entries (1, 4).
const Order& SaveFileSystemOrder() {
    static const Order o = Singles({Check1(0), Check1(2), Check1(3), Check1(1), Check1(4)});
    return o;
}

// Check2(3), the registry value, comes first, then the two ini entries.
const Order& SaveMemoryOrder() {
    static const Order o = Singles({Check2(3), Check2(0), Check2(1)});
    return o;
}

const Order& SaveCdRomOrder() {
    static const Order o = Singles({Check5()});
    return o;
}

const Order& SaveTimeoutOrder() {
    // The two kDesktop values share a group. AutoEndTasks lives under HKEY_LOCAL_MACHINE, so it
    // stands alone.
    static const Order o = {{Check3(0), Check3(1)}, {Check3(2)}};
    return o;
}

const Order& SaveMiscOrder() {
    // Only Check7(0) and Check7(2) share a key, kDesktop. Check7(1), Check14 and Check1(5) each
    // sit under a different HKEY_LOCAL_MACHINE key.
    static const Order o = {{Check7(0), Check7(2)}, {Check7(1)}, {Check14()}, {Check1(5)}};
    return o;
}

const Order& SaveIeControlPanelOrder() {
    static const Order o =
        OneKey({22, 21, 6, 17, 18, 19, 20, 12, 11, 10, 9, 8, 7, 14, 13, 15, 16}, Check1);
    return o;
}

// Covers Check10 indexes 0 to 15, each exactly once, in one group under kIeRestrictions.
const Order& SaveIeRestrictionsOrder() {
    static const Order o = OneKey({0, 9, 8, 7, 6, 5, 4, 3, 15, 14, 13, 12, 11, 1, 2, 10}, Check10);
    return o;
}

}  // namespace catalogue
