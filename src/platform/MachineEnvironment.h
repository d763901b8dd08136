#pragma once

#include <QString>

class RegistryStore;

// The Windows environment of the machine (windir, TEMP, TMP ...) and its Windows version, read
// from the machine's registry, never from the Linux process.
class MachineEnvironment {
public:
    explicit MachineEnvironment(RegistryStore& registry);

    // HKCU "Environment", then HKLM Session Manager "Environment", %references% expanded;
    // Windows 98 defaults for windir (C:\WINDOWS), TEMP and TMP (C:\WINDOWS\TEMP).
    QString value(const QString& name) const;
    // major * 100 + minor: 410 for Windows 98 and 98 SE, 490 for ME, 0 when unreadable.
    int windowsVersion() const;

private:
    RegistryStore& m_registry;
};
