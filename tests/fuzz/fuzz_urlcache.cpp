// URL cache containers (index.dat): whatever the file holds, every entry read starts inside the
// file and its URL is found again by name, and removing the entries one by one keeps a valid
// container valid and of the same size, with every other record still enumerating.

#include "fuzz/FuzzCheck.h"
#include "platform/urlcache/IndexDat.h"

#include <QSet>

namespace {

// The records a listing reaches, by where they start: a crafted file may point two hash slots
// at one record, or hold one URL in two records.
QSet<quint32> Offsets(const QList<UrlCacheRecord>& records) {
    QSet<quint32> offsets;
    for (const UrlCacheRecord& r : records) offsets.insert(r.offset);
    return offsets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString why;
    std::optional<IndexDat> file = IndexDat::Parse(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), &why);
    if (!file) {
        FUZZ_CHECK(!why.isEmpty(), "a refused container says why");
        return 0;
    }
    const QList<UrlCacheRecord> records = file->Records();
    for (const UrlCacheRecord& r : records) {
        FUZZ_CHECK(r.offset < size, "a record starts inside the file");
        FUZZ_CHECK(file->Find(r.url), "an enumerated URL is found by name");
    }
    if (!file->valid()) return 0;

    QSet<quint32> remaining = Offsets(records);
    for (const UrlCacheRecord& r : records) {
        const IndexDat::RemoveResult result = file->Remove(r.url, IndexDat::LocalFile::None, 0);
        FUZZ_CHECK(file->data().size() == qsizetype(size), "a removal keeps the file's size");
        if (result != IndexDat::RemoveResult::Removed) continue;
        const std::optional<IndexDat> again = IndexDat::Parse(file->data());
        FUZZ_CHECK(again && again->valid(), "a changed container passes Wine's check");
        const QSet<quint32> listed = Offsets(again->Records());
        FUZZ_CHECK(QSet<quint32>(listed).subtract(remaining).isEmpty(),
                   "a removal brings back no record");
        // The removed record may be another of the same URL than r; exactly one goes.
        FUZZ_CHECK(listed.size() + 1 == remaining.size(),
                   "a removal takes exactly one record away");
        remaining = listed;
    }
    return 0;
}
