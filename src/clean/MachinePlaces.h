#pragma once

#include "clean/CleanCommand.h"

#include <QList>
#include <QString>

class MachineEnvironment;

// A folder that may hold a Windows machine, and how veltrane-clean came to it.
struct MachinePlace {
    QString dir;
    QString origin;      // "given with --prefix", "found in ~/.local/share/wineprefixes" ...
    bool named = false;  // the user named it; a machine found by --all-machines was not
};

// The machines a command works on, each once: those --prefix names, those --all-machines
// finds, or else the machine the window would open. Empty with *error when that machine
// cannot be had.
QList<MachinePlace> MachinePlaces(const CleanCommand& cmd, QString* error);

// Why the folder holds no machine to clean (no Wine prefix); empty when it holds one.
QString NoMachine(const MachinePlace& place);
// Why the machine is not cleaned (not Windows 98, 98 SE or ME); empty when it is. *windows is
// the Windows version it runs, as the user reads it.
QString WrongWindows(const MachineEnvironment& environment, QString* windows);
