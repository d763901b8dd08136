/*
 * Tests UrlCache and its WinInetCache front end against a temporary prefix that UrlCacheFixture
 * fills with three index.dat containers and their cached files, located through the shell folders.
 * Most tests build a Machine, stage removals with Remove, and check that nothing reaches the disk
 * until Commit, which writes the new index in a form WineAccepts passes and deletes cached files
 * only after that. Failure paths are driven through hooks: SetWriteFunction replaces the write of
 * the new index, SetRemovableCheck vetoes deletions, and FakeWineServer makes the prefix look in
 * use. Other tests plant objects at temporary names, change an index behind the reader's back,
 * walk the entries through WinInet-style calls, and check the result with msiecfexport when that
 * tool is installed.
 */
#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/urlcache/IndexDat.h"
#include "platform/urlcache/UrlCache.h"
#include "platform/urlcache/WinInetCache.h"
#include "support/core/FakeWineServer.h"
#include "support/core/TempPrefix.h"
#include "support/core/UrlCacheFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace UrlCacheFixture;

namespace {

// A machine with Wine's cache installed, and the cache of it.
struct Machine {
    // Members are built in declaration order, so temp exists before prefix and environment take
    // its folder, and the UrlCache is created only after Install has written the fixture's files.
    Machine() : temp({}, ShellFolders()), prefix(temp.dir()), environment(temp.dir()) {
        Install(temp);
        cache = std::make_unique<UrlCache>(prefix, environment);
    }
    // Returns the raw bytes of the index file in the given container folder, so tests can compare
    // it byte for byte before and after a commit.
    QByteArray index(const QString& dir) const { return temp.read(IndexOf(dir)); }
    bool exists(const QString& relative) const { return QFileInfo::exists(temp.path(relative)); }

    TempPrefix temp;
    Prefix prefix;
    MachineEnvironment environment;
    std::unique_ptr<UrlCache> cache;
};

// Keeps the reader's order, so comparing with ListedUrls also checks that entries come back in the
// fixture's order.
QList<QByteArray> Urls(const QList<UrlCacheRecord>& records) {
    QList<QByteArray> out;
    for (const UrlCacheRecord& r : records) out.append(r.url);
    return out;
}

QList<QByteArray> ListedUrls(const QString& container) {
    QList<QByteArray> out;
    for (const Listed& e : Entries(container)) out.append(e.url);
    return out;
}

// Any name other than "cookies" or "history", including an unknown one, maps to the content
// folder.
QString DirOf(const QString& container) {
    if (container == QLatin1String("cookies")) return CookiesDir();
    if (container == QLatin1String("history")) return HistoryDir();
    return ContentDir();
}

// Falls back to Content in the same way as DirOf, so the two always agree on a container name.
UrlCache::Container ContainerOf(const QString& container) {
    if (container == QLatin1String("cookies")) return UrlCache::Cookies;
    if (container == QLatin1String("history")) return UrlCache::History;
    return UrlCache::Content;
}

// The cached file of a listed entry, relative to the prefix; empty for none.
QString FileOf(const Listed& e) {
    if (e.localFile.isEmpty()) return {};
    QString path = DirOf(e.container) + QLatin1Char('/');
    if (e.cacheDir < 4) {
        static const char* const kDirs[] = {"VSBHO24A", "RKX4LJ9P", "3737V5WH", "ZZPUSM0W"};
        path += QLatin1String(kDirs[e.cacheDir]) + QLatin1Char('/');
    }
    return path + QString::fromLatin1(e.localFile);
}

// Three checks must all pass: the word at 0x1C equals the file's length; the length equals 0x4000
// plus 0x80 bytes for each unit of the word at 0x24 (for example, 0x100 gives 0x4000 + 0x8000 =
// 0xC000); and BitmapCount matches the word at 0x28.
bool WineAccepts(const QByteArray& file) {
    const quint32 capacity = U32(file, 0x24);
    return U32(file, 0x1C) == quint32(file.size()) &&
           0x4000ull + capacity * 0x80ull == quint64(file.size()) &&
           BitmapCount(file) == U32(file, 0x28);
}

}  // namespace

class tst_UrlCache : public QObject {
    Q_OBJECT

private slots:
    void containersAreFoundThroughTheShellFolders();
    void enumerationEqualsTheListing();
    void missingContainersAreEmpty();
    void unknownVersionIsLeftAlone();
    void nativeSignatureIsRead();
    void removeEachKind_data();
    void removeEachKind();
    void fileThatCannotBeDeletedIsLeaked();
    void fileWrittenSinceIsKept();
    void linkInTheCacheIsNotFollowed();
    void removedCookieByAnyContainer();
    void nothingChangesWhileWineRuns();
    void wineStartedDuringTheWriteChangesNothing();
    void cachedFilesGoOnlyOnceTheIndexIsOnDisk();
    void failedWriteKeepsIndexAndFiles();
    void plantedTemporaryNamesAreNeverWritten_data();
    void plantedTemporaryNamesAreNeverWritten();
    void staleTemporariesAreRemoved();
    void fileChangedOnDiskIsNotOverwritten();
    void changedFileIsReadAgain();
    void winInetEnumeration();
    void winInetEmptyCache();
    void msiecfexportListsTheRemainingEntries();
};

void tst_UrlCache::containersAreFoundThroughTheShellFolders() {
    Machine m;
    // Each container's index path must come from the shell folders that the TempPrefix was given,
    // not from a fixed layout.
    QCOMPARE(m.cache->IndexPath(UrlCache::Content), m.temp.path(IndexOf(ContentDir())));
    QCOMPARE(m.cache->IndexPath(UrlCache::Cookies), m.temp.path(IndexOf(CookiesDir())));
    QCOMPARE(m.cache->IndexPath(UrlCache::History), m.temp.path(IndexOf(HistoryDir())));
}

void tst_UrlCache::enumerationEqualsTheListing() {
    Machine m;
    // For each container, the records the reader returns must match the fixture's listing, in the
    // same order.
    for (const QString& c :
         {QStringLiteral("content"), QStringLiteral("cookies"), QStringLiteral("history")})
        QCOMPARE(Urls(m.cache->Entries(ContainerOf(c))), ListedUrls(c));
    // A clean read leaves no problems recorded.
    QVERIFY(m.cache->Problems().isEmpty());
}

void tst_UrlCache::missingContainersAreEmpty() {
    // Shell folders are set, but Install is never run, so no container exists yet.
    TempPrefix temp({}, ShellFolders());
    Prefix prefix(temp.dir());
    MachineEnvironment environment(temp.dir());
    UrlCache cache(prefix, environment);
    QVERIFY(cache.Entries(UrlCache::Content).isEmpty());
    // With nothing to find, Remove returns false, and a Commit with nothing staged still succeeds.
    QVERIFY(!cache.Remove("http://www.example.com/index.html"));
    QVERIFY(cache.Commit());
    // The folders exist but hold no index yet.
    QDir().mkpath(temp.path(ContentDir()));
    QDir().mkpath(temp.path(CookiesDir()));
    // Folders that exist without an index still read as empty and are not reported as problems.
    QVERIFY(cache.Entries(UrlCache::Content).isEmpty());
    QVERIFY(cache.Entries(UrlCache::Cookies).isEmpty());
    QVERIFY(cache.Problems().isEmpty());
}

void tst_UrlCache::unknownVersionIsLeftAlone() {
    Machine m;
    QByteArray file = m.index(ContentDir());
    // The length of 28 copies the 27 characters plus the literal's terminating zero over the start
    // of the file.
    file.replace(0, 28, QByteArray("Client UrlCache MMF Ver 4.7", 28));
    m.temp.write(IndexOf(ContentDir()), file);
    // An unknown signature makes only that container read as empty; the cookies container is still
    // read normally.
    QVERIFY(m.cache->Entries(UrlCache::Content).isEmpty());
    QCOMPARE(Urls(m.cache->Entries(UrlCache::Cookies)), ListedUrls(QStringLiteral("cookies")));
    const QStringList problems = m.cache->Problems();
    QCOMPARE(problems.size(), 1);
    // The single problem names the file's path first and then quotes the signature it found.
    QVERIFY2(problems[0].startsWith(m.temp.path(IndexOf(ContentDir()))), qPrintable(problems[0]));
    QVERIFY(problems[0].contains(QLatin1String("Client UrlCache MMF Ver 4.7")));
    // The unreadable container can't be changed: Remove fails, and the Commit leaves the file byte
    // for byte as it was.
    QVERIFY(!m.cache->Remove("http://www.example.com/index.html"));
    QVERIFY(m.cache->Commit());
    QCOMPARE(m.index(ContentDir()), file);
}

void tst_UrlCache::nativeSignatureIsRead() {
    Machine m;
    QByteArray file = m.index(ContentDir());
    // The other accepted signature must read the same entries and must be kept when the file is
    // rewritten.
    file.replace(0, 28, QByteArray("Client UrlCache MMF Ver 5.2", 28));
    m.temp.write(IndexOf(ContentDir()), file);
    QCOMPARE(Urls(m.cache->Entries(UrlCache::Content)), ListedUrls(QStringLiteral("content")));
    QVERIFY(m.cache->Remove("http://fixture.test/nofile"));
    QVERIFY(m.cache->Commit());
    QVERIFY(m.index(ContentDir()).startsWith("Client UrlCache MMF Ver 5.2"));
}

void tst_UrlCache::removeEachKind_data() {
    QTest::addColumn<QString>("container");
    QTest::addColumn<QByteArray>("url");
    for (const Listed& e : Entries())
        QTest::newRow(e.url.left(60).constData()) << e.container << e.url;
}

void tst_UrlCache::removeEachKind() {
    QFETCH(QString, container);
    QFETCH(QByteArray, url);
    Machine m;
    const QString dir = DirOf(container);
    Listed entry;
    // Finds the fixture's record of the URL, which gives its offset, its block count and its
    // cached file.
    for (const Listed& e : Entries(container))
        if (e.url == url) entry = e;
    const QByteArray before = m.index(dir);

    QVERIFY(m.cache->Remove(url));
    QVERIFY(m.cache->HasChanges());
    // Nothing is on disk before the commit.
    QCOMPARE(m.index(dir), before);
    if (!FileOf(entry).isEmpty()) QVERIFY(m.exists(FileOf(entry)));
    QString error;
    QVERIFY2(m.cache->Commit(&error), qPrintable(error));
    QVERIFY(!m.cache->HasChanges());

    const QByteArray after = m.index(dir);
    QVERIFY(WineAccepts(after));
    QVERIFY(!after.contains(url));
    // The removed entry's blocks are zeroed in place, blocks times 0x80 bytes from its offset; an
    // entry of 2 blocks clears 256 bytes.
    QCOMPARE(after.mid(entry.offset, entry.blocks * 0x80),
             QByteArray(int(entry.blocks * 0x80), '\0'));
    // The word at 0x28 drops by exactly the freed blocks, which keeps the BitmapCount check in
    // WineAccepts true.
    QCOMPARE(U32(after, 0x28), U32(before, 0x28) - entry.blocks);
    // No temporary file is left beside the index after a successful commit.
    QVERIFY(!m.exists(IndexOf(dir) + QStringLiteral(".tmp")));
    if (!FileOf(entry).isEmpty()) QVERIFY(!m.exists(FileOf(entry)));

    // The remaining entries read, through a new reader too.
    QList<QByteArray> rest = ListedUrls(container);
    rest.removeOne(url);
    QCOMPARE(Urls(m.cache->Entries(ContainerOf(container))), rest);
    // A fresh reader sees the same remaining entries, so the result comes from the file on disk
    // and not from the first reader's state.
    UrlCache again(m.prefix, m.environment);
    QCOMPARE(Urls(again.Entries(ContainerOf(container))), rest);
    // Every other cached file is still there.
    for (const Listed& e : Entries())
        if (e.url != url && !FileOf(e).isEmpty()) QVERIFY2(m.exists(FileOf(e)), e.url.constData());
}

void tst_UrlCache::fileThatCannotBeDeletedIsLeaked() {
    Machine m;
    const QString stuck = m.temp.path(ContentDir() + QStringLiteral("/VSBHO24A/leaked[0].bin"));
    // The check refuses only the path of leaked.bin, so only that deletion fails while sticky.css
    // goes normally.
    m.cache->SetRemovableCheck([&](const QString& path) { return path != stuck; });
    QVERIFY(m.cache->Remove("http://fixture.test/leaked.bin"));
    QVERIFY(m.cache->Remove("http://fixture.test/sticky.css"));
    QVERIFY(m.cache->Commit());
    const QByteArray after = m.index(ContentDir());
    QVERIFY(WineAccepts(after));
    // A file that can't be deleted leaves a record: the word at 0x224 holds 0x5500, and the bytes
    // at that offset begin with "LEAK".
    QCOMPARE(U32(after, 0x224), 0x5500u);
    QCOMPARE(after.mid(0x5500, 4), QByteArray("LEAK"));
    QVERIFY(QFileInfo::exists(stuck));
    QVERIFY(!m.exists(ContentDir() + QStringLiteral("/VSBHO24A/sticky[0].css")));
    // Even so, the leaked URL is no longer listed among the content entries.
    QVERIFY(!Urls(m.cache->Entries(UrlCache::Content)).contains("http://fixture.test/leaked.bin"));
}

void tst_UrlCache::fileWrittenSinceIsKept() {
    Machine m;
    const QString file = ContentDir() + QStringLiteral("/RKX4LJ9P/to-delete[0].txt");
    // Rewritten after the entry recorded it: Wine takes it for another entry's.
    QFile f(m.temp.path(file));
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Setting the modification time to now makes the file newer than the time its entry recorded.
    QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime));
    f.close();
    QVERIFY(m.cache->Remove("http://fixture.test/to-delete.txt"));
    QVERIFY(m.cache->Commit());
    // The entry leaves the index, but the newer file stays on disk.
    QVERIFY(m.exists(file));
    QVERIFY(!m.index(ContentDir()).contains("to-delete"));
}

void tst_UrlCache::linkInTheCacheIsNotFollowed() {
    Machine m;
    // The cache folder of to-delete.txt and index.html turned into a link to a folder elsewhere
    // holding files of the same names and times.
    QTemporaryDir outside;
    // The subfolder is moved outside the prefix and replaced by a link to its new place, so the
    // file names and times still match their entries.
    const QString folder = m.temp.path(ContentDir() + QStringLiteral("/RKX4LJ9P"));
    QVERIFY(QDir().rename(folder, outside.filePath(QStringLiteral("moved"))));
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("moved")), folder));
    QVERIFY(m.cache->Remove("http://fixture.test/to-delete.txt"));
    QVERIFY(m.cache->Remove("http://www.example.com/index.html"));
    QVERIFY(m.cache->Commit());
    // Both entries leave the index, but no file is deleted through the link.
    QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("moved/to-delete[0].txt"))));
    QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("moved/index[0].html"))));
    QVERIFY(!m.index(ContentDir()).contains("to-delete"));
}

void tst_UrlCache::removedCookieByAnyContainer() {
    Machine m;
    // Routed by Wine's prefix, letter case included.
    QVERIFY(m.cache->Remove("Cookie:root@shop.example.net/cart/"));
    // Once a URL has been staged for removal, a second Remove of it returns false.
    QVERIFY(!m.cache->Remove("Cookie:root@shop.example.net/cart/"));
    QVERIFY(!m.cache->Remove("cookie:root@tracker.example.net/"));
    // An entry in a container its prefix does not name is still found.
    QByteArray content = m.index(ContentDir());
    // A cookie-style URL is added to the content index, where its prefix would not send it.
    AddUrl(content, "COOKIE:root@odd.example/");
    m.temp.write(IndexOf(ContentDir()), content);
    // Remove still finds the entry by searching the other containers.
    QVERIFY(m.cache->Remove("COOKIE:root@odd.example/"));
    QVERIFY(m.cache->Commit());
    // Only one of the two cookie files goes; the other stays in the cookies folder.
    QVERIFY(!m.exists(CookiesDir() + QStringLiteral("/44ZMO24A.txt")));
    QVERIFY(m.exists(CookiesDir() + QStringLiteral("/848MO24A.txt")));
    QVERIFY(!m.index(ContentDir()).contains("odd.example"));
}

void tst_UrlCache::nothingChangesWhileWineRuns() {
    Machine m;
    FakeWineServer server(m.temp.dir());
    QVERIFY(server.start());
    const QByteArray before = m.index(ContentDir());
    // While the server runs, CanChange reports false, yet Remove still stages the change.
    QVERIFY(!m.cache->CanChange());
    QVERIFY(m.cache->Remove("http://fixture.test/to-delete.txt"));
    QString error;
    // The Commit is refused with an error naming the prefix, and neither the index nor the cached
    // file is touched.
    QVERIFY(!m.cache->Commit(&error));
    QVERIFY2(error.contains(QLatin1String("Wine is running on ") + m.temp.dir()),
             qPrintable(error));
    QCOMPARE(m.index(ContentDir()), before);
    QVERIFY(m.exists(ContentDir() + QStringLiteral("/RKX4LJ9P/to-delete[0].txt")));
    server.stop();
    // The staged removal survives the failed Commit and is written once the server has stopped.
    QVERIFY(m.cache->CanChange());
    QVERIFY(m.cache->Commit(&error));
    QVERIFY(!m.exists(ContentDir() + QStringLiteral("/RKX4LJ9P/to-delete[0].txt")));
}

void tst_UrlCache::wineStartedDuringTheWriteChangesNothing() {
    Machine m;
    FakeWineServer server(m.temp.dir());
    const QByteArray before = m.index(ContentDir());
    // The server starts from inside the write of the new index, which is the narrowest window
    // before the file replaces the old one.
    m.cache->SetWriteFunction([&](int fd, const char* data, qint64 size) -> qint64 {
        if (!server.start()) return -1;
        return ::write(fd, data, size_t(size));
    });
    QVERIFY(m.cache->Remove("http://fixture.test/to-delete.txt"));
    QString error;
    QVERIFY(!m.cache->Commit(&error));
    // Commit notices the server after writing and drops the new index, so the old index, the
    // cached file and an index-only folder all remain.
    QVERIFY2(error.contains(QLatin1String("Wine started on ") + m.temp.dir()), qPrintable(error));
    QCOMPARE(m.index(ContentDir()), before);
    QVERIFY(m.exists(ContentDir() + QStringLiteral("/RKX4LJ9P/to-delete[0].txt")));
    QCOMPARE(QDir(m.temp.path(ContentDir())).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("index.dat")});
}

void tst_UrlCache::cachedFilesGoOnlyOnceTheIndexIsOnDisk() {
    Machine m;
    const QString cached = ContentDir() + QStringLiteral("/RKX4LJ9P/to-delete[0].txt");
    const QByteArray before = m.index(ContentDir());
    int writes = 0;
    m.cache->SetWriteFunction([&](int fd, const char* data, qint64 size) -> qint64 {
        ++writes;
        // While the new index is written, the old one and every cached file are still there.
        if (!m.exists(cached) || m.index(ContentDir()) != before) return -1;
        // A file of its own, made for this write: no other name reaches it.
        struct stat st;
        // The target must be a regular file with exactly one link, so the write can't reach any
        // other name.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return -1;
        return ::write(fd, data, size_t(size));
    });
    QVERIFY(m.cache->Remove("http://fixture.test/to-delete.txt"));
    QString error;
    QVERIFY2(m.cache->Commit(&error), qPrintable(error));
    QVERIFY(writes > 0);
    QVERIFY(!m.exists(cached));
    QVERIFY(!m.index(ContentDir()).contains("to-delete"));
}

void tst_UrlCache::failedWriteKeepsIndexAndFiles() {
    Machine m;
    const QByteArray before = m.index(ContentDir());
    m.cache->SetWriteFunction([](int, const char*, qint64) -> qint64 {
        // Every write fails with ENOSPC, as on a full disk.
        errno = ENOSPC;
        return -1;
    });
    QVERIFY(m.cache->Remove("http://fixture.test/to-delete.txt"));
    QVERIFY(m.cache->Remove("http://www.example.org/images/logo.gif"));
    QString error;
    QVERIFY(!m.cache->Commit(&error));
    // The error names the index that couldn't be written, and both staged removals leave their
    // files and the old index untouched.
    QVERIFY2(error.contains(m.temp.path(IndexOf(ContentDir()))), qPrintable(error));
    QCOMPARE(m.index(ContentDir()), before);
    QVERIFY(m.exists(ContentDir() + QStringLiteral("/RKX4LJ9P/to-delete[0].txt")));
    QVERIFY(m.exists(ContentDir() + QStringLiteral("/ZZPUSM0W/logo[0].gif")));
    // Only index.dat remains in the folder, so the failed temporary was removed.
    QCOMPARE(QDir(m.temp.path(ContentDir())).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("index.dat")});
}

void tst_UrlCache::plantedTemporaryNamesAreNeverWritten_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    // Two temporary names times seven kinds of planted object give fourteen rows.
    for (const char* name : {"index.dat.tmp", ".index.dat.Ab12Cd"}) {
        for (const char* kind : {"hard link", "fifo", "link to file", "link to root",
                                 "link to ancestor", "dangling link", "folder"})
            QTest::addRow("%s %s", name, kind) << QString::fromLatin1(name) << kind;
    }
}

void tst_UrlCache::plantedTemporaryNamesAreNeverWritten() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    Machine m;
    QTemporaryDir outside;
    const QString sentinel = outside.filePath(QStringLiteral("sentinel"));
    QFile f(sentinel);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    const QString planted = m.temp.path(ContentDir() + QLatin1Char('/') + name);
    const QByteArray at = QFile::encodeName(planted);
    if (kind == QLatin1String("hard link")) {
        // Any failure of link() skips the row, since a hard link can't cross file systems.
        if (::link(QFile::encodeName(sentinel).constData(), at.constData()) != 0)
            QSKIP("the test's folders lie on different file systems");
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(at.constData(), 0644), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(planted));
    } else {
        // "../.." is relative to the link's own folder, so it points at an ancestor of the content
        // folder.
        const QString target = kind == QLatin1String("link to file")   ? sentinel
                               : kind == QLatin1String("link to root") ? QStringLiteral("/")
                               : kind == QLatin1String("link to ancestor")
                                   ? QStringLiteral("../..")
                                   : outside.filePath(QStringLiteral("missing"));
        QVERIFY(QFile::link(target, planted));
    }
    struct stat was;
    // The planted object's inode and mode are recorded so the test can check later that it was
    // neither replaced nor removed.
    QCOMPARE(::lstat(at.constData(), &was), 0);

    QVERIFY(m.cache->Remove("http://fixture.test/to-delete.txt"));
    QString error;
    // The Commit must succeed anyway, writing its temporary somewhere other than the planted name.
    QVERIFY2(m.cache->Commit(&error), qPrintable(error));
    QVERIFY(!m.index(ContentDir()).contains("to-delete"));
    // What was planted is there as it was, and nothing reached through it changed.
    struct stat now;
    QCOMPARE(::lstat(at.constData(), &now), 0);
    QCOMPARE(now.st_ino, was.st_ino);
    QCOMPARE(now.st_mode, was.st_mode);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
    // The dangling link's target must not have been created by writing through the link.
    QVERIFY(!QFileInfo::exists(outside.filePath(QStringLiteral("missing"))));
    QVERIFY(m.exists(ContentDir() + QStringLiteral("/RKX4LJ9P/index[0].html")));
}

void tst_UrlCache::staleTemporariesAreRemoved() {
    Machine m;
    // Left by killed runs: the old fixed name and ours.
    m.temp.write(ContentDir() + QStringLiteral("/index.dat.tmp"), "half");
    m.temp.write(CookiesDir() + QStringLiteral("/.index.dat.Xy34Zw"), "half");
    // Not ours: another name, and a write still running (its file locked).
    m.temp.write(ContentDir() + QStringLiteral("/.index.dat.toolong1"), "other");
    m.temp.write(ContentDir() + QStringLiteral("/.index.dat.Live12"), "live");
    const int live = ::open(QFile::encodeName(m.temp.path(ContentDir() + "/.index.dat.Live12")),
                            O_RDONLY | O_CLOEXEC);
    QVERIFY(live >= 0);
    QCOMPARE(::flock(live, LOCK_EX), 0);

    // A run that changes nothing clears them too.
    QVERIFY(m.cache->Commit());
    ::close(live);
    QVERIFY(!m.exists(ContentDir() + QStringLiteral("/index.dat.tmp")));
    QVERIFY(!m.exists(CookiesDir() + QStringLiteral("/.index.dat.Xy34Zw")));
    QVERIFY(m.exists(ContentDir() + QStringLiteral("/.index.dat.toolong1")));
    QVERIFY(m.exists(ContentDir() + QStringLiteral("/.index.dat.Live12")));
    // Clearing temporaries leaves the index itself intact, with every content entry still
    // readable.
    QCOMPARE(m.cache->Entries(UrlCache::Content).size(), Entries(QStringLiteral("content")).size());
}

void tst_UrlCache::fileChangedOnDiskIsNotOverwritten() {
    Machine m;
    // The removal is staged against the index as it was read.
    QVERIFY(m.cache->Remove("http://fixture.test/to-delete.txt"));
    // Wine added an entry meanwhile.
    QByteArray changed = m.index(ContentDir());
    AddUrl(changed, "http://fixture.test/new");
    m.temp.write(IndexOf(ContentDir()), changed);
    QString error;
    // The file changed after the read, so Commit refuses to overwrite it and reports the path with
    // "changed on disk".
    QVERIFY(!m.cache->Commit(&error));
    QVERIFY2(error.contains(m.temp.path(IndexOf(ContentDir()))) &&
                 error.contains(QLatin1String("changed on disk")),
             qPrintable(error));
    QCOMPARE(m.index(ContentDir()), changed);
    QVERIFY(m.exists(ContentDir() + QStringLiteral("/RKX4LJ9P/to-delete[0].txt")));
    // The next use reads the file as it is now.
    QVERIFY(Urls(m.cache->Entries(UrlCache::Content)).contains("http://fixture.test/new"));
}

void tst_UrlCache::changedFileIsReadAgain() {
    Machine m;
    QCOMPARE(m.cache->Entries(UrlCache::History).size(), 1);
    QByteArray history = m.index(HistoryDir());
    AddUrl(history, "Visited: root@http://fixture.test/", 0x200000);
    m.temp.write(IndexOf(HistoryDir()), history);
    // The same reader picks up the added entry once the file has been rewritten.
    QCOMPARE(m.cache->Entries(UrlCache::History).size(), 2);
}

void tst_UrlCache::winInetEnumeration() {
    Machine m;
    WinInetCache api(*m.cache);
    // Wine's order: cookies, History, content.
    QList<Listed> listed;
    // The fixture listings are joined in the order that Wine's enumeration returns them.
    for (const char* c : {"cookies", "history", "content"}) listed += Entries(QLatin1String(c));
    QList<QByteArray> all;
    for (const Listed& e : listed) all.append(e.url);

    quint32 size = 0;
    // A null buffer returns no handle and sets size to the bytes the first entry needs.
    QCOMPARE(api.FindFirstUrlCacheEntry(nullptr, &size), HCACHEENUM(0));
    const quint32 needed = size;
    // The size covers the record plus its texts, so it exceeds the struct plus the URL's length.
    QVERIFY(needed > sizeof(INTERNET_CACHE_ENTRY_INFO) + all[0].size());
    QByteArray small(int(needed - 1), '\0');
    size = needed - 1;
    // A buffer one byte short fails, reports the full size again, and is left all zeros.
    QCOMPARE(api.FindFirstUrlCacheEntry(small.data(), &size), HCACHEENUM(0));
    QCOMPARE(size, needed);
    QCOMPARE(small, QByteArray(int(needed - 1), '\0'));

    QList<QByteArray> seen;
    int withHeaders = 0;
    QByteArray buffer(int(needed), '\0');
    // Each entry's record, its texts inside the same buffer.
    const auto check = [&] {
        const auto* info = reinterpret_cast<const INTERNET_CACHE_ENTRY_INFO*>(buffer.constData());
        QCOMPARE(info->dwStructSize, quint32(sizeof(INTERNET_CACHE_ENTRY_INFO)));
        // seen.size() indexes the listing, so check must run once per entry in order, before seen
        // grows.
        const Listed& e = listed.at(seen.size());
        QCOMPARE(info->dwSizeLow, quint32(e.size));
        QCOMPARE(info->CacheEntryType, e.type);
        const char* end = buffer.constData() + buffer.size();
        QVERIFY(info->lpszSourceUrlName > buffer.constData() && info->lpszSourceUrlName < end);
        if (info->lpHeaderInfo) {
            ++withHeaders;
            QVERIFY(info->lpHeaderInfo + info->dwHeaderInfoSize <= end);
            QVERIFY(QByteArray(info->lpHeaderInfo, 8) == "HTTP/1.1");
        }
        seen.append(QByteArray(info->lpszSourceUrlName));
    };
    const HCACHEENUM handle = api.FindFirstUrlCacheEntry(buffer.data(), &size);
    QVERIFY(handle != 0);
    check();
    for (;;) {
        size = 0;
        // Each step first asks for the size with a null buffer; a size left at 0 means there are
        // no more entries.
        QVERIFY(!api.FindNextUrlCacheEntry(handle, nullptr, &size));
        if (size == 0) break;
        buffer = QByteArray(int(size), '\0');
        QVERIFY(api.FindNextUrlCacheEntry(handle, buffer.data(), &size));
        check();
    }
    // Exactly three fixture entries carry headers, each starting with "HTTP/1.1" inside the
    // buffer.
    QCOMPARE(withHeaders, 3);
    QCOMPARE(seen, all);
    QVERIFY(api.FindCloseUrlCache(handle));
    // Closing twice fails the second time, and a closed handle yields no entries and leaves size
    // at 0.
    QVERIFY(!api.FindCloseUrlCache(handle));
    size = 0;
    QVERIFY(!api.FindNextUrlCacheEntry(handle, nullptr, &size));
    QCOMPARE(size, 0u);

    QVERIFY(api.DeleteUrlCacheEntry(QStringLiteral("http://fixture.test/nofile")));
    // Deleting through the front end stages the removal, so a second delete of the same URL fails.
    QVERIFY(!api.DeleteUrlCacheEntry(QStringLiteral("http://fixture.test/nofile")));
}

void tst_UrlCache::winInetEmptyCache() {
    TempPrefix temp;
    Prefix prefix(temp.dir());
    MachineEnvironment environment(temp.dir());
    UrlCache cache(prefix, environment);
    WinInetCache api(cache);
    quint32 size = 0;
    QCOMPARE(api.FindFirstUrlCacheEntry(nullptr, &size), HCACHEENUM(0));
    // With no cache at all, the size stays 0, which sets an empty cache apart from a buffer that
    // is too small.
    QCOMPARE(size, 0u);
}

void tst_UrlCache::msiecfexportListsTheRemainingEntries() {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("msiecfexport"));
    if (tool.isEmpty()) QSKIP("msiecfexport (Debian libmsiecf-utils) is not installed");
    Machine m;
    const QList<QByteArray> removed = {"http://fixture.test/to-delete.txt",
                                       "http://fixture.test/sticky.css",
                                       ListedUrls(QStringLiteral("content"))[2]};  // the long URL
    // The third removal is the long URL, longer than 400 bytes, which spans several blocks.
    QVERIFY(removed[2].size() > 400);
    for (const QByteArray& url : removed) QVERIFY(m.cache->Remove(url));
    QVERIFY(m.cache->Commit());

    // libmsiecf reads Internet Explorer's signature only.
    QByteArray file = m.index(ContentDir());
    // The signature is replaced only in a copy, so the index in the prefix keeps what Commit
    // wrote.
    file.replace(0, 28, QByteArray("Client UrlCache MMF Ver 5.2", 28));
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("index.dat"));
    QFile out(copy);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    QProcess export_;
    export_.start(tool, {copy});
    QVERIFY(export_.waitForFinished(30000));
    QCOMPARE(export_.exitCode(), 0);
    const QByteArray report = export_.readAllStandardOutput();

    QList<QByteArray> locations;
    for (const QByteArray& line : report.split('\n'))
        if (line.startsWith("Location"))
            locations.append(line.mid(line.indexOf(':') + 1).trimmed());
    QList<QByteArray> rest = ListedUrls(QStringLiteral("content"));
    for (const QByteArray& url : removed) rest.removeOne(url);
    // Both lists are sorted, so the comparison ignores the order of the report.
    std::sort(locations.begin(), locations.end());
    std::sort(rest.begin(), rest.end());
    QCOMPARE(locations, rest);
    // Nothing of the removed entries is left to recover.
    for (const QByteArray& url : removed) QVERIFY(!report.contains(url));
}

QTEST_APPLESS_MAIN(tst_UrlCache)
#include "tst_urlcache.moc"
