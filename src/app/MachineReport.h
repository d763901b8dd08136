#pragma once

class Prefix;
struct WindowsVersion;

// What the tool tells a user who started it from a terminal, on standard error: which machine
// it opened and, when it refuses that machine, how to go on.
namespace MachineReport {

// One line naming the machine's folder and its Windows version.
void PrintMachine(const Prefix& prefix, const WindowsVersion& version);
// The machine is not Windows 98, 98 SE or ME: the version found, how to change it, and that the
// tool's own machine is there without naming one.
void PrintRefusal(const Prefix& prefix, const WindowsVersion& version);

}  // namespace MachineReport
