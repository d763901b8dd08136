#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `body` in a child process whose root folder is `root`, so that a test can search or act
// on "/" without touching the host's own. Root changes the root folder directly; anyone else
// does so in a user namespace of their own. Returns what the body returns, Chrooted::Refused
// when the system allows neither, or "(the body did not finish)".
namespace Chrooted {

inline const QByteArray Refused = "(no chroot: the system allows no user namespace)";

inline QByteArray Run(const QString& root, const std::function<QByteArray()>& body) {
    int pipe[2];
    if (::pipe(pipe) != 0) return "(no pipe)";
    const QByteArray where = QFile::encodeName(root);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // The child has one thread, as a new user namespace needs.
        const bool rooted = (::geteuid() == 0 || ::unshare(CLONE_NEWUSER) == 0) &&
                            ::chroot(where.constData()) == 0 && ::chdir("/") == 0;
        const QByteArray result = rooted ? body() : Refused;
        const bool written = ::write(pipe[1], result.constData(), result.size()) == result.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    QByteArray result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(the body did not finish)";
    return result;
}

}  // namespace Chrooted
