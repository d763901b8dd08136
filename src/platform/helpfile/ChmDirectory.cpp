/*
 * Checks a help file's directory before anything else reads it. ReadLayout reads the ITSF and ITSP
 * headers and works out where the chunks and the content lie. Read then follows the chain of PMGL
 * list chunks from the header's first chunk and collects their entries, and afterwards walks the
 * PMGI index tree from its root. ReadList and ReadIndex each parse one chunk through ChunkReader,
 * which never reads past the used part of that chunk. Each walk has one flag vector, sized by the
 * chunk count, so a chunk is visited once and a loop is refused rather than followed.
 */
#include "platform/helpfile/ChmDirectory.h"

#include "platform/text/TextExcerpt.h"

#include <QtEndian>

#include <vector>

namespace {

// The layout of the headers and chunks, as chmlib reads them.
constexpr qint64 kItsfLength = 0x60;  // chmlib reads this much whatever the version
// The directory header's length. ReadLayout also requires the header to state this same length at
// offset 8, so every field read from it lies inside these bytes.
constexpr qint64 kItspLength = 0x54;
constexpr qint64 kListHeader = 0x14;   // "PMGL": free space, unknown, previous, next
constexpr qint64 kIndexHeader = 0x08;  // "PMGI": free space
// A chunk holds its header and at least one short entry.
constexpr quint32 kMinChunkLength = 0x20;

// These reads are unchecked. Each caller has already made sure the buffer holds at least at plus
// the value's width in bytes, through the header lengths or a full chunk.
quint32 U32(const QByteArray& b, qint64 at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
qint32 I32(const QByteArray& b, qint64 at) {
    return qFromLittleEndian<qint32>(b.constData() + at);
}
quint64 U64(const QByteArray& b, qint64 at) {
    return qFromLittleEndian<quint64>(b.constData() + at);
}

// The entries of one chunk, read between its header and its free space. chmlib reads past the
// end of a chunk when an entry runs over it; here that refuses the file.
class ChunkReader {
public:
    ChunkReader(const QByteArray& chunk, qint64 from, qint64 end)
        : m_chunk(chunk), m_pos(from), m_end(end) {}
    bool atEnd() const { return m_pos >= m_end; }
    // chmlib's encoded number: seven bits a byte, high bit set on all but the last.
    bool number(quint64* out) {
        // Example: the bytes 0x81 0x00 give accum 1 after the first byte, then (1 << 7) + 0 = 128.
        // Running out of the chunk, or ten bytes with no end byte, fails.
        quint64 accum = 0;
        for (int i = 0; i < 10 && m_pos < m_end; ++i) {
            const auto byte = quint8(m_chunk[m_pos++]);
            if (byte < 0x80) {
                *out = (accum << 7) + byte;
                return true;
            }
            accum = (accum << 7) + (byte & 0x7f);
        }
        return false;
    }
    bool name(QByteArray* out) {
        // The length is checked against both the name limit and the bytes left before m_end, so
        // mid never gives a short name and m_pos stays inside the chunk.
        quint64 length = 0;
        if (!number(&length) || length > quint64(ChmDirectory::MaxNameLength) ||
            qint64(length) > m_end - m_pos)
            return false;
        *out = m_chunk.mid(m_pos, qint64(length));
        m_pos += qint64(length);
        // chmlib keeps names as C strings.
        const qsizetype zero = out->indexOf('\0');
        if (zero >= 0) out->truncate(zero);
        return true;
    }

private:
    const QByteArray& m_chunk;
    qint64 m_pos;
    qint64 m_end;
};

// Where the directory lies, worked out once by ReadLayout and then shared by every chunk read.
// chunkCount bounds every chunk number taken from the file.
struct Layout {
    quint64 fileSize = 0;
    quint64 dataOffset = 0;
    quint64 chunksOffset = 0;
    quint32 chunkLength = 0;
    qint64 chunkCount = 0;
};

std::optional<ChmDirectory::Problem> Damaged(const QString& why) {
    return ChmDirectory::Problem{ChmDirectory::Refusal::Damaged, why};
}

// Carries no reason text, unlike Damaged.
std::optional<ChmDirectory::Problem> NotHelpFile() {
    return ChmDirectory::Problem{ChmDirectory::Refusal::NotHelpFile, {}};
}

std::optional<ChmDirectory::Problem> ReadLayout(quint64 fileSize, const ChmDirectory::Reader& read,
                                                Layout* out) {
    out->fileSize = fileSize;
    const QByteArray itsf = read(0, kItsfLength);
    if (itsf.size() < kItsfLength || !itsf.startsWith("ITSF")) return NotHelpFile();
    const qint32 version = I32(itsf, 4);
    const qint32 headerLength = I32(itsf, 8);
    // Version 2 headers need at least 0x58 bytes and version 3 headers 0x60, since version 3 also
    // holds the content offset read at 0x58.
    if ((version != 2 && version != 3) || headerLength < (version == 2 ? 0x58 : 0x60))
        return NotHelpFile();
    const quint64 dirOffset = U64(itsf, 0x48);
    const quint64 dirLength = U64(itsf, 0x50);
    // Without its directory header it is no help file at all, as chmlib sees it.
    const QByteArray itsp = dirOffset < fileSize ? read(dirOffset, kItspLength) : QByteArray();
    if (itsp.size() < kItspLength || !itsp.startsWith("ITSP") || I32(itsp, 4) != 1 ||
        I32(itsp, 8) != kItspLength)
        return NotHelpFile();
    // This subtraction cannot wrap: getting here needs the ITSP header, which is only read when
    // dirOffset is below fileSize. Example: in a 10000-byte file with the directory at 9000, the
    // directory may be at most 1000 bytes.
    if (dirLength > fileSize - dirOffset)
        return Damaged(QStringLiteral("its directory runs past the end of the file"));
    if (dirLength < quint64(kItspLength))
        return Damaged(QStringLiteral("its directory has a length of %1 bytes").arg(dirLength));
    // Version 3 states where the content starts; in version 2 it starts right after the directory.
    out->dataOffset = version == 3 ? U64(itsf, 0x58) : dirOffset + dirLength;
    if (out->dataOffset > fileSize)
        return Damaged(QStringLiteral("its content starts past the end of the file"));
    out->chunkLength = U32(itsp, 0x10);
    out->chunksOffset = dirOffset + kItspLength;
    // This cannot wrap, because dirLength was checked to be at least kItspLength. Example: a
    // directory of 0x2054 bytes leaves 0x2000 bytes of chunks, which gives 2 chunks of 0x1000
    // bytes; a tail shorter than one chunk is ignored.
    const quint64 chunkRoom = dirLength - kItspLength;
    if (out->chunkLength < kMinChunkLength || out->chunkLength > chunkRoom)
        return Damaged(QStringLiteral("its directory chunks of %1 bytes do not fit in its "
                                      "directory of %2 bytes")
                           .arg(out->chunkLength)
                           .arg(chunkRoom));
    // The header's own chunk count is not trusted: chmcmd writes -1 there.
    out->chunkCount = qint64(chunkRoom / out->chunkLength);
    return std::nullopt;
}

QByteArray ReadChunk(const Layout& layout, const ChmDirectory::Reader& read, qint64 chunk) {
    // A chunk number below chunkCount keeps the whole chunk inside the directory, which lies
    // inside the file. Callers still refuse a short result.
    return read(layout.chunksOffset + quint64(chunk) * layout.chunkLength,
                qint64(layout.chunkLength));
}

std::optional<ChmDirectory::Problem> ReadList(const Layout& layout, const QByteArray& chunk,
                                              qint64 number, QList<ChmDirectory::Entry>* out) {
    const quint32 freeSpace = U32(chunk, 4);
    // Bounding the free space by the room after the header keeps the end of the entries at or
    // after their start.
    if (freeSpace > layout.chunkLength - kListHeader)
        return Damaged(
            QStringLiteral("its directory chunk %1 has more free space than room").arg(number));
    ChunkReader in(chunk, kListHeader, qint64(layout.chunkLength - freeSpace));
    while (!in.atEnd()) {
        ChmDirectory::Entry entry;
        // Each entry is a name followed by three encoded numbers: section, start and length.
        if (!in.name(&entry.name) || !in.number(&entry.section) || !in.number(&entry.start) ||
            !in.number(&entry.length))
            return Damaged(
                QStringLiteral("an entry of its directory chunk %1 cannot be read").arg(number));
        const QString shown = PrintableExcerpt(entry.name);
        if (entry.section > 1)
            return Damaged(QStringLiteral("its file %1 lies in an unknown section").arg(shown));
        // Only stored (section 0) entries are checked against the content area. start is compared
        // first so that room - start cannot wrap.
        const quint64 room = layout.fileSize - layout.dataOffset;
        if (entry.section == 0 && (entry.start > room || entry.length > room - entry.start))
            return Damaged(
                QStringLiteral("its file %1 runs past the end of the help file").arg(shown));
        // With out null the chunk is only checked, as is done for list chunks off the chain.
        if (out) out->append(entry);
    }
    return std::nullopt;
}

std::optional<ChmDirectory::Problem> ReadIndex(const Layout& layout, const QByteArray& chunk,
                                               qint64 number, std::vector<qint64>* children) {
    const quint32 freeSpace = U32(chunk, 4);
    if (freeSpace > layout.chunkLength - kIndexHeader)
        return Damaged(
            QStringLiteral("its directory chunk %1 has more free space than room").arg(number));
    // Each index entry is a name followed by the number of the child chunk it leads to.
    ChunkReader in(chunk, kIndexHeader, qint64(layout.chunkLength - freeSpace));
    while (!in.atEnd()) {
        QByteArray name;
        quint64 child = 0;
        if (!in.name(&name) || !in.number(&child))
            return Damaged(QStringLiteral("an entry of its directory index chunk %1 cannot be read")
                               .arg(number));
        if (child >= quint64(layout.chunkCount))
            return Damaged(QStringLiteral("its directory index chunk %1 points past the last "
                                          "of its %2 chunks")
                               .arg(number)
                               .arg(layout.chunkCount));
        // Children go straight onto the caller's stack of chunks still to visit.
        children->push_back(qint64(child));
    }
    return std::nullopt;
}

}  // namespace

std::optional<ChmDirectory> ChmDirectory::Read(quint64 fileSize, const Reader& read,
                                               Problem* problem) {
    // Stores p through problem when given and yields an empty optional, so each check below needs
    // only one return.
    auto fail = [problem](const Problem& p) {
        if (problem) *problem = p;
        return std::nullopt;
    };
    Layout layout;
    if (auto p = ReadLayout(fileSize, read, &layout)) return fail(*p);

    // The ITSP header is read again here for the head and root chunk numbers; ReadLayout has
    // already checked that it lies inside the file.
    const QByteArray itsp = read(layout.chunksOffset - kItspLength, kItspLength);
    const qint32 head = I32(itsp, 0x20);
    qint32 root = I32(itsp, 0x1c);
    if (head < 0 || head >= layout.chunkCount)
        return fail(*Damaged(QStringLiteral("its first directory chunk (%1) is past the last of "
                                            "its %2 chunks")
                                 .arg(head)
                                 .arg(layout.chunkCount)));
    if (root <= -1) root = head;  // no index: the list chunk is its own root, as for chmlib
    if (root >= layout.chunkCount)
        return fail(*Damaged(QStringLiteral("its directory index (%1) is past the last of its "
                                            "%2 chunks")
                                 .arg(root)
                                 .arg(layout.chunkCount)));

    // The chain of list chunks, each chunk at most once.
    ChmDirectory directory;
    std::vector<bool> listed(size_t(layout.chunkCount), false);
    // Follows next numbers from head until -1. listed turns a chunk seen twice into a refusal
    // instead of an endless walk, and entries are appended in chain order.
    for (qint64 chunk = head; chunk != -1;) {
        if (listed[size_t(chunk)])
            return fail(*Damaged(
                QStringLiteral("its directory chunks form a loop at chunk %1").arg(chunk)));
        listed[size_t(chunk)] = true;
        const QByteArray bytes = ReadChunk(layout, read, chunk);
        if (bytes.size() < qint64(layout.chunkLength) || !bytes.startsWith("PMGL"))
            return fail(*Damaged(
                QStringLiteral("its directory chunk %1 is not a list of files").arg(chunk)));
        if (auto p = ReadList(layout, bytes, chunk, &directory.m_entries)) return fail(*p);
        const qint32 next = I32(bytes, 0x10);
        // -1 ends the chain. Any other number must name an existing chunk before it is used to
        // index listed.
        if (next < -1 || next >= layout.chunkCount)
            return fail(*Damaged(QStringLiteral("its directory chunk %1 names a next chunk "
                                                "past the last of its %2 chunks")
                                     .arg(chunk)
                                     .arg(layout.chunkCount)));
        chunk = next;
    }

    // The index tree chmlib looks names up in: a tree, each chunk reached at most once, so that
    // every lookup ends.
    std::vector<bool> reached(size_t(layout.chunkCount), false);
    // A depth-first walk over a stack, starting at the root. A chunk reached twice, whether by a
    // cycle or by two parents, is refused, so the walk ends after at most chunkCount chunks.
    std::vector<qint64> pending{root};
    while (!pending.empty()) {
        const qint64 chunk = pending.back();
        pending.pop_back();
        if (reached[size_t(chunk)])
            return fail(*Damaged(
                QStringLiteral("its directory index forms a loop at chunk %1").arg(chunk)));
        reached[size_t(chunk)] = true;
        const QByteArray bytes = ReadChunk(layout, read, chunk);
        if (bytes.size() < qint64(layout.chunkLength))
            return fail(*Damaged(
                QStringLiteral("its directory chunk %1 runs past the end of the file").arg(chunk)));
        if (bytes.startsWith("PMGL")) {
            // A list chunk off the chain is still read by lookups: it must hold together too.
            if (!listed[size_t(chunk)])
                if (auto p = ReadList(layout, bytes, chunk, nullptr)) return fail(*p);
        } else if (bytes.startsWith("PMGI")) {
            if (auto p = ReadIndex(layout, bytes, chunk, &pending)) return fail(*p);
        } else {
            return fail(
                *Damaged(QStringLiteral("its directory chunk %1 is neither a list nor an index")
                             .arg(chunk)));
        }
    }
    return directory;
}

std::optional<ChmDirectory> ChmDirectory::Read(const QByteArray& file, Problem* problem) {
    // Serves reads from a file held in memory. It returns nothing at or past the end, and mid
    // returns fewer bytes when the range runs over the end, as Reader requires.
    const Reader read = [&file](quint64 offset, qint64 length) {
        if (offset >= quint64(file.size())) return QByteArray();
        return file.mid(qint64(offset), length);
    };
    return Read(quint64(file.size()), read, problem);
}
