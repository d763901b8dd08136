#pragma once

#include <QStringList>

class Prefix;
struct WindowsVersion;

// What the tool tells a user who started it from a terminal, on standard error: which machine
// it opened and, when it refuses that machine, how to go on.
namespace MachineReport {

// One line naming the machine's folder and its Windows version.
void PrintMachine(const Prefix& prefix, const WindowsVersion& version);
// The machine is not Windows 98, 98 SE or ME: the version found and the ways on, as lines of
// text (empty ones between paragraphs). The better ways first: the tool's own machine or a
// Windows 98 prefix of its own. Then how to make this machine Windows 98, which every program of
// it then sees, and how to undo that.
QStringList RefusalGuidance(const Prefix& prefix, const WindowsVersion& version);
// The guidance on standard error, for a start from a terminal.
void PrintRefusal(const Prefix& prefix, const WindowsVersion& version);

}  // namespace MachineReport
