/*
 * Answers the shell's questions for one machine by turning item-ID lists into locations and DOS
 * paths into lists. locate reads a list as the desktop, a virtual folder or a DOS path, and
 * pathFromIdList, displayName and children each switch on what it finds. listOfPath goes the other
 * way, using the prefix's drive table and the host file system to name each component. Real folder
 * paths come from registry values read through HiveFiles on every call and expanded with the
 * machine's environment. Lists built here hold the My Computer item, then a drive item, then one
 * name item per component.
 */
#include "platform/shell/ShellNamespace.h"

#include "platform/files/TrashListing.h"
#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/registry/HiveFiles.h"
#include "platform/registry/WineHive.h"
#include "platform/shell/ItemIdList.h"
#include "platform/text/Cp1252.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace {

const QLatin1String kUserShellFolders(
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders");
const QLatin1String kShellFolders(
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");

// The shell's path buffers hold 260 characters with the terminating zero.
constexpr qsizetype kMaxPath = 260;

// The only value types registeredValue accepts; it expands the text of both through the
// environment.
constexpr quint32 kRegSz = 1;
constexpr quint32 kRegExpandSz = 2;

// Item types, as the first byte after an item's count.
constexpr char kRootFolder = 0x1F;      // a virtual folder on the desktop, by class id
constexpr char kComputerFolder = 0x2E;  // a virtual folder inside My Computer, by class id
constexpr char kDriveItem = 0x2F;       // "C:\"
constexpr char kFolderItem = 0x31;      // a folder's name
constexpr char kFileItem = 0x32;        // a file's name

// A drive item is as long as the shell's own: the type and the root, padded with zeros.
constexpr qsizetype kDriveItemSize = 23;

// One real special folder: the hive that holds its value and the value name looked up under both
// Explorer keys.
struct RealFolder {
    int csidl;
    HiveId hive;
    const char* value;  // the name in "User Shell Folders" and "Shell Folders"
};

// registeredPath stops at the first row with a matching number, so a number absent here (and not
// handled before its loop) has no path.
const RealFolder kRealFolders[] = {
    {CSIDL_PROGRAMS, HiveId::CurrentUser, "Programs"},
    {CSIDL_PERSONAL, HiveId::CurrentUser, "Personal"},
    {CSIDL_FAVORITES, HiveId::CurrentUser, "Favorites"},
    {CSIDL_STARTUP, HiveId::CurrentUser, "Startup"},
    {CSIDL_RECENT, HiveId::CurrentUser, "Recent"},
    {CSIDL_SENDTO, HiveId::CurrentUser, "SendTo"},
    {CSIDL_STARTMENU, HiveId::CurrentUser, "Start Menu"},
    {CSIDL_DESKTOPDIRECTORY, HiveId::CurrentUser, "Desktop"},
    {CSIDL_NETHOOD, HiveId::CurrentUser, "NetHood"},
    {CSIDL_FONTS, HiveId::CurrentUser, "Fonts"},
    {CSIDL_TEMPLATES, HiveId::CurrentUser, "Templates"},
    {CSIDL_COMMON_STARTMENU, HiveId::LocalMachine, "Common Start Menu"},
    {CSIDL_COMMON_PROGRAMS, HiveId::LocalMachine, "Common Programs"},
    {CSIDL_COMMON_STARTUP, HiveId::LocalMachine, "Common Startup"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, HiveId::LocalMachine, "Common Desktop"},
    {CSIDL_APPDATA, HiveId::CurrentUser, "AppData"},
    {CSIDL_PRINTHOOD, HiveId::CurrentUser, "PrintHood"},
    {CSIDL_ALTSTARTUP, HiveId::CurrentUser, "AltStartup"},
    {CSIDL_COMMON_ALTSTARTUP, HiveId::LocalMachine, "Common AltStartup"},
    {CSIDL_COMMON_FAVORITES, HiveId::LocalMachine, "Common Favorites"},
    {CSIDL_INTERNET_CACHE, HiveId::CurrentUser, "Cache"},
    {CSIDL_COOKIES, HiveId::CurrentUser, "Cookies"},
    {CSIDL_HISTORY, HiveId::CurrentUser, "History"},
};

struct VirtualFolder {
    int csidl;
    char type;
    const char* classId;
    const char* name;
};

// kRootFolder entries sit directly under the desktop, while kComputerFolder entries sit only under
// My Computer; specialFolderLocation and locate both rely on this split.
const VirtualFolder kVirtualFolders[] = {
    {CSIDL_DRIVES, kRootFolder, "{20D04FE0-3AEA-1069-A2D8-08002B30309D}", "My Computer"},
    {CSIDL_INTERNET, kRootFolder, "{871C5380-42A0-1069-A2EA-08002B30309D}", "Internet Explorer"},
    {CSIDL_NETWORK, kRootFolder, "{208D2C60-3AEA-1069-A2D7-08002B30309D}", "Network Neighborhood"},
    {CSIDL_BITBUCKET, kRootFolder, "{645FF040-5081-101B-9F08-00AA002F954E}", "Recycle Bin"},
    {CSIDL_PRINTERS, kComputerFolder, "{2227A280-3AEA-1069-A2DE-08002B30309D}", "Printers"},
};

// Null for a number not in the table; callers that dereference the result pass CSIDL_DRIVES or
// CSIDL_PRINTERS, which are both in it.
const VirtualFolder* virtualFolder(int csidl) {
    for (const VirtualFolder& v : kVirtualFolders)
        if (v.csidl == csidl) return &v;
    return nullptr;
}

// The class id as the shell stores it: the first three fields little-endian.
QByteArray classIdBytes(const char* text) {
    // toRfc4122 gives the 16 bytes with every field big-endian. The three reversals turn the 4-,
    // 2- and 2-byte fields little-endian and leave the last 8 bytes as they are, so AA BB CC DD at
    // the start becomes DD CC BB AA.
    QByteArray b = QUuid::fromString(QLatin1String(text)).toRfc4122();
    std::reverse(b.begin(), b.begin() + 4);
    std::reverse(b.begin() + 4, b.begin() + 6);
    std::reverse(b.begin() + 6, b.begin() + 8);
    return b;
}

// Type byte, a zero byte, then 16 class-id bytes, 18 in all, which is the size virtualOf tests
// first.
ItemIdList::Item virtualItem(const VirtualFolder& v) {
    return QByteArray(1, v.type) + QByteArray(1, '\0') + classIdBytes(v.classId);
}

// The virtual folder an item names, or null.
const VirtualFolder* virtualOf(const ItemIdList::Item& item) {
    // The size test rejects name and drive items before any table item is built for comparison; a
    // match also tells root from computer folder through the entry's type.
    if (item.size() != 18) return nullptr;
    for (const VirtualFolder& v : kVirtualFolders)
        if (item == virtualItem(v)) return &v;
    return nullptr;
}

// For 'c' this gives 0x2F, 'C', ':', '\\' and then 19 zero bytes, 23 bytes in all.
ItemIdList::Item driveItem(QChar letter) {
    QByteArray item(1, kDriveItem);
    item += QByteArray(1, char(letter.toUpper().toLatin1())) + ":\\";
    item.append(kDriveItemSize - item.size(), '\0');
    return item;
}

// For "Docs" this gives 0x31, 0, 'D', 'o', 'c', 's', 0, seven bytes; isNameItem and nameOf rely on
// this layout.
ItemIdList::Item nameItem(char type, const QString& name) {
    return QByteArray(1, type) + QByteArray(1, '\0') + name.toUtf8() + QByteArray(1, '\0');
}

// At least 4 bytes means a name of at least one byte, so an item with an empty name is not a name
// item.
bool isNameItem(const ItemIdList::Item& item) {
    return item.size() >= 4 && (item[0] == kFolderItem || item[0] == kFileItem) && item[1] == 0 &&
           item.endsWith('\0');
}

// Drops the type, the zero and the trailing zero: for the seven-byte "Docs" item, mid(2, 4) is
// "Docs".
QString nameOf(const ItemIdList::Item& item) {
    return QString::fromUtf8(item.mid(2, item.size() - 3));
}

// What a list stands for.
struct Location {
    // Invalid stands for any list this namespace does not recognise, and each public method
    // answers it with an empty result.
    enum Kind { Invalid, Desktop, Virtual, FileSystem };
    Kind kind = Invalid;
    const VirtualFolder* folder = nullptr;  // Virtual
    QString dosPath;                        // FileSystem
    // Stays null for a list rooted in the desktop directory; displayName reads it only when the
    // last item is not a name.
    QChar drive;                            // FileSystem on a drive: its letter
};

// Keeps the drive root from getting a second separator: "C:\\" and "Docs" give "C:\\Docs",
// "C:\\Docs" and "a" give "C:\\Docs\\a".
QString joinDos(const QString& base, const QString& name) {
    return base.endsWith(QLatin1Char('\\')) ? base + name : base + QLatin1Char('\\') + name;
}

// Everything but files and trashed items counts as a folder and comes first; within each group
// names compare without regard to case, and stable_sort keeps equal names in listing order.
bool sortsBefore(const ShellItem& a, const ShellItem& b) {
    const bool aFolder = a.kind != ShellItem::File && a.kind != ShellItem::TrashedItem;
    const bool bFolder = b.kind != ShellItem::File && b.kind != ShellItem::TrashedItem;
    if (aFolder != bFolder) return aFolder;
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
}

// Label "SYSTEM" on drive c gives "SYSTEM (C:)"; an empty label gives just "(C:)".
QString driveName(const DosDrive& drive) {
    const QString letter = QStringLiteral("(%1:)").arg(drive.letter.toUpper());
    return drive.label.isEmpty() ? letter : drive.label + QLatin1Char(' ') + letter;
}

}  // namespace

// Holds references, so the prefix and environment must outlive the ShellNamespace; the hives are
// opened on the prefix's directory.
struct ShellNamespace::Impl {
    Impl(const Prefix& p, const MachineEnvironment& e)
        : prefix(p), environment(e), hives(p.dir()) {}

    const Prefix& prefix;
    const MachineEnvironment& environment;
    // Read only, and fresh: a hive changed on disk is read again.
    mutable HiveFiles hives;

    // Empty when the hive cannot be had, the value is missing or its type is neither string type.
    // Otherwise the UTF-16 data, up to its first zero, goes through Cp1252 and then environment
    // expansion.
    QString registeredValue(HiveId id, const QLatin1String& key, const char* name) const {
        const WineHive* hive = hives.hive(id);
        if (!hive) return {};
        const std::optional<HiveValue> value = hive->value(key, QLatin1String(name));
        if (!value || (value->type != kRegSz && value->type != kRegExpandSz)) return {};
        return environment.expand(Cp1252::fromHiveText(value->data));
    }

    // The DOS path the machine gives a real special folder, whether or not it exists.
    QString registeredPath(int csidl) const {
        // CSIDL_DESKTOP takes the desktop directory's path; the Windows and profile folders come
        // from the environment, not the registry.
        if (csidl == CSIDL_DESKTOP) csidl = CSIDL_DESKTOPDIRECTORY;
        if (csidl == CSIDL_WINDOWS) return environment.value(QStringLiteral("windir"));
        if (csidl == CSIDL_PROFILE) return environment.value(QStringLiteral("USERPROFILE"));
        for (const RealFolder& f : kRealFolders) {
            if (f.csidl != csidl) continue;
            // An empty result from "User Shell Folders" (missing, another type or empty text)
            // falls back to "Shell Folders" in the same hive.
            const QString user = registeredValue(f.hive, kUserShellFolders, f.value);
            return user.isEmpty() ? registeredValue(f.hive, kShellFolders, f.value) : user;
        }
        return {};
    }

    // An empty host path counts as absent, and so does an existing file, since only a directory
    // passes.
    bool existsOnDrives(const QString& dosPath) const {
        const QString host = prefix.toHost(dosPath);
        return !host.isEmpty() && QFileInfo(host).isDir();
    }

    // The drive root as the drive table has it; empty when the machine has no such drive.
    QString driveRoot(QChar letter) const {
        // Compares against the lower-case letter, so 'C' and 'c' find the same drive.
        for (const DosDrive& drive : prefix.drives())
            if (drive.letter == letter.toLower()) return drive.root;
        return {};
    }

    std::optional<QByteArray> listOfPath(const QString& dosPath) const {
        QString path = dosPath;
        // Forward slashes are taken as backslashes; anything not beginning with an ASCII letter
        // and a colon, such as a relative path, gives nullopt.
        path.replace(QLatin1Char('/'), QLatin1Char('\\'));
        if (path.size() < 2 || path.at(1) != QLatin1Char(':') || !path.at(0).isLetter() ||
            path.at(0).unicode() >= 0x80)
            return std::nullopt;
        const QChar letter = path.at(0).toLower();
        bool known = false;
        // A well-formed path on a drive missing from the table still has no list.
        for (const DosDrive& drive : prefix.drives()) known = known || drive.letter == letter;
        if (!known) return std::nullopt;

        // "C:\\" alone yields just these two items.
        QList<ItemIdList::Item> items{virtualItem(*virtualFolder(CSIDL_DRIVES)), driveItem(letter)};
        const QString root = driveRoot(letter);
        const QString host = prefix.toHost(path);
        // The host path names each component as the drive has it (letter case resolved).
        if (!root.isEmpty() && !host.isEmpty()) {
            // Cuts the drive root off the host path: with root "/home/u/c" and host
            // "/home/u/c/Windows/System", rest is "/Windows/System", split into "Windows" and
            // "System"; root "/" drops only the leading slash.
            const QString rest = root == QLatin1String("/") ? host.mid(1) : host.mid(root.size());
            const QStringList names = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            QString sofar = root;
            for (const QString& name : names) {
                sofar = QDir(sofar).filePath(name);
                // A component missing on disk is taken as a folder; only one that exists and is
                // not a directory becomes a file item.
                const bool folder = !QFileInfo(sofar).exists() || QFileInfo(sofar).isDir();
                items.append(nameItem(folder ? kFolderItem : kFileItem, name));
            }
        } else {
            // Without a root or host path the components are taken from the DOS text as written,
            // each as a folder item.
            for (const QString& part : path.mid(2).split(QLatin1Char('\\'), Qt::SkipEmptyParts))
                items.append(nameItem(kFolderItem, part));
        }
        return ItemIdList::Make(items);
    }

    Location locate(const QByteArray& list) const {
        bool ok = false;
        const QList<ItemIdList::Item> items = ItemIdList::Split(list, &ok);
        Location where;
        if (!ok) return where;
        if (items.isEmpty()) {
            where.kind = Location::Desktop;
            return where;
        }
        // Index of the first item to join onto dosPath: 0 for desktop-relative lists, 2 after My
        // Computer and a drive.
        qsizetype next = 1;
        if (isNameItem(items.first())) {
            // Names straight under the root are the desktop directory's entries.
            where.dosPath = registeredPath(CSIDL_DESKTOPDIRECTORY);
            if (where.dosPath.isEmpty()) return where;
            next = 0;
        } else {
            const VirtualFolder* root = virtualOf(items.first());
            // Only root-type virtual items may begin a list, so Printers on its own is Invalid.
            if (!root || root->type != kRootFolder) return where;
            if (items.size() == 1) {
                where.kind = Location::Virtual;
                where.folder = root;
                return where;
            }
            // Only My Computer holds further items; anything below another root virtual folder is
            // Invalid.
            if (root->csidl != CSIDL_DRIVES) return where;
            const ItemIdList::Item& second = items.at(1);
            const VirtualFolder* inside = virtualOf(second);
            // A computer folder such as Printers must be the list's last item.
            if (inside && inside->type == kComputerFolder) {
                if (items.size() != 2) return where;
                where.kind = Location::Virtual;
                where.folder = inside;
                return where;
            }
            // Accepts any drive item of at least 4 bytes with type 0x2F and ':' at offset 2, not
            // only the 23-byte ones made here; the letter is at offset 1 and the path starts as
            // "C:\\".
            if (second.size() < 4 || second[0] != kDriveItem || second[2] != ':') return where;
            where.drive = QChar(QLatin1Char(second[1])).toLower();
            where.dosPath = QString(where.drive.toUpper()) + QStringLiteral(":\\");
            next = 2;
        }
        // Any later item that is not a name leaves the kind Invalid, even though dosPath was
        // partly built.
        for (qsizetype i = next; i < items.size(); ++i) {
            if (!isNameItem(items.at(i))) return where;
            where.dosPath = joinDos(where.dosPath, nameOf(items.at(i)));
        }
        where.kind = Location::FileSystem;
        return where;
    }

    // Hidden and system entries are included and left unsorted for the caller to sort; only
    // folders get a list, the parent's plus one name item, so files cannot be opened.
    QList<ShellItem> folderEntries(const QByteArray& list, const QString& host) const {
        QList<ShellItem> out;
        const QFileInfoList entries = QDir(host).entryInfoList(
            QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo& entry : entries) {
            ShellItem item;
            item.name = entry.fileName();
            item.kind = entry.isDir() ? ShellItem::Folder : ShellItem::File;
            item.hostPath = entry.filePath();
            if (item.kind == ShellItem::Folder)
                item.idList = ItemIdList::Append(list, nameItem(kFolderItem, item.name));
            out.append(item);
        }
        return out;
    }

    // Order: My Computer, My Documents when it exists and has a list, Internet, Network
    // Neighborhood, Recycle Bin, then the desktop directory's entries sorted.
    QList<ShellItem> desktopEntries() const {
        QList<ShellItem> out;
        const auto add = [&](int csidl) {
            const VirtualFolder& v = *virtualFolder(csidl);
            out.append({QLatin1String(v.name), ShellItem::VirtualFolder,
                        ItemIdList::Make({virtualItem(v)}), QString(), csidl});
        };
        add(CSIDL_DRIVES);
        const QString personal = registeredPath(CSIDL_PERSONAL);
        if (!personal.isEmpty() && existsOnDrives(personal))
            if (const auto list = listOfPath(personal))
                out.append({QStringLiteral("My Documents"), ShellItem::Folder, *list,
                            prefix.toHost(personal), CSIDL_PERSONAL});
        add(CSIDL_INTERNET);
        add(CSIDL_NETWORK);
        add(CSIDL_BITBUCKET);
        const QString desktop = registeredPath(CSIDL_DESKTOPDIRECTORY);
        if (!desktop.isEmpty() && existsOnDrives(desktop)) {
            // The desktop's own list is the base, so each entry's list is a lone name item, which
            // locate resolves against the desktop directory.
            QList<ShellItem> files = folderEntries(ItemIdList::Make({}), prefix.toHost(desktop));
            std::stable_sort(files.begin(), files.end(), sortsBefore);
            out += files;
        }
        return out;
    }

    // One drive per table entry in table order, each with the drive root as its host path, then
    // Printers last.
    QList<ShellItem> computerEntries() const {
        QList<ShellItem> out;
        const ItemIdList::Item computer = virtualItem(*virtualFolder(CSIDL_DRIVES));
        for (const DosDrive& drive : prefix.drives())
            out.append({driveName(drive), ShellItem::Drive,
                        ItemIdList::Make({computer, driveItem(drive.letter)}), drive.root, -1});
        const VirtualFolder& printers = *virtualFolder(CSIDL_PRINTERS);
        out.append({QLatin1String(printers.name), ShellItem::VirtualFolder,
                    ItemIdList::Make({computer, virtualItem(printers)}), QString(),
                    CSIDL_PRINTERS});
        return out;
    }
};

ShellNamespace::ShellNamespace(const Prefix& prefix, const MachineEnvironment& environment)
    : d(std::make_unique<Impl>(prefix, environment)) {}

ShellNamespace::~ShellNamespace() = default;

// The desktop is the empty list, root virtual folders one item, computer folders sit under My
// Computer; a real folder must exist, and listOfPath may still refuse its drive.
std::optional<QByteArray> ShellNamespace::specialFolderLocation(int csidl) const {
    if (csidl == CSIDL_DESKTOP) return ItemIdList::Make({});
    if (const VirtualFolder* v = virtualFolder(csidl)) {
        if (v->type == kRootFolder) return ItemIdList::Make({virtualItem(*v)});
        return ItemIdList::Make({virtualItem(*virtualFolder(CSIDL_DRIVES)), virtualItem(*v)});
    }
    const QString path = d->registeredPath(csidl);
    if (path.isEmpty() || !d->existsOnDrives(path)) return std::nullopt;
    return d->listOfPath(path);
}

QString ShellNamespace::specialFolderPath(int csidl) const {
    if (virtualFolder(csidl)) return {};
    const QString path = d->registeredPath(csidl);
    // 260 counts the terminating zero, so at most 259 characters pass.
    if (path.isEmpty() || path.size() >= kMaxPath || !d->existsOnDrives(path)) return {};
    return path;
}

QString ShellNamespace::pathFromIdList(const QByteArray& idList) const {
    // The desktop list gives the registered desktop directory without checking that it exists;
    // virtual folders and Invalid lists leave path empty.
    const Location where = d->locate(idList);
    QString path;
    if (where.kind == Location::Desktop)
        path = d->registeredPath(CSIDL_DESKTOPDIRECTORY);
    else if (where.kind == Location::FileSystem)
        path = where.dosPath;
    return path.size() < kMaxPath ? path : QString();
}

std::optional<QByteArray> ShellNamespace::idListFromPath(const QString& dosPath) const {
    return d->listOfPath(dosPath);
}

QString ShellNamespace::displayName(const QByteArray& idList) const {
    const Location where = d->locate(idList);
    switch (where.kind) {
        case Location::Invalid:
            return {};
        case Location::Desktop:
            return QStringLiteral("Desktop");
        case Location::Virtual:
            return QLatin1String(where.folder->name);
        case Location::FileSystem:
            break;
    }
    // locate accepted the list as FileSystem, so it splits and has at least one item: a name, or a
    // drive after My Computer.
    const QList<ItemIdList::Item> items = ItemIdList::Split(idList);
    if (isNameItem(items.last())) return nameOf(items.last());
    // A drive missing from the table falls back to the bare "(C:)" form.
    for (const DosDrive& drive : d->prefix.drives())
        if (drive.letter == where.drive) return driveName(drive);
    return QStringLiteral("(%1:)").arg(where.drive.toUpper());
}

QList<ShellItem> ShellNamespace::children(const QByteArray& idList) const {
    const Location where = d->locate(idList);
    QList<ShellItem> out;
    switch (where.kind) {
        case Location::Invalid:
            return out;
        case Location::Desktop:
            return d->desktopEntries();
        case Location::Virtual:
            if (where.folder->csidl == CSIDL_DRIVES) return d->computerEntries();
            if (where.folder->csidl == CSIDL_BITBUCKET) {
                // Trashed items get no list, so they cannot be opened.
                for (const TrashedItem& t : TrashListing::AllItems())
                    out.append({t.name, ShellItem::TrashedItem, QByteArray(), t.hostPath, -1});
                std::stable_sort(out.begin(), out.end(), sortsBefore);
            }
            return out;
        case Location::FileSystem:
            break;
    }
    // A path that is missing on the host or is not a directory yields no entries.
    const QString host = d->prefix.toHost(where.dosPath);
    if (host.isEmpty() || !QFileInfo(host).isDir()) return out;
    out = d->folderEntries(idList, host);
    std::stable_sort(out.begin(), out.end(), sortsBefore);
    return out;
}
