#pragma once

#include "platform/urlcache/UrlCache.h"
#include "platform/urlcache/WinInetCache.h"

#include <QString>
#include <QStringList>

struct AppContext;

// The work of the IE cache eraser and the cookie cleaner on the machine's URL cache, without
// windows. Deletions change the cache in memory until Commit writes them.
class CacheEraser {
public:
    explicit CacheEraser(AppContext& ctx);

    struct Listing {
        QStringList cache;    // every other entry's URL, in enumeration order
        QStringList cookies;  // URLs beginning with "cookie:" in any letter case
    };
    // The whole cache as the system's enumeration without search pattern gives it, each entry
    // fetched into a MemoryBlock of the size the enumeration asks for.
    Listing ListEntries();
    // Index files left alone or damaged, each message naming the file.
    QStringList Problems() const;
    static bool IsCookie(const QString& url);

    // One entry of the cache, with what the lists above leave out.
    struct Entry {
        UrlCache::Container container;
        QByteArray url;  // as the index stores it
        QString text;    // as the lists show it
        quint64 size;    // of its cached file
    };
    // The entries of ListEntries, in its order, each with its container.
    QList<Entry> Entries();
    // Removes that very entry from its container, in memory; false when it stays (in use,
    // gone meanwhile, or its index is damaged).
    bool Remove(const Entry& entry);

    // False with *why while Wine runs on the machine.
    bool CanChange(QString* why) const;
    // The result is not looked at: a failed deletion leaves the entry in the cache.
    void DeleteEntry(const QString& url);
    bool Commit(QString* error);

    // The items of the shell's History folder (special folder 34): the entries of the History
    // container.
    QStringList HistoryItems();
    // What the shell's "&Delete" on one History item does.
    void DeleteHistoryItem(const QString& item);

    // The tool's folder as a DOS path of the machine followed by "\erase.exe eraseit"; the
    // program's path is quoted when it holds a blank. Empty when no drive of the machine reaches
    // the folder.
    QString EraseCommandLine() const;
    // Writes RunOnce "Veltrane" = commandLine into HKEY_LOCAL_MACHINE; the key is opened, never
    // created, and a missing key is silently skipped. False when the write failed: the
    // FailureLog, cleared first, says why.
    bool RegisterAtNextStart(const QString& commandLine);

    static const QString RunOnceKey;
    static const QString RunOnceValue;

private:
    AppContext& m_ctx;
    UrlCache m_cache;
    WinInetCache m_api;
};
