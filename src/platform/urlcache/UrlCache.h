#pragma once

#include "platform/urlcache/IndexDat.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class MachineEnvironment;
class Prefix;

// The machine's URL cache as WinINet keeps it: three containers, each an index.dat in a folder
// of the machine's shell folders ("Cache" with Content.IE5 for pages and pictures, "Cookies",
// "History" with History.IE5 for visited pages). A missing folder or index file is an empty
// container.
//
// Containers are read when first used and read again when their file changed on disk. Removals
// change the containers in memory; Commit writes them back and only then deletes the cached
// files of the removed entries, so that a failure part-way never leaves an index that names
// files already gone.
class UrlCache {
public:
    enum Container { Content, Cookies, History };
    static constexpr Container kContainers[] = {Content, Cookies, History};
    // The order Wine 8's enumeration of the whole cache walks them (seen with
    // FindFirstUrlCacheEntry on a machine that wineboot made).
    static constexpr Container kEnumerationOrder[] = {Cookies, History, Content};

    UrlCache(const Prefix& prefix, const MachineEnvironment& environment);
    ~UrlCache();
    UrlCache(const UrlCache&) = delete;
    UrlCache& operator=(const UrlCache&) = delete;

    // The host folder of a container's index; empty when the machine has no such folder.
    QString Folder(Container container) const;
    QString IndexPath(Container container) const;

    // The live entries of a container in the order of its hash tables; none for a container
    // that is missing or could not be read.
    QList<UrlCacheRecord> Entries(Container container);
    // Index files that exist but were not read (unreadable, of an unknown version) or that will
    // not be changed (damaged), each message naming the file.
    QStringList Problems() const;

    // Removes the entry with this URL as Wine's DeleteUrlCacheEntry does: from the container its
    // prefix names ("Cookie:", "Visited:", anything else the content), else from whichever
    // container holds it. Its cached file is deleted by Commit; a file that could not be deleted
    // keeps the record on the container's leak list. False when no container holds the URL or
    // the entry could not be removed (in use, damaged container).
    bool Remove(const QByteArray& url);
    bool Remove(Container container, const QByteArray& url);
    bool HasChanges() const;
    // False with *why while a Wine server runs on the machine: it may hold the containers mapped
    // and would never see a change.
    bool CanChange(QString* why = nullptr) const;
    // Writes every changed container (a new file created exclusively beside the old one under a
    // name no one can guess, flushed, renamed over it), then deletes the cached files of the
    // removed entries. Refused while a Wine server runs on the machine (looked for again right
    // before each rename), and for a container whose file changed on disk since it was read.
    // Temporary files that killed runs left beside the index files are removed. False with
    // *error naming the file; containers written before the failure stay written.
    bool Commit(QString* error = nullptr);

    // Whether a cached file can be deleted (its folder writable); tests replace it.
    using RemovableCheck = std::function<bool(const QString& hostPath)>;
    void SetRemovableCheck(RemovableCheck check);
    // The low-level write of a new index file (as POSIX write()); tests replace it to fail or to
    // look at the disk while the index is being written.
    using WriteFunction = std::function<qint64(int fd, const char* data, qint64 size)>;
    void SetWriteFunction(WriteFunction write);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
