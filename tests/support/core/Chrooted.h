#pragma once

#include "support/core/InChildProcess.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

#include <sched.h>
#include <unistd.h>

// Runs `body` in a child process whose root folder is `root`, so that a test can search or act
// on "/" without touching the host's own. Root changes the root folder directly; anyone else
// does so in a user namespace of their own. Returns what the body returns, Chrooted::Refused
// when the system allows neither, or "(the body did not finish)".
namespace Chrooted {

inline const QByteArray Refused = "(no chroot: the system allows no user namespace)";

inline QByteArray Run(const QString& root, const std::function<QByteArray()>& body) {
    const QByteArray where = QFile::encodeName(root);
    return InChildProcess([&]() -> QByteArray {
        // The child has one thread, as a new user namespace needs.
        const bool rooted = (::geteuid() == 0 || ::unshare(CLONE_NEWUSER) == 0) &&
                            ::chroot(where.constData()) == 0 && ::chdir("/") == 0;
        return rooted ? body() : Refused;
    });
}

}  // namespace Chrooted
