/*
 * Forks a child that runs a test body with no rights beyond mode bits. As root, the hand-over
 * folder is first chowned to nobody, and the child drops its groups and ids before running the
 * body. The parent turns the child's exit into the body's code or one of the header's codes.
 */
#include "support/core/Unprivileged.h"

#include <QDirIterator>
#include <QFile>

#include <cstdio>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Unprivileged {

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

void GiveToNobody(const QString& folder) {
    ::lchown(QFile::encodeName(folder).constData(), kNobody, kNogroup);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) ::lchown(QFile::encodeName(it.next()).constData(), kNobody, kNogroup);
}

}  // namespace

int Run(const QString& handOver, const std::function<int()>& body) {
    const bool root = ::geteuid() == 0;
    if (root) GiveToNobody(handOver);
    // Flushing before fork keeps buffered output from being written once by each process.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return Died;
    if (child == 0) {
        // setgid must come before setuid, which gives up the right to change groups; a setuid(0)
        // that succeeds would mean rights were not dropped.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 ||
                     ::setuid(kNobody) != 0 || ::setuid(0) == 0))
            ::_exit(CannotDropRights);
        if (::access(QFile::encodeName(handOver).constData(), R_OK | W_OK | X_OK) != 0)
            ::_exit(FolderUnreachable);
        ::_exit(body());
    }
    int status = 0;
    // A failed wait or a child ended by a signal gives Died.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return Died;
    return WEXITSTATUS(status);
}

}  // namespace Unprivileged
