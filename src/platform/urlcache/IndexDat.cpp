/*
 * Parses a URL cache index held in memory, in Internet Explorer's or Wine's format, and edits it
 * in place to remove entries. Parse checks the signature, then compares the header with the
 * allocation bitmap to decide whether the file may be changed, and readEntries walks the chain of
 * hash tables, collecting each slot that points at an allocated block and parsing each record
 * once. Records, Directories and Find only read what was collected. Remove rewrites bytes of
 * m_data (bitmap, counters, slots, the leak list), marks the affected entries no longer live and
 * sets m_modified.
 */
#include "platform/urlcache/IndexDat.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// Both signatures are 27 characters and their terminating zero.
constexpr char kNativeSignature[28] = "Client UrlCache MMF Ver 5.2";
constexpr char kWineSignature[28] = "WINE URLCache Ver 0.2012001";

// Header fields.
constexpr quint32 kFileSize = 0x1C;
constexpr quint32 kFirstHashTable = 0x20;
constexpr quint32 kCapacity = 0x24;
constexpr quint32 kBlocksInUse = 0x28;
constexpr quint32 kCacheUsage = 0x38;
constexpr quint32 kExemptUsage = 0x40;
constexpr quint32 kDirectoryCount = 0x48;
constexpr quint32 kDirectories = 0x4C;  // 12 bytes each: file count, 8-character name
constexpr quint32 kDirectorySize = 12;
constexpr quint32 kMaxDirectories = 32;
constexpr quint32 kLeakListHead = 0x224;
constexpr quint32 kBitmap = 0x250;
// The bitmap fills the header up to the first block, one bit per block, so kBitmapBytes * 8 bounds
// how many blocks can be tracked.
constexpr quint32 kBitmapBytes = IndexDat::kFirstBlock - kBitmap;

// Hash tables: a signature, the length in blocks, the next table, a sequence number, then slots
// of a key and a record offset.
constexpr quint32 kHashSlots = 0x10;
constexpr quint32 kSlotSize = 8;
// Keys 1 and 3 mark deleted and free slots; in a used slot the low six bits of the key are flags,
// which Remove compares with kSlotLocked.
constexpr quint32 kSlotDeleted = 1;
constexpr quint32 kSlotFree = 3;
constexpr quint32 kSlotFlagBits = 0x3F;
constexpr quint32 kSlotLocked = 2;
// Filler of never-used slots in Wine's and Internet Explorer's files.
constexpr quint32 kFillerWine = 0xDEADBEEF;
constexpr quint32 kFillerNative = 0x0BADF00D;

// URL records.
constexpr quint32 kRecordBlocks = 0x04;
constexpr quint32 kModified = 0x08;
constexpr quint32 kAccessed = 0x10;
constexpr quint32 kSize = 0x20;
constexpr quint32 kExemptDelta = 0x2C;  // on the leak list: the next leaked record
constexpr quint32 kUrlOffset = 0x34;
constexpr quint32 kCacheDirectory = 0x38;
constexpr quint32 kLocalNameOffset = 0x3C;
constexpr quint32 kType = 0x40;
constexpr quint32 kHeaderOffset = 0x44;
constexpr quint32 kHeaderSize = 0x48;
constexpr quint32 kHits = 0x54;
constexpr quint32 kUseCount = 0x58;
constexpr quint32 kFileDate = 0x5C;
constexpr quint32 kFileTime = 0x5E;
constexpr quint32 kUrlRecordFixed = 0x60;
// Redirect records: the URL follows a hash.
constexpr quint32 kRedirectUrl = 0x10;

// A type bit; Remove uses it to charge an entry's size to the exempt usage counter instead of the
// cache usage counter.
constexpr quint32 kStickyEntry = 0x4;
// A lock older than a day is taken for a program that died holding it (100 ns units).
constexpr quint64 kLockLifetime = 24ull * 60 * 60 * 10'000'000;

}  // namespace

namespace {

// Bounds-checked little-endian reads over the bytes; a read that does not fit returns 0, so a
// cut-off file reads as zeros instead of failing. It holds a reference and must not outlive the
// array.
struct Reader {
    const QByteArray& data;

    quint64 size() const { return quint64(data.size()); }
    bool has(quint64 offset, quint64 length) const {
        // Written as a subtraction so that a huge offset plus length cannot wrap around and pass
        // the check.
        return offset <= size() && length <= size() - offset;
    }
    const uchar* at(quint64 offset) const {
        return reinterpret_cast<const uchar*>(data.constData()) + offset;
    }
    quint32 u32(quint64 offset) const {
        return has(offset, 4) ? qFromLittleEndian<quint32>(at(offset)) : 0;
    }
    quint16 u16(quint64 offset) const {
        return has(offset, 2) ? qFromLittleEndian<quint16>(at(offset)) : 0;
    }
    quint64 u64(quint64 offset) const {
        return has(offset, 8) ? qFromLittleEndian<quint64>(at(offset)) : 0;
    }
    quint8 u8(quint64 offset) const { return has(offset, 1) ? *at(offset) : 0; }
    bool signature(quint64 offset, const char* four) const {
        return has(offset, 4) && std::memcmp(at(offset), four, 4) == 0;
    }
    // The zero-terminated text at offset inside [begin, end), or nothing when offset lies outside.
    QByteArray text(quint64 offset, quint64 end) const {
        // Without a zero the whole range is returned, so an 8-byte directory name with no
        // terminator comes back as 8 characters.
        if (offset >= end || end > size()) return {};
        const uchar* start = at(offset);
        const void* zero = std::memchr(start, 0, end - offset);
        const quint64 length =
            zero ? quint64(static_cast<const uchar*>(zero) - start) : end - offset;
        return QByteArray(reinterpret_cast<const char*>(start), qsizetype(length));
    }
};

bool bitSet(const QByteArray& data, quint32 block) {
    // No bounds check here: callers only pass blocks below m_capacity, which never exceeds the
    // bitmap's bits.
    return (uchar(data[kBitmap + block / 8]) >> (block % 8)) & 1;
}

// The directory name as stored: up to 8 characters, cut at a zero.
QByteArray directoryName(const Reader& r, quint32 index) {
    // The name follows the 4-byte file count; for index 1 it starts at 0x4C + 12 + 4 = 0x5C.
    const quint64 name = kDirectories + quint64(index) * kDirectorySize + 4;
    return r.text(name, name + 8);
}

}  // namespace

std::optional<IndexDat> IndexDat::Parse(QByteArray data, QString* why) {
    // Both comparisons cover all 28 bytes, the terminating zero included.
    if (data.size() < qsizetype(sizeof kNativeSignature) ||
        (std::memcmp(data.constData(), kNativeSignature, sizeof kNativeSignature) != 0 &&
         std::memcmp(data.constData(), kWineSignature, sizeof kWineSignature) != 0)) {
        if (why) {
            // The start of the file, readable, to say what it is instead.
            QByteArray start = data.left(sizeof kNativeSignature);
            // Bytes outside printable ASCII become '.', so binary data cannot reach the message.
            for (char& c : start)
                if (uchar(c) < 0x20 || uchar(c) > 0x7E) c = '.';
            *why = QStringLiteral(
                       "it is not a cache index of a version Veltrane knows (it begins "
                       "\"%1\")")
                       .arg(QString::fromLatin1(start));
        }
        return std::nullopt;
    }
    IndexDat file;
    file.m_data = std::move(data);
    const Reader r{file.m_data};
    // Only a file holding the whole header gets a capacity and a validity verdict here.
    if (r.size() >= kFirstBlock) {
        const quint32 capacity = r.u32(kCapacity);
        const quint64 blocksInFile = (r.size() - kFirstBlock) / kBlockSize;
        // The capacity used for reading is the smallest of the declared one, the whole blocks
        // really in the data and the bitmap's bits: a header claiming 0x1000 blocks over a file
        // with 10 yields 10, so no later read goes past the data.
        file.m_capacity = quint32(std::min<quint64>({capacity, blocksInFile, kBitmapBytes * 8ull}));
        // Valid requires the stored size and the declared capacity both to match the real length
        // exactly.
        bool valid = r.u32(kFileSize) == r.size() &&
                     kFirstBlock + quint64(capacity) * kBlockSize == r.size() &&
                     capacity / 8 <= kBitmapBytes;
        if (valid) {
            quint64 set = 0;
            // Bitmap bytes past capacity / 8 must be zero, and the set bits before them must add
            // up to the header's blocks-in-use count.
            for (quint32 i = 0; i < kBitmapBytes; ++i) {
                const uchar byte = uchar(file.m_data[kBitmap + i]);
                if (i < capacity / 8)
                    set += std::popcount(byte);
                else if (byte != 0)
                    valid = false;
            }
            valid = valid && set == r.u32(kBlocksInUse);
        }
        file.m_valid = valid;
    }
    // Entries are read even from an invalid file, so it can still be inspected; Remove refuses to
    // change it.
    file.readEntries();
    return file;
}

void IndexDat::readEntries() {
    const Reader r{m_data};
    if (m_capacity == 0) return;

    struct Slot {
        quint32 position;
        quint32 key;
        quint32 offset;
    };
    QList<Slot> candidates;
    // A hash table may not share a block with an earlier one, which also ends a chain that
    // loops.
    QList<quint32> tables;
    // Marks every block covered by an accepted hash table; used both to stop looping chains and to
    // reject records placed inside a table.
    std::vector<bool> tableBlocks(m_capacity);
    const auto blockOf = [](quint64 offset) { return (offset - kFirstBlock) / kBlockSize; };
    const auto onBlock = [&](quint64 offset) {
        return offset >= kFirstBlock && (offset - kFirstBlock) % kBlockSize == 0 &&
               blockOf(offset) < m_capacity;
    };

    quint32 table = r.u32(kFirstHashTable);
    // The chain ends at a zero link, an offset not on a block boundary or beyond the capacity, or
    // a block without the HASH signature.
    while (table != 0 && onBlock(table) && r.signature(table, "HASH")) {
        const quint64 declared = quint64(r.u32(table + kRecordBlocks)) * kBlockSize;
        const quint64 end = std::min(table + declared, r.size());
        bool overlaps = false;
        // A table touching any block already taken ends the chain before it is added, so neither
        // its slots nor later tables are read.
        for (quint64 b = blockOf(table); b < m_capacity && kFirstBlock + b * kBlockSize < end;
             ++b) {
            if (tableBlocks[b]) overlaps = true;
            tableBlocks[b] = true;
        }
        if (overlaps) break;
        tables.append(table);
        // Slots begin 0x10 bytes into the table, 8 bytes each: key, then record offset.
        for (quint64 pos = table + kHashSlots; pos + kSlotSize <= end; pos += kSlotSize) {
            const quint32 key = r.u32(pos);
            const quint32 offset = r.u32(pos + 4);
            if (key == kSlotDeleted || key == kSlotFree || key == kFillerWine ||
                key == kFillerNative)
                continue;
            // A slot counts only when its offset lies on an allocated block inside the capacity.
            if (!onBlock(offset) || !bitSet(m_data, quint32(blockOf(offset)))) continue;
            candidates.append({quint32(pos), key, offset});
        }
        // The next table's offset sits at byte 8 of the table.
        table = r.u32(table + 8);
    }

    // Every place a record or table starts, so that each record is read only up to the next one:
    // reading stays linear in the file however the candidates point.
    std::vector<quint32> starts;
    starts.reserve(candidates.size() + tables.size());
    for (const Slot& s : candidates) starts.push_back(s.offset);
    for (quint32 t : tables) starts.push_back(t);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    // Safe to index: every candidate offset and table passed onBlock.
    const auto insideTable = [&](quint32 offset) { return bool(tableBlocks[blockOf(offset)]); };

    struct Parsed {
        bool ok = false;
        UrlCacheRecord record;
        quint32 blocks = 0;
        bool overlaps = false;
    };
    // Keyed by record offset, so a record reached by several slots is parsed once while each slot
    // still gets its own entry.
    QHash<quint32, Parsed> parsed;
    const auto parse = [&](quint32 o) {
        Parsed p;
        const bool url = r.signature(o, "URL ");
        if ((!url && !r.signature(o, "REDR")) || insideTable(o)) return p;
        p.blocks = r.u32(o + kRecordBlocks);
        if (p.blocks == 0) return p;
        const auto next = std::upper_bound(starts.begin(), starts.end(), o);
        const quint64 nextStart = next == starts.end() ? r.size() : *next;
        const quint64 declaredEnd = o + quint64(p.blocks) * kBlockSize;
        // A record is cut at its declared end, the next known start and the data's end; one at
        // block 5 declaring 3 blocks while another starts at block 6 is read for one block only
        // and marked as overlapping, which makes Remove refuse it.
        const quint64 end = std::min({declaredEnd, nextStart, r.size()});
        p.overlaps = declaredEnd > nextStart;
        UrlCacheRecord& rec = p.record;
        rec.offset = o;
        if (!url) {
            rec.redirect = true;
            rec.url = r.text(o + kRedirectUrl, end);
            // A redirect record is kept only when it has a non-empty URL after its hash.
            p.ok = !rec.url.isEmpty();
            return p;
        }
        // A URL record must hold its whole fixed part inside its bounds before any field is read.
        if (o + kUrlRecordFixed > end) return p;
        const quint32 urlOffset = r.u32(o + kUrlOffset);
        if (urlOffset == 0) return p;
        rec.url = r.text(o + quint64(urlOffset), end);
        if (rec.url.isEmpty()) return p;
        if (const quint32 name = r.u32(o + kLocalNameOffset))
            rec.localName = r.text(o + quint64(name), end);
        const quint32 directories = std::min(r.u32(kDirectoryCount), kMaxDirectories);
        const quint8 dir = r.u8(o + kCacheDirectory);
        // A directory index beyond the stored count leaves the record's directory empty.
        if (dir < directories) rec.directory = directoryName(r, dir);
        rec.type = r.u32(o + kType);
        rec.size = r.u64(o + kSize);
        rec.modified = r.u64(o + kModified);
        rec.accessed = r.u64(o + kAccessed);
        rec.exemptDelta = r.u32(o + kExemptDelta);
        rec.hits = r.u32(o + kHits);
        rec.useCount = r.u32(o + kUseCount);
        rec.fileDate = r.u16(o + kFileDate);
        rec.fileTime = r.u16(o + kFileTime);
        const quint32 headerOffset = r.u32(o + kHeaderOffset);
        const quint32 headerSize = r.u32(o + kHeaderSize);
        // Headers are taken only when they start inside the record, and their size is cut to the
        // record's end.
        if (headerOffset != 0 && o + quint64(headerOffset) < end)
            rec.headers =
                m_data.mid(qsizetype(o + headerOffset),
                           qsizetype(std::min<quint64>(headerSize, end - o - headerOffset)));
        p.ok = true;
        return p;
    };

    for (const Slot& s : candidates) {
        auto it = parsed.find(s.offset);
        if (it == parsed.end()) it = parsed.insert(s.offset, parse(s.offset));
        if (!it->ok) continue;
        Entry e;
        e.record = it->record;
        e.slot = s.position;
        e.key = s.key;
        e.blocks = it->blocks;
        e.overlaps = it->overlaps;
        // Both maps store positions in m_entries; size() is the position the entry is about to
        // take.
        m_byUrl[e.record.url].append(m_entries.size());
        m_byOffset[e.record.offset].append(m_entries.size());
        m_entries.append(std::move(e));
    }
}

QList<UrlCacheRecord> IndexDat::Records() const {
    QList<UrlCacheRecord> out;
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        if (e.live) out.append(e.record);
    return out;
}

QList<QByteArray> IndexDat::Directories() const {
    const Reader r{m_data};
    QList<QByteArray> out;
    const quint32 count = std::min(r.u32(kDirectoryCount), kMaxDirectories);
    for (quint32 i = 0; i < count; ++i) out.append(directoryName(r, i));
    return out;
}

// The same URL may sit in several slots; the first one still live wins.
qsizetype IndexDat::liveIndex(const QByteArray& url) const {
    const auto it = m_byUrl.constFind(url);
    if (it == m_byUrl.constEnd()) return -1;
    for (qsizetype i : *it)
        if (m_entries[i].live) return i;
    return -1;
}

const UrlCacheRecord* IndexDat::Find(const QByteArray& url) const {
    const qsizetype i = liveIndex(url);
    return i < 0 ? nullptr : &m_entries[i].record;
}

bool IndexDat::blocksOwned(quint32 offset, quint32 blocks) const {
    // Counted in 64 bits, so first + blocks cannot wrap before the capacity check.
    const quint64 first = (offset - kFirstBlock) / kBlockSize;
    if (first + blocks > m_capacity) return false;
    for (quint64 b = first; b < first + blocks; ++b)
        if (!bitSet(m_data, quint32(b))) return false;
    return true;
}

void IndexDat::put32(quint32 offset, quint32 value) {
    qToLittleEndian(value, m_data.data() + offset);
}

void IndexDat::put64(quint32 offset, quint64 value) {
    qToLittleEndian(value, m_data.data() + offset);
}

// Callers check blocksOwned first; the blocks' bits are cleared, the in-use count lowered by the
// same amount and the bytes zeroed.
void IndexDat::freeBlocks(quint32 offset, quint32 blocks) {
    const quint32 first = (offset - kFirstBlock) / kBlockSize;
    char* d = m_data.data();
    for (quint32 b = first; b < first + blocks; ++b) d[kBitmap + b / 8] &= char(~(1u << (b % 8)));
    put32(kBlocksInUse, Reader{m_data}.u32(kBlocksInUse) - blocks);
    std::memset(d + offset, 0, size_t(blocks) * kBlockSize);
}

void IndexDat::endEntry(qsizetype index) {
    // Every slot that reaches the record goes, so that none is left pointing at freed blocks.
    for (qsizetype i : m_byOffset.value(m_entries[index].record.offset)) {
        m_entries[i].live = false;
        put32(m_entries[i].slot, kSlotDeleted);
    }
    m_modified = true;
}

IndexDat::RemoveResult IndexDat::Remove(const QByteArray& url, LocalFile file,
                                        quint64 nowFileTime) {
    const qsizetype index = liveIndex(url);
    if (index < 0) return RemoveResult::NotFound;
    const Entry& e = m_entries[index];
    const quint32 o = e.record.offset;
    // A file whose header disagrees with its bitmap, a record overlapping another, or blocks not
    // all allocated leave the file untouched.
    if (!m_valid || e.overlaps || !blocksOwned(o, e.blocks)) return RemoveResult::Unchangeable;
    const Reader r{m_data};

    // A redirect carries no file or usage counters, so freeing its blocks is all it needs.
    if (e.record.redirect) {
        freeBlocks(o, e.blocks);
        endEntry(index);
        return RemoveResult::Removed;
    }
    // A locked slot accessed within the last day only gets the pending-delete type bit; its blocks
    // and slot stay, and the entry stays live.
    if ((e.key & kSlotFlagBits) == kSlotLocked && nowFileTime - e.record.accessed < kLockLifetime) {
        put32(o + kType, r.u32(o + kType) | kPendingDeleteType);
        m_entries[index].record.type |= kPendingDeleteType;
        m_modified = true;
        return RemoveResult::Locked;
    }
    // The record becomes the new head of the leak list: its exempt-delta field now holds the old
    // head, and the header points at it.
    if (file == LocalFile::Stuck) {
        // Wine deletes the file of a leaked record at a later clean-up; blocks and counters stay.
        std::memcpy(m_data.data() + o, "LEAK", 4);
        put32(o + kExemptDelta, r.u32(kLeakListHead));
        put32(kLeakListHead, o);
        endEntry(index);
        return RemoveResult::Leaked;
    }

    // The file count of the record's directory drops by one, but never below zero.
    const quint32 directories = std::min(r.u32(kDirectoryCount), kMaxDirectories);
    const quint8 dir = r.u8(o + kCacheDirectory);
    if (dir < directories) {
        const quint32 count = kDirectories + quint32(dir) * kDirectorySize;
        if (const quint32 files = r.u32(count)) put32(count, files - 1);
    }
    // The entry's size comes off the matching usage counter, which stops at zero instead of
    // wrapping.
    const quint32 usage = (r.u32(o + kType) & kStickyEntry) ? kExemptUsage : kCacheUsage;
    const quint64 used = r.u64(usage);
    const quint64 size = r.u64(o + kSize);
    put64(usage, size < used ? used - size : 0);
    freeBlocks(o, e.blocks);
    endEntry(index);
    return RemoveResult::Removed;
}
