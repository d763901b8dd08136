#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class HiveFiles;
class MachineEnvironment;
class Prefix;

// The shell's special-folder numbers that this machine can know.
enum Csidl : int {
    CSIDL_DESKTOP = 0,  // the root of the namespace; its path is the desktop directory's
    CSIDL_INTERNET = 1,
    CSIDL_PROGRAMS = 2,
    CSIDL_PRINTERS = 4,
    CSIDL_PERSONAL = 5,
    CSIDL_FAVORITES = 6,
    CSIDL_STARTUP = 7,
    CSIDL_RECENT = 8,
    CSIDL_SENDTO = 9,
    CSIDL_BITBUCKET = 10,
    CSIDL_STARTMENU = 11,
    CSIDL_DESKTOPDIRECTORY = 16,
    CSIDL_DRIVES = 17,
    CSIDL_NETWORK = 18,
    CSIDL_NETHOOD = 19,
    CSIDL_FONTS = 20,
    CSIDL_TEMPLATES = 21,
    CSIDL_COMMON_STARTMENU = 22,
    CSIDL_COMMON_PROGRAMS = 23,
    CSIDL_COMMON_STARTUP = 24,
    CSIDL_COMMON_DESKTOPDIRECTORY = 25,
    CSIDL_APPDATA = 26,
    CSIDL_PRINTHOOD = 27,
    CSIDL_ALTSTARTUP = 29,
    CSIDL_COMMON_ALTSTARTUP = 30,
    CSIDL_COMMON_FAVORITES = 31,
    CSIDL_INTERNET_CACHE = 32,
    CSIDL_COOKIES = 33,
    CSIDL_HISTORY = 34,
    CSIDL_WINDOWS = 36,
    CSIDL_PROFILE = 40,
};

// One entry of a shell folder, as a file manager's icon view shows it.
struct ShellItem {
    enum Kind { Folder, File, Drive, VirtualFolder, TrashedItem };

    QString name;  // the display name
    Kind kind = File;
    QByteArray idList;  // the entry's own item-ID list; empty for entries that cannot be opened
    QString hostPath;   // where it lives on this computer; empty for virtual folders
    int csidl = -1;     // the special folder a virtual folder stands for
};

// The shell's namespace of one machine: its special folders as Windows 98 answers for them and
// item-ID lists as byte arrays. Real folders come from the machine's "User Shell Folders"
// (expanded) and "Shell Folders" values, the Windows folder and the user's profile folder; the
// desktop root, Internet, Printers, My Computer, Network Neighborhood and the Recycle Bin are
// virtual folders without a path. Reads are fresh: every call sees the hives as they are now.
class ShellNamespace {
public:
    ShellNamespace(const Prefix& prefix, const MachineEnvironment& environment);
    ~ShellNamespace();
    ShellNamespace(const ShellNamespace&) = delete;
    ShellNamespace& operator=(const ShellNamespace&) = delete;

    // The item-ID list of a special folder; nullopt for a number the machine does not know and
    // for a folder that the registry names but that does not exist on the machine's drives.
    std::optional<QByteArray> specialFolderLocation(int csidl) const;
    // The DOS path of a special folder; empty for virtual folders, unknown numbers, folders
    // missing on the drives and paths too long for the shell's 260-character buffer.
    QString specialFolderPath(int csidl) const;

    // The DOS path an item-ID list stands for; empty for a virtual folder or a list that is not
    // one of this namespace's.
    QString pathFromIdList(const QByteArray& idList) const;
    // The item-ID list of a DOS path (drive root and each component as they are named on the
    // drive); nullopt when the drive is unknown.
    std::optional<QByteArray> idListFromPath(const QString& dosPath) const;
    // The name of the last item of the list as a file manager shows it ("My Computer", "(C:)").
    QString displayName(const QByteArray& idList) const;
    // The entries of the folder the list stands for: folders first, then files, each by name;
    // the drives for My Computer, the desktop's Trash for the Recycle Bin, nothing for Printers,
    // Network Neighborhood and Internet.
    QList<ShellItem> children(const QByteArray& idList) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
