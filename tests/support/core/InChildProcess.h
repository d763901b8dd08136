#pragma once

#include <QByteArray>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

// Runs `body` in a forked child and returns what it returned, through a pipe, so that a test can
// change what only a process of its own may change (its user, its root folder). The body may end
// the child itself with a status other than 0 when it cannot set itself up. Returns
// "(the body did not finish)" when the child did not end normally with status 0.
inline QByteArray InChildProcess(const std::function<QByteArray()>& body) {
    int pipe[2];
    if (::pipe(pipe) != 0) return "(no pipe)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        const QByteArray result = body();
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
