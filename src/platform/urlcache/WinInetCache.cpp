/*
 * Emulates WinINet's URL cache enumeration and deletion over the in-memory UrlCache.
 * FindFirstUrlCacheEntry gathers every container's records, in UrlCache::kEnumerationOrder, into
 * one list and keeps it under a new handle. FindNextUrlCacheEntry hands out the following record
 * of that list, and FindCloseUrlCache drops it. An enumeration walks only the list taken at its
 * first call. fill lays each record out as an entry record followed by the URL and header bytes
 * its pointers name.
 */
#include "platform/urlcache/WinInetCache.h"

#include "platform/text/Cp1252.h"
#include "platform/urlcache/UrlCache.h"

#include <cstring>

namespace {

// Bytes an entry takes: the record, then the URL with a terminating zero, then the headers without
// one. A 10-byte URL and 20 header bytes need sizeof(INTERNET_CACHE_ENTRY_INFO) + 31. The sum is
// computed in 64 bits and capped at 0x7FFFFFFF.
quint32 neededSize(const UrlCacheRecord& r) {
    const quint64 size =
        sizeof(INTERNET_CACHE_ENTRY_INFO) + quint64(r.url.size()) + 1 + quint64(r.headers.size());
    return quint32(std::min<quint64>(size, 0x7FFFFFFF));
}

// Writes the entry into the caller's buffer when it is large enough; else says how large it
// must be.
bool fill(const UrlCacheRecord& r, void* buffer, quint32* size) {
    const quint32 needed = neededSize(r);
    // A null buffer asks for the size: *size is set and the call fails without writing anything.
    if (!buffer || *size < needed) {
        *size = needed;
        return false;
    }
    char* out = static_cast<char*>(buffer);
    // The URL starts right after the record, so lpszSourceUrlName points into the caller's own
    // buffer.
    char* url = out + sizeof(INTERNET_CACHE_ENTRY_INFO);
    std::memcpy(url, r.url.constData(), size_t(r.url.size()));
    url[r.url.size()] = '\0';
    char* headers = url + r.url.size() + 1;
    if (!r.headers.isEmpty()) std::memcpy(headers, r.headers.constData(), size_t(r.headers.size()));

    // Fields not set here keep the struct's zero defaults: no local file name, extension, expiry
    // or sync time.
    INTERNET_CACHE_ENTRY_INFO info;
    info.dwStructSize = sizeof(INTERNET_CACHE_ENTRY_INFO);
    info.lpszSourceUrlName = url;
    info.CacheEntryType = r.type;
    info.dwUseCount = r.useCount;
    info.dwHitRate = r.hits;
    info.dwSizeLow = quint32(r.size);
    info.dwSizeHigh = quint32(r.size >> 32);
    info.LastModifiedTime = r.modified;
    info.LastAccessTime = r.accessed;
    // Empty headers get a null pointer and size 0.
    info.lpHeaderInfo = r.headers.isEmpty() ? nullptr : headers;
    info.dwHeaderInfoSize = quint32(r.headers.size());
    info.dwExemptDelta = r.exemptDelta;
    std::memcpy(out, &info, sizeof info);
    *size = needed;
    return true;
}

}  // namespace

WinInetCache::WinInetCache(UrlCache& cache) : m_cache(cache) {}

QList<UrlCacheRecord> WinInetCache::snapshot() {
    QList<UrlCacheRecord> all;
    for (UrlCache::Container c : UrlCache::kEnumerationOrder) all += m_cache.Entries(c);
    return all;
}

HCACHEENUM WinInetCache::FindFirstUrlCacheEntry(void* lpFirstCacheEntryInfo,
                                                quint32* lpcbCacheEntryInfo) {
    if (!lpcbCacheEntryInfo) return 0;
    Enumeration e{snapshot(), 0};
    // An empty cache or a failed first fill returns 0 and opens nothing, so no handle is used up.
    if (e.entries.isEmpty() || !fill(e.entries.first(), lpFirstCacheEntryInfo, lpcbCacheEntryInfo))
        return 0;
    e.next = 1;
    // Handles count up from 1, so 0 stays the failure value.
    const HCACHEENUM handle = ++m_lastHandle;
    m_open.insert(handle, std::move(e));
    return handle;
}

bool WinInetCache::FindNextUrlCacheEntry(HCACHEENUM hEnumHandle, void* lpNextCacheEntryInfo,
                                         quint32* lpcbCacheEntryInfo) {
    const auto it = m_open.find(hEnumHandle);
    if (it == m_open.end() || !lpcbCacheEntryInfo || it->next >= it->entries.size()) return false;
    // A too-small buffer fails before next moves, so a retry with a larger buffer gets the same
    // entry.
    if (!fill(it->entries.at(it->next), lpNextCacheEntryInfo, lpcbCacheEntryInfo)) return false;
    ++it->next;
    return true;
}

bool WinInetCache::FindCloseUrlCache(HCACHEENUM hEnumHandle) {
    // True only for a handle that was open.
    return m_open.remove(hEnumHandle);
}

bool WinInetCache::DeleteUrlCacheEntry(const QString& lpszUrlName) {
    // The name is encoded as Windows-1252 bytes before it is matched.
    return m_cache.Remove(Cp1252::encode(lpszUrlName));
}
