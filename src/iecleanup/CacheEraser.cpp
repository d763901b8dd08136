/*
 * Gives the cache eraser and the cookie cleaner their work on the machine's URL cache, through two
 * views of it: m_cache, a UrlCache built from the context's prefix and environment, and m_api, a
 * WinInetCache over that same object. ListEntries walks the cache with m_api's enumeration calls
 * and splits the URLs into cookies and the rest. Entries, Remove, HistoryItems, DeleteHistoryItem
 * and Commit go to m_cache directly. EraseCommandLine and RegisterAtNextStart build and store the
 * RunOnce command for erase.exe, and report write failures through the context's FailureLog.
 */
#include "iecleanup/CacheEraser.h"

#include "platform/machine/Prefix.h"
#include "platform/text/Cp1252.h"
#include "platform/urlcache/MemoryBlock.h"
#include "stores/AppContext.h"
#include "stores/FailureLog.h"
#include "stores/RegistryStore.h"

const QString CacheEraser::RunOnceKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
const QString CacheEraser::RunOnceValue = QStringLiteral("Veltrane");

namespace {

const QString kEraseProgram = QStringLiteral("\\erase.exe");
const QString kEraseArgument = QStringLiteral(" eraseit");

}  // namespace

// m_cache is declared before m_api, so it is built first and m_api gets a finished object.
// Swapping the two members in the header would hand m_api an unbuilt one.
CacheEraser::CacheEraser(AppContext& ctx)
    : m_ctx(ctx), m_cache(ctx.prefix, ctx.environment), m_api(m_cache) {}

bool CacheEraser::IsCookie(const QString& url) {
    // left(7) of a shorter URL is the whole URL, so "cook" fails the comparison. toLower lets
    // "Cookie:user@site/" count as a cookie.
    return url.left(7).toLower() == QLatin1String("cookie:");
}

CacheEraser::Listing CacheEraser::ListEntries() {
    Listing listing;
    // Appends to one of the two lists, so each list keeps the enumeration order of its own URLs.
    const auto classify = [&](const QString& url) {
        (IsCookie(url) ? listing.cookies : listing.cache).append(url);
    };
    MemoryBlock block;
    INTERNET_CACHE_ENTRY_INFO record;
    // Fetches the entry into the block and takes its URL out of it.
    const auto take = [&](quint32 size) {
        // Each entry starts from a zeroed record before its header is copied out of the block.
        record = INTERNET_CACHE_ENTRY_INFO();
        block.ReadFrom(&record, sizeof record);
        // The URL field points into the block. It is handed on as a number to ExtractString, which
        // is bounded by the entry's size.
        const quintptr url = reinterpret_cast<quintptr>(record.lpszSourceUrlName);
        if (url != 0) classify(block.ExtractString(url, qint32(size)));
    };

    // Two-step pattern: a call without a buffer only reports the size needed, and a second call
    // fills a block of that size. A size of 0 means there is nothing to list.
    quint32 size = 0;
    HCACHEENUM handle = m_api.FindFirstUrlCacheEntry(nullptr, &size);
    if (size > 0) {
        block.Allocate(qint32(size));
        handle = m_api.FindFirstUrlCacheEntry(reinterpret_cast<void*>(block.Handle()), &size);
        take(size);
        while (handle != 0) {
            size = 0;
            // Same sizing call for the next entry. A size below 1 ends the walk.
            m_api.FindNextUrlCacheEntry(handle, nullptr, &size);
            if (size < 1) break;
            block.Allocate(qint32(size));
            m_api.FindNextUrlCacheEntry(handle, reinterpret_cast<void*>(block.Handle()), &size);
            take(size);
        }
    }
    // Reached on every path, including an empty cache.
    m_api.FindCloseUrlCache(handle);
    return listing;
}

QList<CacheEraser::Entry> CacheEraser::Entries() {
    QList<Entry> entries;
    // Containers are walked in UrlCache::kEnumerationOrder so the entries line up with
    // ListEntries. text is the Cp1252 decoding of the raw bytes kept in url.
    for (UrlCache::Container c : UrlCache::kEnumerationOrder)
        for (const UrlCacheRecord& r : m_cache.Entries(c))
            entries.append(Entry{c, r.url, Cp1252::decode(r.url), r.size});
    return entries;
}

bool CacheEraser::Remove(const Entry& entry) {
    return m_cache.Remove(entry.container, entry.url);
}

QStringList CacheEraser::Problems() const {
    return m_cache.Problems();
}

bool CacheEraser::CanChange(QString* why) const {
    return m_cache.CanChange(why);
}

void CacheEraser::DeleteEntry(const QString& url) {
    m_api.DeleteUrlCacheEntry(url);
}

bool CacheEraser::Commit(QString* error) {
    return m_cache.Commit(error);
}

QStringList CacheEraser::HistoryItems() {
    QStringList items;
    for (const UrlCacheRecord& r : m_cache.Entries(UrlCache::History))
        items.append(Cp1252::decode(r.url));
    return items;
}

void CacheEraser::DeleteHistoryItem(const QString& item) {
    // The shown text is encoded back to Cp1252 to find the stored bytes. Remove's result is
    // dropped.
    m_cache.Remove(UrlCache::History, Cp1252::encode(item));
}

QString CacheEraser::EraseCommandLine() const {
    const QString folder = m_ctx.prefix.toDos(m_ctx.appFolder);
    // An empty DOS path means no drive reaches the folder. The empty result tells the caller there
    // is nothing to register.
    if (folder.isEmpty()) return {};
    QString program = folder;
    // Avoids a doubled backslash: "C:\" gives "C:\erase.exe".
    if (program.endsWith(QLatin1Char('\\'))) program.chop(1);
    program += kEraseProgram;
    // Unquoted, "C:\My Tools\erase.exe" would first be tried as "C:\My.exe".
    if (program.contains(QLatin1Char(' '))) program = QLatin1Char('"') + program + QLatin1Char('"');
    return program + kEraseArgument;
}

bool CacheEraser::RegisterAtNextStart(const QString& commandLine) {
    RegistryStore& registry = m_ctx.registry;
    // Cleared so the result reflects only this open and write.
    m_ctx.failures.clear();
    const HKEY key = registry.OpenKey(HKEY_LOCAL_MACHINE, RunOnceKey, KEY_SET_VALUE);
    if (key) {
        registry.WriteText(key, RunOnceValue, commandLine);
        registry.CloseKey(key);
    }
    return m_ctx.failures.isEmpty();
}
