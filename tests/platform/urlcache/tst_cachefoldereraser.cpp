/*
 * Exercises CacheFolderEraser::RemoveUnlistedFiles and the erase.exe program built on it. Both
 * delete the files in a Wine prefix's cache and cookie folders that no index.dat entry names, and
 * they must leave alone any folder that holds more than a cache, lacks a valid index, is reached
 * through a link or mount, lies outside the prefix, or holds the system. Each test builds a
 * throwaway prefix with TempPrefix and Install and plants files beside the fixture's cache. It
 * then runs the eraser in process, or as a child process given WINEPREFIX, and compares the folder
 * listings, the files' bytes and the reported problems against what was planted. ErasedMachine
 * first runs a real UrlCache erase and commit, so the eraser works on the indexes such an erase
 * leaves behind.
 */
#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/urlcache/CacheFolderEraser.h"
#include "platform/urlcache/UrlCache.h"
#include "support/core/TempPrefix.h"
#include "support/core/TestPaths.h"
#include "support/core/UrlCacheFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace UrlCacheFixture;

namespace {

// Folder, relative to the prefix, that holds INetCache according to the Cache value written by
// ShellFoldersWith; the hostile-name test plants a sentinel under it.
const QString kWindows = QStringLiteral("drive_c/users/root/AppData/Local/Microsoft/Windows/");

// Builds a user.reg fragment for the Shell Folders key with Cache fixed and Cookies and History
// taken as given. Each backslash is doubled once for C++ and once for the .reg escape, so callers
// pass values already escaped, as "C:\\\\My Documents" for C:\My Documents.
QByteArray ShellFoldersWith(const QByteArray& cookies, const QByteArray& history) {
    return "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] "
           "1700000000\n"
           "\"Cache\"=\"C:"
           "\\\\users\\\\root\\\\AppData\\\\Local\\\\Microsoft\\\\Windows\\\\INetCache\"\n"
           "\"Cookies\"=\"" +
           cookies + "\"\n\"History\"=\"" + history + "\"\n";
}

// Everything below a folder, relative to it, links as links.
QStringList Contents(const QString& folder) {
    QStringList out;
    // Without FollowSymlinks the iterator never descends into a linked folder, and sorting makes
    // the listings comparable whatever order the file system returns.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}

// What a test planted, with the content it must still have afterwards.
void Plant(const QString& path, const QByteArray& content) {
    // Creates the parents first, so a planted path inside a new folder such as "My
    // Pictures/inside.txt" can be written.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as empty, so comparing with non-empty expected bytes also
    // fails when the file is gone.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString EraseBinary() {
    // The program sits in the folder that buildAppDir() returns.
    return buildAppDir() + QStringLiteral("/erase.exe");
}

// Runs erase.exe eraseit with WINEPREFIX set to prefix (unset when null); its exit code and
// what it wrote to stderr.
std::pair<int, QByteArray> RunErase(const QString& prefix) {
    QProcess erase;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removes the test runner's own WINEPREFIX first, so the child sees only what the test chose.
    // A null prefix leaves the variable unset, while an empty but non-null string sets it to
    // empty; programRefusesWhatIsNoMachine tests the two cases apart.
    env.remove(QStringLiteral("WINEPREFIX"));
    if (!prefix.isNull()) env.insert(QStringLiteral("WINEPREFIX"), prefix);
    erase.setProcessEnvironment(env);
    erase.start(EraseBinary(), {QStringLiteral("eraseit")});
    // A child that fails to start or takes longer than 30 seconds gives -1 and no stderr.
    if (!erase.waitForFinished(30000)) return {-1, {}};
    return {erase.exitCode(), erase.readAllStandardError()};
}

// A machine holding Wine's cache after an erase the user confirmed: the entry of leaked.bin
// removed while its file could not go (on the leak list now), logo.gif's entry removed while in
// use (pending delete), the cookie of shop.example.net removed, and files the index lost track
// of in a cache subfolder and among the cookies. The other cookies were kept.
struct ErasedMachine {
    // The member initialisers build the prefix with the default Shell Folders before the body
    // installs the fixture cache into it.
    ErasedMachine() : temp({}, ShellFolders()) {
        Install(temp);
        // The record at 0x5100 is logo.gif's: index.html at 0x5000 spans two 0x80 blocks, which
        // the overlap test in the IndexDat tests relies on. ORing 0x400000 into its word at +0x40
        // sets the bit that the lock test there expects on a record marked for deletion, so after
        // the commit logo[0].gif is among the unlisted files.
        QByteArray content = temp.read(IndexOf(ContentDir()));
        Put32(content, 0x5100 + 0x40, U32(content, 0x5100 + 0x40) | 0x400000);
        temp.write(IndexOf(ContentDir()), content);
        StampFiles(temp.path(ContentDir()));
        const Prefix prefix(temp.dir());
        const MachineEnvironment environment(temp.dir());
        UrlCache cache(prefix, environment);
        const QString stuck = temp.path(ContentDir() + QStringLiteral("/VSBHO24A/leaked[0].bin"));
        // Every path counts as removable except leaked[0].bin, so removing its entry cannot delete
        // the file and puts the entry on the leak list instead.
        cache.SetRemovableCheck([&](const QString& path) { return path != stuck; });
        QVERIFY(cache.Remove("http://fixture.test/leaked.bin"));
        QVERIFY(cache.Remove("Cookie:root@shop.example.net/cart/"));
        // Nothing reaches index.dat until Commit, so the eraser below sees the entries already
        // gone.
        QVERIFY(cache.Commit());
        // Written after the commit, so no index entry names these two files.
        temp.write(ContentDir() + QStringLiteral("/RKX4LJ9P/lost[0].html"), "lost");
        temp.write(CookiesDir() + QStringLiteral("/ABCD1234.txt"), "lost");
    }

    QString path(const QString& relative) const { return temp.path(relative); }

    TempPrefix temp;
    // Every cached file of an entry still in the cache.
    const QStringList kept{ContentDir() + QStringLiteral("/RKX4LJ9P/index[0].html"),
                           ContentDir() + QStringLiteral("/RKX4LJ9P/to-delete[0].txt"),
                           ContentDir() + QStringLiteral("/VSBHO24A/sticky[0].css"),
                           ContentDir() + QStringLiteral("/3737V5WH/page[0]"),
                           ContentDir() + QStringLiteral("/3737V5WH/aaaaaaaaaend[0].htm"),
                           CookiesDir() + QStringLiteral("/848MO24A.txt"),
                           CookiesDir() + QStringLiteral("/QQOMO24A.txt")};
    // Exactly the files the eraser must delete; removesOnlyFilesNoLiveEntryNames compares the
    // eraser's removed list with these paths and nothing more.
    const QStringList unlisted{ContentDir() + QStringLiteral("/VSBHO24A/leaked[0].bin"),
                               ContentDir() + QStringLiteral("/ZZPUSM0W/logo[0].gif"),
                               ContentDir() + QStringLiteral("/RKX4LJ9P/lost[0].html"),
                               CookiesDir() + QStringLiteral("/ABCD1234.txt")};
};

}  // namespace

class tst_CacheFolderEraser : public QObject {
    Q_OBJECT

private slots:
    void removesOnlyFilesNoLiveEntryNames();
    void keptCookiesSurvive();
    void folderHoldingMoreThanACacheIsLeftAlone_data();
    void folderHoldingMoreThanACacheIsLeftAlone();
    void folderWithoutAValidIndexIsLeftAlone_data();
    void folderWithoutAValidIndexIsLeftAlone();
    void hostileNamesActOnExactlyTheirEntry_data();
    void hostileNamesActOnExactlyTheirEntry();
    void mountInsideACacheFolderIsNotEntered();
    void folderReachedThroughALinkIsLeftAlone();
    void folderOutsideThePrefixIsLeftAlone();
    void foldersHoldingTheSystemAreRefused_data();
    void foldersHoldingTheSystemAreRefused();
    void staleTemporariesOfTheIndexGo();
    void programNeedsItsArgument();
    void programRefusesWhatIsNoMachine_data();
    void programRefusesWhatIsNoMachine();
    void programFinishesTheEraseOfWinePrefix();
};

// The indexes are read before the erase so the test can show the eraser never rewrites them.
void tst_CacheFolderEraser::removesOnlyFilesNoLiveEntryNames() {
    ErasedMachine m;
    const QByteArray contentIndex = m.temp.read(IndexOf(ContentDir()));
    const QByteArray cookiesIndex = m.temp.read(IndexOf(CookiesDir()));
    const CacheFolderEraser::Result r = CacheFolderEraser::RemoveUnlistedFiles(m.temp.dir());
    // Any reported problem fails the test and is printed, one per line.
    QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join('\n')));
    QStringList removed;
    for (const QString& file : m.unlisted) removed.append(m.path(file));
    QStringList got = r.removed;
    // Both lists are sorted because the order in which the eraser removes files is not fixed.
    got.sort();
    removed.sort();
    QCOMPARE(got, removed);
    for (const QString& file : m.unlisted)
        QVERIFY2(!QFileInfo::exists(m.path(file)), qPrintable(file));
    for (const QString& file : m.kept) QVERIFY2(QFileInfo::exists(m.path(file)), qPrintable(file));
    // The index files and the container's folders stay as they were.
    QCOMPARE(m.temp.read(IndexOf(ContentDir())), contentIndex);
    QCOMPARE(m.temp.read(IndexOf(CookiesDir())), cookiesIndex);
    // The cache subfolders stay even where their files were all deleted; entryList sorts by name,
    // so the expected list is alphabetical.
    QCOMPARE(QDir(m.path(ContentDir())).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             (QStringList{"3737V5WH", "RKX4LJ9P", "VSBHO24A", "ZZPUSM0W"}));
    // The History container is not touched by this scenario.
    QVERIFY(QFileInfo::exists(m.path(IndexOf(HistoryDir()))));
}

// Opens the cache again after the erase to check that the eraser left the cookie index and its
// kept entries readable and in order.
void tst_CacheFolderEraser::keptCookiesSurvive() {
    ErasedMachine m;
    CacheFolderEraser::RemoveUnlistedFiles(m.temp.dir());
    const Prefix prefix(m.temp.dir());
    const MachineEnvironment environment(m.temp.dir());
    UrlCache cache(prefix, environment);
    QList<QByteArray> cookies;
    for (const UrlCacheRecord& r : cache.Entries(UrlCache::Cookies)) cookies.append(r.url);
    QCOMPARE(cookies, (QList<QByteArray>{"Cookie:root@www.example.com/",
                                         "Cookie:root@tracker.example.net/"}));
    // The kept cookie file must still match the fixture byte for byte.
    QCOMPARE(Read(m.path(CookiesDir() + QStringLiteral("/848MO24A.txt"))),
             Read(testDataDir() +
                  QStringLiteral("/platform/fixtures/ie-cache-wine8/INetCookies/848MO24A.txt")));
    // Only the unlisted cookie file went.
    QCOMPARE(Contents(m.path(CookiesDir())),
             (QStringList{"848MO24A.txt", "QQOMO24A.txt", "index.dat"}));
}

void tst_CacheFolderEraser::folderHoldingMoreThanACacheIsLeftAlone_data() {
    // Each row adds an item to the cookie folder that no cache would hold, and every kind must
    // make the eraser keep the whole folder.
    QTest::addColumn<QString>("extra");  // planted in the Cookies folder, "/" ending a folder
    QTest::newRow("a document") << "thesis.doc";
    QTest::newRow("a text of the user's") << "notes.txt";
    QTest::newRow("a folder") << "My Pictures/";
    // A folder named like a cache subfolder still counts as something more than a cache.
    QTest::newRow("a folder named like a cache folder") << "ABCD1234/";
}

void tst_CacheFolderEraser::folderHoldingMoreThanACacheIsLeftAlone() {
    QFETCH(QString, extra);
    // Cookies = C:\My Documents, where Wine then keeps its cookie container too.
    TempPrefix p({}, ShellFoldersWith("C:\\\\My Documents", "C:\\\\My Documents\\\\History"));
    Install(p);
    const QString docs = p.path(QStringLiteral("drive_c/My Documents"));
    QVERIFY(QDir().mkpath(docs));
    QVERIFY(QFile::copy(p.path(IndexOf(CookiesDir())), docs + QStringLiteral("/index.dat")));
    // Both files are named as cache files could be, so only the folder-level refusal keeps them.
    Plant(docs + QStringLiteral("/report[1].doc"), "draft");
    Plant(docs + QStringLiteral("/QWERTY12.txt"), "mine");
    if (extra.endsWith('/'))
        Plant(docs + QLatin1Char('/') + extra + QStringLiteral("inside.txt"), "inside");
    else
        Plant(docs + QLatin1Char('/') + extra, "mine");
    const QStringList before = Contents(docs);
    const CacheFolderEraser::Result r = CacheFolderEraser::RemoveUnlistedFiles(p.dir());
    QCOMPARE(Contents(docs), before);
    QCOMPARE(Read(docs + QStringLiteral("/report[1].doc")), QByteArray("draft"));
    QVERIFY(r.removed.filter(QStringLiteral("My Documents")).isEmpty());
    // Exactly one problem is reported, for the documents folder; the History path under it is not
    // created.
    QCOMPARE(r.problems.size(), 1);
    QVERIFY2(r.problems[0].startsWith(docs + QStringLiteral(" was left alone: it holds more than "
                                                            "a cache")),
             qPrintable(r.problems[0]));
}

void tst_CacheFolderEraser::folderWithoutAValidIndexIsLeftAlone_data() {
    // The "damaged" row keeps the signature and breaks the block count instead.
    QTest::addColumn<QByteArray>("index");  // the index's new start, "damaged", or empty for none
    QTest::addColumn<bool>("reported");
    // A folder without an index is simply no container, so nothing is reported, while the other
    // two rows are.
    QTest::newRow("no index") << QByteArray() << false;
    // The signature field is 28 bytes: the 27 characters and a terminating NUL.
    QTest::newRow("unknown version") << QByteArray("Client UrlCache MMF Ver 4.7\0", 28) << true;
    QTest::newRow("damaged") << QByteArray("damaged") << true;
}

void tst_CacheFolderEraser::folderWithoutAValidIndexIsLeftAlone() {
    QFETCH(QByteArray, index);
    QFETCH(bool, reported);
    TempPrefix p({}, ShellFolders());
    Install(p);
    const QString cookies = p.path(CookiesDir());
    if (index == "damaged") {
        QByteArray file = p.read(IndexOf(CookiesDir()));
        // The count at 0x28 no longer equals the number of set bitmap bits, the same mismatch that
        // makes WineAccepts in the IndexDat tests reject a file.
        Put32(file, 0x28, U32(file, 0x28) - 1);  // Wine would wipe this container
        p.write(IndexOf(CookiesDir()), file);
    } else if (index.isEmpty()) {
        QVERIFY(QFile::remove(p.path(IndexOf(CookiesDir()))));
    } else {
        QByteArray file = p.read(IndexOf(CookiesDir()));
        // Overwrites the start of the index, the signature, with the row's bytes.
        file.replace(0, index.size(), index);
        p.write(IndexOf(CookiesDir()), file);
    }
    // An unlisted file that an accepted container would lose; the unchanged listing proves the
    // folder was skipped.
    Plant(cookies + QStringLiteral("/ABCD1234.txt"), "unlisted");
    const QStringList before = Contents(cookies);
    const CacheFolderEraser::Result r = CacheFolderEraser::RemoveUnlistedFiles(p.dir());
    QCOMPARE(Contents(cookies), before);
    QCOMPARE(r.problems.size(), reported ? 1 : 0);
    if (reported)
        QVERIFY2(r.problems[0].contains(QLatin1String("left alone")), qPrintable(r.problems[0]));
}

void tst_CacheFolderEraser::hostileNamesActOnExactlyTheirEntry_data() {
    // Each name is taken byte for byte as one file name, so separators, dots and bytes that are
    // not UTF-8 must never widen what the eraser deletes.
    QTest::addColumn<QByteArray>("name");  // planted in a content cache folder
    QTest::addColumn<QByteArray>("link");  // the link's target; empty for a regular file
    QTest::addColumn<bool>("removed");
    // On Unix the backslashes are ordinary characters, so this is a single file inside RKX4LJ9P.
    QTest::newRow("backslashes") << QByteArray("..\\..\\..\\sentinel[0].txt") << QByteArray()
                                 << true;
    QTest::newRow("dots") << QByteArray("..[0].txt") << QByteArray() << true;
    QTest::newRow("newline") << QByteArray("new\nline[0].txt") << QByteArray() << true;
    QTest::newRow("invalid UTF-8") << QByteArray("\xff\xfe[0].bin") << QByteArray() << true;
    // 249 'a' bytes plus the six of "[0].tx" make 255, the longest name most Linux file systems
    // allow.
    QTest::newRow("255 bytes") << QByteArray(249, 'a') + "[0].tx" << QByteArray() << true;
    // Links are never removed or reported, whatever they point to, even when named like cache
    // files.
    QTest::newRow("link to /") << QByteArray("root[0].txt") << QByteArray("/") << false;
    QTest::newRow("link to an ancestor")
        << QByteArray("up[0].txt") << QByteArray("../../..") << false;
    QTest::newRow("link to a sentinel")
        << QByteArray("sentinel[0].txt") << QByteArray("SENTINEL") << false;
    QTest::newRow("dangling link")
        << QByteArray("gone[0].txt") << QByteArray("/nonexistent/x") << false;
}

void tst_CacheFolderEraser::hostileNamesActOnExactlyTheirEntry() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, link);
    QFETCH(bool, removed);
    TempPrefix p({}, ShellFolders());
    Install(p);
    // The sentinel outside the prefix must keep its content, whatever the planted name or link
    // points at.
    QTemporaryDir outside;
    const QString sentinel = outside.filePath(QStringLiteral("sentinel[0].txt"));
    Plant(sentinel, "outside");
    // Where the backslashes would lead if they were taken for folders.
    const QString inside = p.path(kWindows + QStringLiteral("INetCache/sentinel[0].txt"));
    Plant(inside, "inside");
    // The path is kept as raw bytes, so names that are not UTF-8 reach the file system unchanged.
    const QByteArray folder = QFile::encodeName(p.path(ContentDir() + QStringLiteral("/RKX4LJ9P")));
    const QByteArray planted = folder + '/' + name;
    if (link.isEmpty()) {
        QFile f(QFile::decodeName(planted));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("planted");
    } else {
        const QByteArray target = link == "SENTINEL" ? QFile::encodeName(sentinel) : link;
        // symlink does not check its target, so the dangling link is created as well.
        QCOMPARE(::symlink(target.constData(), planted.constData()), 0);
    }
    // Snapshot of the whole content folder before the erase, to compare with afterwards.
    const QStringList kept = Contents(p.path(ContentDir()));
    const CacheFolderEraser::Result r = CacheFolderEraser::RemoveUnlistedFiles(p.dir());
    QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join('\n')));
    struct stat st;
    // lstat looks at the entry itself rather than its target, so a link counts as present even
    // when it dangles.
    QCOMPARE(::lstat(planted.constData(), &st) == 0, !removed);
    QCOMPARE(r.removed.size(), removed ? 1 : 0);
    QCOMPARE(Read(sentinel), QByteArray("outside"));
    QCOMPARE(Read(inside), QByteArray("inside"));
    // Everything else in the cache is where it was.
    QStringList now = Contents(p.path(ContentDir()));
    if (removed) {
        QStringList expected = kept;
        // On removal the expected listing is the snapshot less exactly the planted entry.
        expected.removeOne(QStringLiteral("RKX4LJ9P/") + QFile::decodeName(name));
        QCOMPARE(now, expected);
    } else {
        QCOMPARE(now, kept);
    }
}

void tst_CacheFolderEraser::mountInsideACacheFolderIsNotEntered() {
    ErasedMachine m;
    QTemporaryDir outside;
    Plant(outside.filePath(QStringLiteral("precious[0].txt")), "precious");
    // ZZPUSM0W held logo[0].gif, an unlisted file, so the eraser would delete in it if it entered
    // the mount.
    const QString mountPoint = m.path(ContentDir() + QStringLiteral("/ZZPUSM0W"));
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("--bind"), outside.path(), mountPoint}) != 0)
        QSKIP("mounting needs root and a mount namespace that allows it");
    // The guard is declared after outside and m, so its lazy unmount runs before their destructors
    // delete the folders, even when a check fails.
    auto unmount = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint});
    });
    const CacheFolderEraser::Result r = CacheFolderEraser::RemoveUnlistedFiles(m.temp.dir());
    QCOMPARE(Read(outside.filePath(QStringLiteral("precious[0].txt"))), QByteArray("precious"));
    // The only problem is the mount point; the rest of the machine is still processed.
    QCOMPARE(r.problems,
             QStringList{mountPoint + QStringLiteral(" was left alone: another file system is "
                                                     "mounted there")});
    // The other folders are finished all the same.
    QVERIFY(!QFileInfo::exists(m.path(ContentDir() + QStringLiteral("/RKX4LJ9P/lost[0].html"))));
}

void tst_CacheFolderEraser::folderReachedThroughALinkIsLeftAlone() {
    ErasedMachine m;
    QTemporaryDir outside;
    // Moves the real cookie folder outside and leaves a link at its old place inside the prefix.
    QVERIFY(QDir().rename(m.path(CookiesDir()), outside.filePath(QStringLiteral("cookies"))));
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("cookies")), m.path(CookiesDir())));
    const QStringList before = Contents(outside.filePath(QStringLiteral("cookies")));
    const CacheFolderEraser::Result r = CacheFolderEraser::RemoveUnlistedFiles(m.temp.dir());
    QCOMPARE(r.problems.size(), 1);
    QVERIFY2(r.problems[0].contains(QLatin1String("through a link")), qPrintable(r.problems[0]));
    // The moved folder is untouched, though it holds ABCD1234.txt, which the eraser would delete
    // in place.
    QCOMPARE(Contents(outside.filePath(QStringLiteral("cookies"))), before);
    QVERIFY(!QFileInfo::exists(m.path(ContentDir() + QStringLiteral("/RKX4LJ9P/lost[0].html"))));
}

void tst_CacheFolderEraser::folderOutsideThePrefixIsLeftAlone() {
    QTemporaryDir outside;
    TempPrefix source({}, ShellFolders());
    Install(source);
    // A genuine cookie index beside an unlisted file, outside the prefix.
    QVERIFY(QFile::copy(source.path(IndexOf(CookiesDir())),
                        outside.filePath(QStringLiteral("index.dat"))));
    Plant(outside.filePath(QStringLiteral("ABCD1234.txt")), "outside");
    // Turns a path such as /tmp/abc into the .reg text "Z:\\\\tmp\\\\abc", which reads as
    // Z:\tmp\abc.
    const QByteArray dos = "Z:" + outside.path().toUtf8().replace("/", "\\\\");
    TempPrefix p({}, ShellFoldersWith(dos, dos));
    // Z: mapped to / makes that Windows path resolve to the real folder outside the prefix.
    p.link(QStringLiteral("dosdevices/z:"), QStringLiteral("/"));
    const CacheFolderEraser::Result r = CacheFolderEraser::RemoveUnlistedFiles(p.dir());
    QCOMPARE(r.problems.size(), 1);
    QVERIFY2(r.problems[0].contains(QLatin1String("not inside the machine's folder")),
             qPrintable(r.problems[0]));
    QCOMPARE(Read(outside.filePath(QStringLiteral("ABCD1234.txt"))), QByteArray("outside"));
}

void tst_CacheFolderEraser::foldersHoldingTheSystemAreRefused_data() {
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QString>("keep");  // a file that must stay, relative to the prefix
    // The third row spells the drive root with "." and a lower-case drive letter, so the refusal
    // must work on the resolved folder rather than on the spelling.
    QTest::newRow("drive root") << QByteArray("C:\\\\") << "drive_c/ABCD1234.txt";
    QTest::newRow("Windows folder")
        << QByteArray("C:\\\\WINDOWS") << "drive_c/windows/ABCD1234.txt";
    QTest::newRow("holds the Windows folder")
        << QByteArray("c:\\\\.\\\\") << "drive_c/ABCD1234.txt";
}

void tst_CacheFolderEraser::foldersHoldingTheSystemAreRefused() {
    QFETCH(QByteArray, folder);
    QFETCH(QString, keep);
    TempPrefix p({}, ShellFoldersWith(folder, folder));
    // Written before Install so the file already exists when the fixture is laid down around it.
    p.write(keep, "rem");
    Install(p);
    // The cookie index is copied into the folder that holds the file to keep, so that folder looks
    // like a container.
    QVERIFY(
        QFile::copy(p.path(IndexOf(CookiesDir())), QFileInfo(p.path(keep)).path() + "/index.dat"));
    const CacheFolderEraser::Result r = CacheFolderEraser::RemoveUnlistedFiles(p.dir());
    // Cookies and History name the same folder; exactly one "holds more than a cache" problem must
    // be reported for it.
    QVERIFY2(r.problems.filter(QLatin1String("holds more than a cache")).size() == 1,
             qPrintable(r.problems.join('\n')));
    QCOMPARE(p.read(keep), QByteArray("rem"));
}

void tst_CacheFolderEraser::staleTemporariesOfTheIndexGo() {
    ErasedMachine m;
    // Two stale temporaries named after the index, which the eraser deletes without reporting a
    // problem.
    m.temp.write(CookiesDir() + QStringLiteral("/index.dat.tmp"), "half");
    m.temp.write(ContentDir() + QStringLiteral("/.index.dat.Ab12Cd"), "half");
    const CacheFolderEraser::Result r = CacheFolderEraser::RemoveUnlistedFiles(m.temp.dir());
    QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join('\n')));
    QVERIFY(!QFileInfo::exists(m.path(CookiesDir() + QStringLiteral("/index.dat.tmp"))));
    QVERIFY(!QFileInfo::exists(m.path(ContentDir() + QStringLiteral("/.index.dat.Ab12Cd"))));
}

void tst_CacheFolderEraser::programNeedsItsArgument() {
    ErasedMachine m;
    // No arguments, the wrong word, and an extra argument must each fail the same way.
    for (const QStringList& args : {QStringList(), QStringList{QStringLiteral("erase")},
                                    QStringList{QStringLiteral("eraseit"), QStringLiteral("x")}}) {
        QProcess erase;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WINEPREFIX"), m.temp.dir());
        erase.setProcessEnvironment(env);
        erase.start(EraseBinary(), args);
        QVERIFY(erase.waitForFinished(30000));
        // Exit code 2 with the usage line marks a bad command line.
        QCOMPARE(erase.exitCode(), 2);
        QVERIFY(erase.readAllStandardError().startsWith("usage: erase.exe eraseit\n"));
    }
    // Nothing was erased by any of the three runs.
    for (const QString& file : m.unlisted) QVERIFY(QFileInfo::exists(m.path(file)));
}

void tst_CacheFolderEraser::programRefusesWhatIsNoMachine_data() {
    QTest::addColumn<QString>("what");
    // Every row must make the program exit 1 without touching the directory.
    QTest::newRow("unset") << "unset";
    QTest::newRow("empty") << "empty";
    QTest::newRow("a file") << "file";
    QTest::newRow("a folder of files") << "folder";
    QTest::newRow("hives that are no hives") << "junk hives";
    QTest::newRow("no drive") << "no drive";
}

void tst_CacheFolderEraser::programRefusesWhatIsNoMachine() {
    QFETCH(QString, what);
    // A folder laid out like a cache, to see that nothing in it is touched.
    QTemporaryDir dir;
    TempPrefix cache({}, ShellFolders());
    Install(cache);
    QVERIFY(QFile::copy(cache.path(IndexOf(CookiesDir())), dir.filePath("index.dat")));
    Plant(dir.filePath(QStringLiteral("ABCD1234.txt")), "unlisted");
    QString prefix = dir.path();
    if (what == QLatin1String("unset")) prefix = QString();
    if (what == QLatin1String("empty")) prefix = QLatin1String("");
    // A file, not a folder, given as the prefix.
    if (what == QLatin1String("file")) prefix = dir.filePath(QStringLiteral("ABCD1234.txt"));
    if (what == QLatin1String("junk hives")) {
        // Registry files that are not hives, beside a drive_c folder.
        Plant(dir.filePath(QStringLiteral("system.reg")), "not a hive");
        Plant(dir.filePath(QStringLiteral("user.reg")), "not a hive");
        QDir().mkpath(dir.filePath(QStringLiteral("drive_c")));
    }
    if (what == QLatin1String("no drive")) {
        // Well-formed registry files with Shell Folders, but no drive_c folder.
        Plant(dir.filePath(QStringLiteral("system.reg")), TempPrefix::systemHeader());
        Plant(dir.filePath(QStringLiteral("user.reg")), TempPrefix::userHeader() + ShellFolders());
    }
    const QStringList before = Contents(dir.path());
    const auto [code, err] = RunErase(prefix);
    QCOMPARE(code, 1);
    QVERIFY2(err.startsWith("erase.exe: WINEPREFIX names no Wine machine"), err.constData());
    // The refusal is a single line on stderr.
    QCOMPARE(err.count('\n'), 1);
    QCOMPARE(Contents(dir.path()), before);
    QCOMPARE(Read(dir.filePath(QStringLiteral("ABCD1234.txt"))), QByteArray("unlisted"));
}

// The command-line path must give the same outcome as the in-process erase in
// removesOnlyFilesNoLiveEntryNames.
void tst_CacheFolderEraser::programFinishesTheEraseOfWinePrefix() {
    ErasedMachine m;
    const auto [code, err] = RunErase(m.temp.dir());
    QVERIFY2(code == 0, err.constData());
    for (const QString& file : m.unlisted)
        QVERIFY2(!QFileInfo::exists(m.path(file)), qPrintable(file));
    for (const QString& file : m.kept) QVERIFY2(QFileInfo::exists(m.path(file)), qPrintable(file));
    QVERIFY(QFileInfo::exists(m.path(IndexOf(ContentDir()))));
    // The content index and the machine's own files remain after the run.
    QVERIFY(QFileInfo::exists(m.path(QStringLiteral("drive_c/windows/system.ini"))));
}

// The tests need no QApplication object.
QTEST_APPLESS_MAIN(tst_CacheFolderEraser)
#include "tst_cachefoldereraser.moc"
