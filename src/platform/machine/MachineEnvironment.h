#pragma once

#include <QString>

#include <memory>

class HiveFiles;

// The machine's Windows version as the user should read it.
struct WindowsVersion {
    int number = 0;  // major * 100 + minor, 0 when unreadable
    QString name;    // "Windows 98", "Windows 10"; empty when unknown
    QString found;   // what the registry holds: Wine's name ("win98") or a number ("4.10.2222")

    // Windows 98, 98 SE (4.10) or ME (4.90): the versions the tool works on.
    bool supported() const { return number >= 410 && number <= 490; }
};

// The Windows environment of the machine (windir, TEMP, TMP ...) and its Windows version, read
// from the machine's registry, never from the Linux process.
class MachineEnvironment {
public:
    explicit MachineEnvironment(const QString& prefixDir);
    ~MachineEnvironment();
    MachineEnvironment(const MachineEnvironment&) = delete;
    MachineEnvironment& operator=(const MachineEnvironment&) = delete;

    // HKCU "Environment", then HKLM Session Manager "Environment", then the variables a Wine
    // machine derives from its profile list (USERPROFILE, ALLUSERSPROFILE, ProgramData, PUBLIC)
    // and its SystemRoot, %references% expanded; Windows 98 defaults for windir (C:\WINDOWS),
    // TEMP and TMP (C:\WINDOWS\TEMP).
    QString value(const QString& name) const;
    // The text with every %NAME% of a variable above replaced by its value; references to
    // variables the machine does not have stay as written.
    QString expand(const QString& text) const;
    // major * 100 + minor: 410 for Windows 98 and 98 SE, 490 for ME, 0 when unreadable.
    int windowsVersion() const;
    // The same version with its name and the registry's own words for it.
    WindowsVersion windowsVersionFound() const;

private:
    // Read only, and always fresh: a hive changed on disk is read again.
    std::unique_ptr<HiveFiles> m_hives;
};
