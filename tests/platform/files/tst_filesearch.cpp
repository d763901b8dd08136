/*
 * Tests FileSearch, a walk from a host folder that matches entry names against a WildcardList and
 * reports each match with its folder relative to the root, its host folder, its name bytes and its
 * device and inode. The checks show that every listed entry is counted, including . and .., that
 * links are matched but never entered, and that folders starting with a full stop, unreadable
 * folders and given pseudo mount points are skipped. They also show that results keep listing
 * order depth first for any thread count. A search is started, drained with take while it runs and
 * after wait, and can be stopped or destroyed early. Search, Matches and Matching turn results and
 * FileTree listing orders into comparable lists.
 */
#include "platform/files/DirectoryListing.h"
#include "platform/files/FileSearch.h"
#include "platform/files/MatchSpec.h"
#include "platform/files/PseudoFileSystems.h"
#include "support/core/Chrooted.h"
#include "support/core/FileTree.h"
#include "support/core/WithoutFileRights.h"

#include <QFile>
#include <QtTest>

#include <algorithm>
#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Junk = QStringLiteral(
    "*.tmp;mscreate.dir;*.$$$;*.gid;*.shd;*.---;;*.001;*.002;*.~mp;~MSSETUP.T;~$*.DOC;*.wbk;*.~;"
    "~.*;~*.*;*.old;*.bkp;*.diz;*.syd;*.$*;*.fts;*.dmp;*.chk;*.bad;winzip.log;rbbad.cab;ff*.tmp;"
    "fff*.tmp?");

// Converts a path to the host's file name bytes.
std::string Host(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

struct Result {
    QStringList found;  // folder/name, relative to the root
    // Every entry listed in every folder searched, including . and .., as the counts below show.
    quint64 scanned = 0;
    int finishedCalls = 0;
};

// Runs a search to its end, taking the matches as they settle while it runs.
Result Search(const QString& root, const QString& spec, FileSearch::Options options = {}) {
    const WildcardList patterns(spec);
    Result result;
    // Kept atomic so the count stays exact on whichever thread the callback passed to start runs.
    std::atomic<int> finished{0};
    FileSearch search(Host(root), patterns, options);
    const auto take = [&] {
        // A match in the root has an empty folder, so no slash is put in front of its name.
        search.take([&](const FileSearch::Match& match) {
            QString path = QString::fromUtf8(match.folder.data(), qsizetype(match.folder.size()));
            if (!path.isEmpty()) path += QLatin1Char('/');
            result.found.append(path +
                                QString::fromUtf8(match.name.data(), qsizetype(match.name.size())));
        });
    };
    search.start([&] { ++finished; });
    while (!search.finished()) take();
    search.wait();
    take();
    result.scanned = search.scanned();
    // The tests expect exactly one call, even when the root does not exist.
    result.finishedCalls = finished;
    return result;
}

// Every match of a finished search as "folder|host folder|name", sorted.
QByteArray Matches(const std::string& root, const QString& spec) {
    const WildcardList patterns(spec);
    // Here nothing is taken until the search has ended, so every match comes in one take.
    FileSearch search(root, patterns, {});
    search.start();
    search.wait();
    QByteArrayList lines;
    search.take([&](const FileSearch::Match& match) {
        lines << QByteArray(match.folder.data(), qsizetype(match.folder.size())) + '|' +
                     QByteArray(match.hostFolder.data(), qsizetype(match.hostFolder.size())) + '|' +
                     QByteArray(match.name.data(), qsizetype(match.name.size()));
    });
    // Sorted so the text compares by plain bytes.
    std::sort(lines.begin(), lines.end());
    return lines.join('\n');
}

// The files of a listing order that match, with the folders dropped.
QStringList Matching(const QStringList& order, const QString& spec) {
    QStringList out;
    const WildcardList patterns(spec);
    for (const QString& path : order)
        if (!path.endsWith(QLatin1Char('/')) &&
            patterns.matches(path.section(QLatin1Char('/'), -1)))
            out.append(path);
    return out;
}

}  // namespace

class tst_FileSearch : public QObject {
    Q_OBJECT

private slots:
    void countsEveryEntryOfEveryFolderSearched() {
        FileTree tree({"a.tmp", "keep.txt", "sub/b.old", "sub/c.txt", "empty/"});
        const Result result = Search(tree.root(), Junk);
        // Root: . .. a.tmp keep.txt sub empty; sub: . .. b.old c.txt; empty: . ..
        QCOMPARE(result.scanned, quint64(6 + 4 + 2));
        // a.tmp and sub/b.old match; keep.txt, c.txt and the folders do not.
        QCOMPARE(result.found.size(), 2);
        QCOMPARE(result.finishedCalls, 1);
    }

    void withoutSubfoldersOnlyTheRootIsSearched() {
        FileTree tree({"a.tmp", "sub/b.tmp", "sub/deeper/c.tmp"});
        FileSearch::Options options;
        options.recurse = false;
        const Result result = Search(tree.root(), Junk, options);
        QCOMPARE(result.found, QStringList{QStringLiteral("a.tmp")});
        QCOMPARE(result.scanned, quint64(4));  // . .. a.tmp sub
    }

    void foldersWithALeadingFullStopAreNeverEntered() {
        // Root lists . .. .cache .hidden.tmp x (5), and x lists . .. .git c.tmp (4). The file
        // .hidden.tmp is still matched.
        FileTree tree({".cache/a.tmp", ".hidden.tmp", "x/.git/b.tmp", "x/c.tmp"});
        const Result result = Search(tree.root(), Junk);
        QStringList sorted = result.found;
        sorted.sort();
        QCOMPARE(sorted, (QStringList{QStringLiteral(".hidden.tmp"), QStringLiteral("x/c.tmp")}));
        // The hidden folders are counted, their contents are not.
        QCOMPARE(result.scanned, quint64(5 + 4));
    }

    void linksAreEntriesOfTheirOwnAndNeverFollowed() {
        // A dangling link (gone.chk) and a link to a folder (loop.old) are still matched by name,
        // but to-s, up and loop.old are never entered.
        FileTree tree({"w/s/a.tmp", "w/s/up -> ../..", "w/s/loop.old -> ..", "w/to-s -> s",
                       "w/t.tmp -> s/a.tmp", "w/gone.chk -> nowhere"});
        const Result result = Search(tree.root(), Junk);
        QStringList sorted = result.found;
        sorted.sort();
        QCOMPARE(sorted, (QStringList{QStringLiteral("w/gone.chk"), QStringLiteral("w/s/a.tmp"),
                                      QStringLiteral("w/s/loop.old"), QStringLiteral("w/t.tmp")}));
        // root: . .. w; w: . .. s to-s t.tmp gone.chk; s: . .. a.tmp up loop.old
        QCOMPARE(result.scanned, quint64(3 + 6 + 5));
    }

    void unreadableFoldersAreSkipped() {
        FileTree tree({"open/a.tmp", "shut/b.tmp", "shut/deeper/c.tmp"});
        QVERIFY(
            QFile::setPermissions(tree.path(QStringLiteral("shut")), QFileDevice::Permissions()));
        Result result;
        {
            WithoutFileRights user;
            result = Search(tree.root(), Junk);
        }
        // Restores the owner's rights so the tree's folder can be listed and emptied again.
        QFile::setPermissions(tree.path(QStringLiteral("shut")), QFileDevice::ReadOwner |
                                                                     QFileDevice::WriteOwner |
                                                                     QFileDevice::ExeOwner);
        QCOMPARE(result.found, QStringList{QStringLiteral("open/a.tmp")});
        // shut is counted as an entry of the root, but none of its own entries are.
        QCOMPARE(result.scanned, quint64(4 + 3));  // root: . .. open shut; open: . .. a.tmp
    }

    void missingRootFindsNothing() {
        const Result result = Search(QStringLiteral("/nonexistent-veltrane-drive"), Junk);
        QVERIFY(result.found.isEmpty());
        QCOMPARE(result.scanned, quint64(0));
        QCOMPARE(result.finishedCalls, 1);
        // An empty root also scans nothing.
        const Result none = Search(QString(), Junk);
        QCOMPARE(none.scanned, quint64(0));
    }

    void pseudoFileSystemsAreNeverEntered() {
        FileTree tree({"proc/1/status.tmp", "sys/fs/cgroup/x.tmp", "sys/y.tmp", "home/z.tmp"});
        // The mount points are built from the canonical root, so they name the tree's folders as
        // host paths.
        const QString root = QFileInfo(tree.root()).canonicalFilePath();
        const PseudoFileSystems pseudo(
            {Host(root + QStringLiteral("/proc")), Host(root + QStringLiteral("/sys/fs/cgroup"))});
        FileSearch::Options options;
        options.pseudo = &pseudo;
        Result result = Search(tree.root(), Junk, options);
        result.found.sort();
        // sys/y.tmp is found because only /sys/fs/cgroup below sys is a pseudo mount point.
        QCOMPARE(result.found,
                 (QStringList{QStringLiteral("home/z.tmp"), QStringLiteral("sys/y.tmp")}));
        // A search that starts on one finds nothing at all.
        const Result inside = Search(root + QStringLiteral("/proc/1"), Junk, options);
        QCOMPARE(inside.scanned, quint64(0));
    }

    void pseudoMountTableIsRead() {
        // The mount point is the fifth field and the file system type follows " - ". Expected are
        // proc, devpts, cgroup2 and debugfs, while ext4 at / and tmpfs at /sys/fs/cgroup are left
        // out, and \040 decodes to a space.
        const std::string table =
            "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
            "26 23 0:24 / /dev/pts rw,relatime shared:3 - devpts devpts rw,mode=600\n"
            "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
            "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
            "41 31 0:38 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"
            "50 27 0:40 / /mnt/my\\040disk rw - debugfs none rw\n";
        const std::vector<std::string> points = PseudoFileSystems::parseMountInfo(table);
        QCOMPARE(points, (std::vector<std::string>{"/proc", "/dev/pts", "/sys/fs/cgroup/unified",
                                                   "/mnt/my disk"}));
        const PseudoFileSystems pseudo(points);
        // isMountPoint is exact, leadsTo holds for ancestors of a point including /, and covers
        // holds at or below a point by whole path components, so /processes is not under /proc.
        QVERIFY(pseudo.isMountPoint("/proc"));
        QVERIFY(!pseudo.isMountPoint("/proc/1"));
        QVERIFY(pseudo.leadsTo("/"));
        QVERIFY(pseudo.leadsTo("/sys/fs"));
        QVERIFY(!pseudo.leadsTo("/usr"));
        QVERIFY(pseudo.covers("/proc/1/fd"));
        QVERIFY(!pseudo.covers("/processes"));
        QVERIFY(!pseudo.covers("/"));
    }

    void resultOrderIsTheListingOrderDepthFirst_data() {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("two threads") << 2;
        QTest::newRow("eight threads") << 8;
    }

    void resultOrderIsTheListingOrderDepthFirst() {
        QFETCH(int, threads);
        // Enough folders, wide and deep, that the threads overtake each other.
        QStringList lines;
        for (int a = 0; a < 12; ++a)
            for (int b = 0; b < 12; ++b) {
                const QString folder = QStringLiteral("d%1/e%2/").arg(a).arg(b);
                // Each of the 144 iterations adds one .tmp, one .old and one .chk match and one
                // .txt that does not match, giving 432 expected.
                lines << folder + QStringLiteral("f%1.tmp").arg(a * 12 + b)
                      << folder + QStringLiteral("keep%1.txt").arg(b)
                      << folder + QStringLiteral("g/h%1.old").arg(b)
                      << QStringLiteral("d%1/top%2.chk").arg(a).arg(b);
            }
        FileTree tree(lines);
        // The expected order comes from the tree's listing order, so any thread count must give
        // matches in that same depth-first order.
        const QStringList expected = Matching(FileTree::ListingOrder(tree.root()), Junk);
        QCOMPARE(expected.size(), 12 * 12 * 3);
        FileSearch::Options options;
        options.threads = threads;
        const Result result = Search(tree.root(), Junk, options);
        QCOMPARE(result.found, expected);
    }

    // A match names the entry the walk listed: its folder as reached, its name byte for byte
    // (also where no text could hold it) and the entry's own identity, a link's and not its
    // target's.
    void matchesNameTheirHostEntry() {
        // a\b.tmp is one name holding a backslash, and b.tmp is a folder that does not appear
        // among the matches. to-root.tmp links to the host root.
        FileTree tree({"a\\b.tmp", "a/b.tmp/keep.txt", "sub/to-root.tmp -> /", "sub/x.old 3"});
        const QByteArray sub = QFile::encodeName(tree.path(QStringLiteral("sub")));
        // Created with open on raw bytes, so names that are not valid UTF-8 or that hold a newline
        // reach the disk byte for byte.
        for (const QByteArray& name : {QByteArray("\xff\xfe.tmp"), QByteArray("new\nline.tmp")})
            QVERIFY(::close(::open(sub + '/' + name, O_CREAT | O_WRONLY | O_CLOEXEC, 0600)) == 0);
        const WildcardList patterns(Junk);
        FileSearch search(Host(tree.root()), patterns, {});
        search.start();
        search.wait();
        QByteArrayList paths;
        search.take([&](const FileSearch::Match& match) {
            // lstat on the joined path must give the match's device and inode, so the link
            // to-root.tmp reports its own identity, not that of /.
            const std::string path = JoinHostPath(std::string(match.hostFolder), match.name);
            struct stat st;
            QVERIFY(::lstat(path.c_str(), &st) == 0);
            QVERIFY(match.id.known);
            QCOMPARE(match.id.device, st.st_dev);
            QCOMPARE(match.id.inode, st.st_ino);
            paths << QByteArray::fromStdString(path).mid(QFile::encodeName(tree.root()).size());
        });
        std::sort(paths.begin(), paths.end());
        QCOMPARE(paths, (QByteArrayList{"/a\\b.tmp", "/sub/new\nline.tmp", "/sub/to-root.tmp",
                                        "/sub/x.old", "/sub/\xff\xfe.tmp"}));
    }

    // Searched from the host's root, every folder keeps its whole name, one letter long or not.
    void searchRootedAtTheHostRoot() {
        FileTree tree({"etc/xml/catalog.old", "u/v.tmp", "usr/lib/x/core.chk", "root.tmp"});
        // The search runs with the tree as the root. When Chrooted::Run returns Refused, the test
        // is skipped.
        const QByteArray found = Chrooted::Run(tree.root(), [] { return Matches("/", Junk); });
        if (found == Chrooted::Refused) QSKIP(Chrooted::Refused.constData());
        // A match in the root has an empty folder and the host folder "/", and one-letter folders
        // like u keep their name. Byte sorting puts usr before u| because 's' is below '|', and
        // puts |/|root.tmp last.
        QCOMPARE(found, QByteArray("etc/xml|/etc/xml|catalog.old\n"
                                   "usr/lib/x|/usr/lib/x|core.chk\n"
                                   "u|/u|v.tmp\n"
                                   "|/|root.tmp"));
        // The same tree searched from its folder on the host.
        const QByteArray host = QFile::encodeName(QFileInfo(tree.root()).canonicalFilePath());
        QCOMPARE(Matches(host.toStdString(), Junk),
                 QByteArray("etc/xml|" + host + "/etc/xml|catalog.old\n" + "usr/lib/x|" + host +
                            "/usr/lib/x|core.chk\n" + "u|" + host + "/u|v.tmp\n" + "|" + host +
                            "|root.tmp"));
    }

    void stoppingEndsTheSearchEarly() {
        QStringList lines;
        for (int a = 0; a < 40; ++a) lines << QStringLiteral("d%1/e/f/x.tmp").arg(a);
        FileTree tree(lines);
        const WildcardList patterns(Junk);
        {
            FileSearch search(Host(tree.root()), patterns, {});
            search.start();
            // Stopping right after start must let wait return.
            search.stop();
            search.wait();
        }
        // Destroyed while running: it stops by itself.
        FileSearch running(Host(tree.root()), patterns, {});
        // Left running when the scope ends; the test only needs destruction to end the search and
        // return.
        running.start();
    }
};

QTEST_MAIN(tst_FileSearch)
#include "tst_filesearch.moc"
