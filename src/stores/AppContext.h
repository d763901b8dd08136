#pragma once

#include <QString>

class Prefix;
class RegistryStore;
class IniStore;
class FailureLog;
class MachineEnvironment;

// What every window and task of the tool works on: the chosen machine, its stores and the few
// process-wide flags. Owned by main(); panels keep a reference.
struct AppContext {
    Prefix& prefix;
    RegistryStore& registry;
    IniStore& ini;
    FailureLog& failures;
    MachineEnvironment& environment;
    QString appFolder;  // the application's folder (data files)

    // The Windows folder as a DOS path, read from the machine's "WINDIR" when the main window
    // loads; Parts append "\system.ini".
    QString sSave;
    // A change was saved that takes effect only after Windows restarts.
    bool RestartPending = false;

    QString systemIni() const { return sSave + QStringLiteral("\\system.ini"); }
};
