#pragma once

#include <QList>
#include <QString>

// One drive of the machine, as the drive lists show it.
struct DosDrive {
    QChar letter;   // lower case
    QString root;   // the host folder; empty while its target is missing (no medium)
    QString label;  // the volume label Wine keeps in ".windows-label" at the root; empty if none
};

// One Windows machine: a Wine prefix folder holding system.reg, user.reg, drive_c/ and
// dosdevices/. The tool's logic speaks DOS paths; this class alone turns them into host paths.
class Prefix {
public:
    explicit Prefix(QString dir);

    // Which prefix to use: the --prefix option, else WINEPREFIX, else the tool's own default
    // machine in the XDG data folder, created from the template shipped in the application's
    // folder. A Wine user's ~/.wine is used only when named. Empty with *error set when none
    // can be had.
    static QString locate(const QString& optionDir, QString* error);
    // The user's XDG data folder: XDG_DATA_HOME when it is an absolute path, else
    // ~/.local/share.
    static QString dataHome();
    // The tool's default machine folder in the XDG data folder, whether or not it exists yet.
    static QString defaultDir();
    // The absolute folder when dir holds a Wine prefix; else empty, with *error naming the
    // folder, where it came from (`origin`: "given with --prefix") and what is wrong.
    static QString check(const QString& dir, const QString& origin, QString* error);
    // Why an option naming the prefix was refused when it names none (an empty string): that
    // would open the default machine in place of the one meant.
    static inline const QString EmptyOptionMessage =
        QStringLiteral("--prefix needs a folder, not an empty name");
    // Copies the default Windows 98 SE machine template into dir.
    static bool createDefaultMachine(const QString& dir, QString* error);

    const QString& dir() const { return m_dir; }
    // The folder as the user reads it, the home folder written "~" ("~/.wine").
    QString displayDir() const;
    // Wine made this machine (wineboot leaves .update-timestamp and the system32 folder); the
    // tool's default machine is not one.
    bool madeByWine() const;
    // The machine runs 64-bit Windows programs ("#arch=win64" in system.reg's header).
    bool is64Bit() const;
    QString systemHive() const;  // HKEY_LOCAL_MACHINE
    QString userHive() const;    // HKEY_CURRENT_USER

    // DOS path -> host path through dosdevices/, each component matched without regard to
    // letter case; a component that does not exist keeps the name as written. Empty when the
    // drive is unknown.
    QString toHost(const QString& dosPath) const;
    // Host path -> DOS path through the longest matching drive target; empty when none.
    QString toDos(const QString& hostPath) const;
    // Every drive letter of dosdevices/ in letter order, those whose target is missing
    // included; C: alone (drive_c/) when the machine has no dosdevices/.
    QList<DosDrive> drives() const;

private:
    QString m_dir;
};
