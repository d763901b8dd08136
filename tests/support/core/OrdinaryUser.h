#pragma once

#include <QByteArray>
#include <QStringList>

#include <filesystem>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

// Root may write to any file, so a test of what a read-only file or folder refuses runs its body
// as the user nobody when it runs as root (in a child process; the given folders and everything
// in them are handed to nobody first), else directly. Returns what the body returns, or
// "(the body did not finish)".
inline QByteArray RunAsOrdinaryUser(const QStringList& folders,
                                    const std::function<QByteArray()>& body) {
    if (::geteuid() != 0) return body();
    constexpr uid_t kNobody = 65534;
    for (const QString& folder : folders) {
        const std::filesystem::path root(folder.toStdString());
        std::error_code ec;
        bool handed = ::lchown(root.c_str(), kNobody, kNobody) == 0;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            handed = handed && ::lchown(it->path().c_str(), kNobody, kNobody) == 0;
        if (!handed || ec) return "(could not hand the folders over)";
    }
    int pipe[2];
    if (::pipe(pipe) != 0) return "(no pipe)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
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
