#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// One entry of a URL cache container, as the container's hash tables reach it.
struct UrlCacheRecord {
    QByteArray url;        // 8-bit text as stored (Wine's wide functions store UTF-8)
    QByteArray localName;  // the cached file's name without folder; empty when it has none
    QByteArray directory;  // the cache subfolder holding the file; empty for none
    quint32 type = 0;      // normal 0x1, sticky 0x4, cookie 0x100000, history 0x200000
    quint64 size = 0;      // of the cached file
    quint64 modified = 0;  // FILETIME: last modified on the server
    quint64 accessed = 0;  // FILETIME (UTC): last access
    quint32 exemptDelta = 0;
    quint32 hits = 0;
    quint32 useCount = 0;
    quint16 fileDate = 0;  // DOS date and time of the cached file's last write
    quint16 fileTime = 0;
    QByteArray headers;     // the HTTP header text kept with the entry
    bool redirect = false;  // a redirect record: a URL and nothing else
    quint32 offset = 0;     // where the record starts in the file
};

// One index.dat file held in memory, of the layout Internet Explorer 5 to 9 write with the
// signature "Client UrlCache MMF Ver 5.2" and Wine with "WINE URLCache Ver 0.2012001": a header
// with an allocation bitmap, then blocks of 0x80 bytes holding hash tables and records.
//
// Entries are found only through the chain of hash tables, never by scanning blocks (freed blocks
// of Wine's keep stale records), and every offset and length read from the file is checked
// against the file and the record it belongs to: a damaged file gives fewer entries, never a read
// outside the data.
class IndexDat {
public:
    // The data of an index file, or nullopt with *why when it does not begin with a signature of
    // a known version (such a file must be left as it is).
    static std::optional<IndexDat> Parse(QByteArray data, QString* why = nullptr);

    const QByteArray& data() const { return m_data; }
    // True after a change made by Remove.
    bool modified() const { return m_modified; }
    // Wine's check when it opens a container: the size agrees with the header and the capacity,
    // the header's count of blocks in use equals the bits set in the allocation bitmap, and the
    // bitmap has no bit past the capacity. Wine deletes a container failing it, so such a file is
    // read but never changed here.
    bool valid() const { return m_valid; }

    // The live entries in the order of the hash tables.
    QList<UrlCacheRecord> Records() const;
    // The names of the cache subfolders the header lists (Content.IE5's four random names; none
    // for Cookies and History), as stored.
    QList<QByteArray> Directories() const;
    // The live entry with this URL (compared byte for byte), or null.
    const UrlCacheRecord* Find(const QByteArray& url) const;

    // What became of the cached file of an entry being removed.
    enum class LocalFile {
        None,       // no file, or not the entry's (missing, another kind, a later write)
        Removable,  // the caller deletes it once the changed index is on disk
        Stuck,      // it cannot be deleted: the record is kept on the leak list
    };
    enum class RemoveResult {
        Removed,
        Leaked,        // the entry is gone; its record waits on the leak list for its file
        Locked,        // in use (locked less than a day ago): marked for deletion, kept
        Unchangeable,  // the file fails Wine's check, or the record's blocks are not its own
        NotFound,
    };
    // Removes the live entry with this URL as Wine's DeleteUrlCacheEntry does (directory count,
    // usage counters, allocation bitmap and its count, or the leak list when the file is stuck;
    // the hash slot marked deleted), and also zeroes the freed blocks so that the URL is gone
    // from the file. nowFileTime decides whether a lock is older than a day.
    RemoveResult Remove(const QByteArray& url, LocalFile file, quint64 nowFileTime);

    // The type bit of an entry removed while in use: Wine deletes it once it is no longer locked.
    static constexpr quint32 kPendingDeleteType = 0x400000;
    static constexpr quint32 kBlockSize = 0x80;
    static constexpr quint32 kFirstBlock = 0x4000;

private:
    struct Entry {
        UrlCacheRecord record;
        quint32 slot = 0;  // file offset of the hash slot pointing to the record
        quint32 key = 0;
        quint32 blocks = 0;
        bool overlaps = false;  // shares blocks with another record or a hash table
        bool live = true;
    };

    IndexDat() = default;
    void readEntries();
    qsizetype liveIndex(const QByteArray& url) const;
    bool blocksOwned(quint32 offset, quint32 blocks) const;
    void put32(quint32 offset, quint32 value);
    void put64(quint32 offset, quint64 value);
    void freeBlocks(quint32 offset, quint32 blocks);
    void endEntry(qsizetype index);

    QByteArray m_data;
    bool m_valid = false;
    bool m_modified = false;
    quint32 m_capacity = 0;  // blocks the bitmap and the file can both describe
    QList<Entry> m_entries;
    QHash<QByteArray, QList<qsizetype>> m_byUrl;
    QHash<quint32, QList<qsizetype>> m_byOffset;
};
