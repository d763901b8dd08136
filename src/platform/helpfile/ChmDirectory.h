#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The directory of a compiled HTML Help file: the name of every stored file and where its bytes
// lie. chmlib follows the file's chunk chain and index tree as the file states them, so a chunk
// that names itself as the next one keeps it reading for ever, and a chunk length beyond the file
// makes it read nothing and report an empty file. Every table is therefore checked here first,
// against the file's size, and each chunk is read at most once: the work is bounded by the size
// of the file, and chmlib only gets files whose directory holds together.
class ChmDirectory {
public:
    struct Entry {
        QByteArray name;      // as stored, up to a zero byte ("/index.htm", "::DataSpace/...")
        quint64 section = 0;  // 0 stored as is, 1 compressed
        quint64 start = 0;
        quint64 length = 0;
    };

    enum class Refusal { NotHelpFile, Damaged };
    struct Problem {
        Refusal refusal = Refusal::Damaged;
        // What is wrong, as the end of a sentence ("its directory chunks form a loop"), in
        // printable text only.
        QString why;
    };

    // Bytes of the file from offset: fewer than length only at its end.
    using Reader = std::function<QByteArray(quint64 offset, qint64 length)>;

    // Reads the directory of a file of fileSize bytes. On failure std::nullopt and *problem
    // (when given) says why.
    static std::optional<ChmDirectory> Read(quint64 fileSize, const Reader& read,
                                            Problem* problem = nullptr);
    static std::optional<ChmDirectory> Read(const QByteArray& file, Problem* problem = nullptr);

    // Every entry of the chunk chain, in its order.
    const QList<Entry>& entries() const { return m_entries; }

    // The longest name a stored file may have, as chmlib reads them.
    static constexpr int MaxNameLength = 512;

private:
    QList<Entry> m_entries;
};
