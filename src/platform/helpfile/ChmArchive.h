#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// A compiled HTML Help file (.chm): the files stored in it, read whole when it is opened.
//
// The file's directory is read and checked first (ChmDirectory), so that a damaged directory is
// refused with a message and the work stays bounded by the file's size. chmlib then reads the
// stored files. It trusts the tables of the file it reads, so damaged content can make it divide
// by zero or write outside its buffers. It therefore runs in a child process that sends every
// stored file back through a pipe: whatever happens there, this process only sees a stream that
// is whole or is not, and a file that breaks the reader is refused with a message instead of
// taking the tool down.
class ChmArchive {
public:
    // What is taken from one help file at most, and how long reading it may take.
    static constexpr qint64 MaxTotalBytes = 256LL * 1024 * 1024;
    static constexpr int MaxFiles = 65536;
    static constexpr int TimeoutMs = 20000;

    // Reads the help file at path. On failure std::nullopt, and *error (when given) is a
    // sentence naming the file and saying what is wrong with it.
    static std::optional<ChmArchive> Open(const QString& path, QString* error = nullptr);

    // Builds the archive from the stream the reading child writes; path only names the file in
    // the error. Open uses it; so does the fuzz target.
    static std::optional<ChmArchive> FromStream(const QByteArray& stream, const QString& path,
                                                QString* error = nullptr);

    // Names are the archive's own ("/index.htm", "/images/a.png", "/#SYSTEM"); a lookup ignores
    // letter case, as HTML Help does, and takes a name with or without its leading slash.
    bool contains(const QString& name) const;
    QByteArray file(const QString& name) const;
    // Every stored file, in the order the archive lists them.
    const QStringList& files() const { return m_names; }

private:
    static QString Key(const QString& name);

    QStringList m_names;
    QHash<QString, QByteArray> m_files;
};
