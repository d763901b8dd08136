/*
 * Creates test folder trees from one-line descriptions, and lists folders straight from readdir
 * without sorting, so tests can compare a walk under test against the file system's own order.
 */
#include "support/core/FileTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <unistd.h>

FileTree::FileTree(const QStringList& lines) {
    Make(m_dir.path(), lines);
}

void FileTree::Make(const QString& under, const QStringList& lines) {
    const QDir base(under);
    for (const QString& line : lines) {
        // The link forms are tested before the others, so a line holding " -> " or " == " is a
        // link even if it ends in a slash.
        if (line.contains(QLatin1String(" -> "))) {
            const QString link = line.section(QLatin1String(" -> "), 0, 0);
            base.mkpath(QFileInfo(base.filePath(link)).path());
            // The target is stored as written, so "../.." resolves from the link's own folder.
            QFile::link(line.section(QLatin1String(" -> "), 1), base.filePath(link));
        } else if (line.contains(QLatin1String(" == "))) {
            const QString link = line.section(QLatin1String(" == "), 0, 0);
            // Unlike a symbolic link's, the hard link's target names an existing entry relative to
            // the tree.
            const QString target = line.section(QLatin1String(" == "), 1);
            base.mkpath(QFileInfo(base.filePath(link)).path());
            ::link(QFile::encodeName(base.filePath(target)).constData(),
                   QFile::encodeName(base.filePath(link)).constData());
        } else if (line.endsWith(QLatin1Char('/'))) {
            base.mkpath(line);
        } else {
            // A size follows the name after a blank; names may hold blanks of their own.
            bool sized = false;
            // "a/my file.bin 5000" gives the name "a/my file.bin" and 5000 bytes; "a/my file" has
            // no number last, so the whole line is the name and the size stays 0 from the failed
            // parse.
            const qint64 size = line.section(QLatin1Char(' '), -1).toLongLong(&sized);
            const QString name = sized ? line.section(QLatin1Char(' '), 0, -2) : line;
            base.mkpath(QFileInfo(base.filePath(name)).path());
            QFile file(base.filePath(name));
            // Truncate resets an existing file before resize grows it to the size.
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.resize(size);
        }
    }
}

QStringList FileTree::Entries(const QString& folder) {
    QStringList out;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir) return out;
    while (const dirent* entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..")) out.append(name);
    }
    closedir(dir);
    return out;
}

QStringList FileTree::ListingOrder(const QString& from, bool recurse) {
    QStringList out;
    // The lambda takes itself as a parameter, because a lambda cannot name itself to recurse.
    const auto walk = [&](const auto& self, const QString& relative) -> void {
        const QString folder = relative.isEmpty() ? from : from + QLatin1Char('/') + relative;
        for (const QString& name : Entries(folder)) {
            const QString path = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
            const QFileInfo info(from + QLatin1Char('/') + path);
            // QFileInfo follows links, so the symlink check keeps a link to a folder listed as a
            // plain entry that is never entered.
            if (info.isDir() && !info.isSymLink()) {
                out.append(path + QLatin1Char('/'));
                if (recurse && !name.startsWith(QLatin1Char('.'))) self(self, path);
            } else {
                out.append(path);
            }
        }
    };
    walk(walk, QString());
    return out;
}
