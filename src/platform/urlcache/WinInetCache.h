#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include "platform/urlcache/IndexDat.h"

class UrlCache;

// The record WinINet's cache enumeration writes for one entry; the texts its pointers name
// follow it in the same buffer. Times are FILETIMEs. The local file name and its extension are
// not given.
struct INTERNET_CACHE_ENTRY_INFO {
    quint32 dwStructSize = 0;
    const char* lpszSourceUrlName = nullptr;
    const char* lpszLocalFileName = nullptr;
    quint32 CacheEntryType = 0;
    quint32 dwUseCount = 0;
    quint32 dwHitRate = 0;
    quint32 dwSizeLow = 0;
    quint32 dwSizeHigh = 0;
    quint64 LastModifiedTime = 0;
    quint64 ExpireTime = 0;
    quint64 LastAccessTime = 0;
    quint64 LastSyncTime = 0;
    const char* lpHeaderInfo = nullptr;
    quint32 dwHeaderInfoSize = 0;
    const char* lpszFileExtension = nullptr;
    quint32 dwExemptDelta = 0;
};

using HCACHEENUM = quintptr;

// The URL cache functions of WinINet that the tool calls, over the machine's cache. An
// enumeration without search pattern walks every container as Wine's does: cookies, History,
// then the content.
// A call given no buffer, or one too small for the entry, fails, leaves the enumeration where it
// is and sets *size to the bytes the entry needs; at the end a call fails leaving *size alone.
class WinInetCache {
public:
    explicit WinInetCache(UrlCache& cache);

    // The first entry; its handle, or 0 when the call failed (no entry, or buffer too small).
    HCACHEENUM FindFirstUrlCacheEntry(void* lpFirstCacheEntryInfo, quint32* lpcbCacheEntryInfo);
    bool FindNextUrlCacheEntry(HCACHEENUM hEnumHandle, void* lpNextCacheEntryInfo,
                               quint32* lpcbCacheEntryInfo);
    bool FindCloseUrlCache(HCACHEENUM hEnumHandle);
    // Removes the entry in memory; UrlCache::Commit writes the change.
    bool DeleteUrlCacheEntry(const QString& lpszUrlName);

private:
    struct Enumeration {
        QList<UrlCacheRecord> entries;
        qsizetype next = 0;
    };
    QList<UrlCacheRecord> snapshot();

    UrlCache& m_cache;
    QHash<HCACHEENUM, Enumeration> m_open;
    HCACHEENUM m_lastHandle = 0;
};
