#pragma once

#include <QString>

#include <functional>

// Runs `body` in a child process that holds no rights beyond the mode bits of the files it
// touches, so that a test of an unreadable or unwritable file means the same as root (as CI runs
// the tests) and as anyone else. As root, the folder `handOver` and everything in it is given to
// the user nobody first and the child becomes that user; anyone else runs the child as
// themselves. Returns what `body` returned (0 to 124), or one of the codes below.
namespace Unprivileged {

constexpr int CannotDropRights = 125;
constexpr int FolderUnreachable = 126;  // nobody cannot reach `handOver` (a private TMPDIR)
constexpr int Died = -1;

int Run(const QString& handOver, const std::function<int()>& body);

}  // namespace Unprivileged
