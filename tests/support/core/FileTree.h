#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A small folder tree for one test, made from lines: "a/b/" a folder, "a/x.tmp" an empty file,
// "a/x.bin 5000" a file of 5000 bytes (sparse), "a/l -> ../.." a symbolic link,
// "a/h == a/x.bin" a hard link. Folders are made as needed.
class FileTree {
public:
    explicit FileTree(const QStringList& lines = {});
    // Makes more entries inside the tree, or inside folder `under` of the host.
    static void Make(const QString& under, const QStringList& lines);

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // Depth first, each folder where it turns up in its parent's listing, in the order the file
    // system lists entries; folders named with a leading full stop are not entered. Each entry
    // is given as its path relative to `from`, folders with a trailing slash. Read with plain
    // readdir, as a reference for the walks under test.
    static QStringList ListingOrder(const QString& from, bool recurse = true);
    // The entries of one folder in the order the file system lists them ("." and ".." left out).
    static QStringList Entries(const QString& folder);

private:
    QTemporaryDir m_dir;
};
