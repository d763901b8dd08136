#pragma once

#include "support/core/TempPrefix.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The URL cache Wine 8 wrote (tests/platform/fixtures/ie-cache-wine8) in a test machine, in the
// folders Wine gives it, and small edits of index files for tests that need other entries.
namespace UrlCacheFixture {

// The user hive's "Shell Folders" naming the folders below.
QByteArray ShellFolders();

// Host folders of the three containers, relative to the prefix.
QString ContentDir();
QString CookiesDir();
QString HistoryDir();
QString IndexOf(const QString& containerDir);

// Copies the fixture's three containers into the machine and gives every cached file the
// last-write time its entry recorded, as it had when Wine wrote it.
void Install(const TempPrefix& prefix);
// Sets the last-write time of the cached files of one container from their entries.
void StampFiles(const QString& containerFolder);

// One live entry of entries.tsv.
struct Listed {
    QString container;  // content, cookies, history
    int slot = 0;
    quint32 offset = 0;
    quint32 blocks = 0;
    quint32 type = 0;
    int cacheDir = 0;
    quint64 size = 0;
    QByteArray url;
    QByteArray localFile;
};
QList<Listed> Entries(const QString& container = {});

// Raw access to an index file's bytes.
quint32 U32(const QByteArray& file, quint32 offset);
quint64 U64(const QByteArray& file, quint32 offset);
void Put32(QByteArray& file, quint32 offset, quint32 value);
void Put64(QByteArray& file, quint32 offset, quint64 value);
// Set bits of the allocation bitmap within the capacity.
quint32 BitmapCount(const QByteArray& file);
bool BlockAllocated(const QByteArray& file, quint32 block);

// Adds an entry as Wine would (blocks from the bitmap, a free hash slot, the capacity doubled
// when full): a URL record with an optional cached file name, or a redirect. Returns the
// record's offset.
quint32 AddUrl(QByteArray& file, const QByteArray& url, quint32 type = 0x1,
               const QByteArray& localName = {}, quint8 cacheDir = 0xFE, quint64 size = 0);
quint32 AddRedirect(QByteArray& file, const QByteArray& url);
// The file position of the hash slot pointing to a record.
quint32 SlotOf(const QByteArray& file, quint32 recordOffset);

}  // namespace UrlCacheFixture
