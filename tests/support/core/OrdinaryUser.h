#pragma once

#include "support/core/InChildProcess.h"

#include <QByteArray>
#include <QStringList>

#include <filesystem>
#include <functional>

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
    return InChildProcess([&]() -> QByteArray {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
        return body();
    });
}
