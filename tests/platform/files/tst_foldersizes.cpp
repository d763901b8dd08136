/*
 * Tests FolderSizes, which opens a host folder, lists its immediate subfolders in listing order
 * and, after start, sums the regular files under each one. start may take a callback, and wait
 * blocks until all sums are done. size(i) reads the sum for subfolder i, and settled counts how
 * many leading subfolders have final sums. Trees come from FileTree lines such as "a/b.bin 100",
 * "dir/", "x -> target" and, for hard links, "x == y".
 */
#include "platform/files/FolderSizes.h"
#include "platform/files/PseudoFileSystems.h"
#include "support/core/FileTree.h"
#include "support/core/WithoutFileRights.h"

#include <QFile>
#include <QtTest>

namespace {

std::string Host(const QString& path) {
    // Host paths are passed as bytes in the local 8-bit file name encoding.
    return QFile::encodeName(path).toStdString();
}

QStringList Names(const FolderSizes& sizes) {
    QStringList out;
    for (const std::string& name : sizes.subfolders()) out.append(QString::fromStdString(name));
    return out;
}

// Every subfolder with its size, once all are known.
QMap<QString, quint64> SizesOf(FolderSizes& sizes) {
    sizes.start();
    sizes.wait();
    QMap<QString, quint64> out;
    const QStringList names = Names(sizes);
    // Pairs each name with size(i) through its index in subfolders().
    for (int i = 0; i < names.size(); ++i) out.insert(names[i], sizes.size(size_t(i)));
    return out;
}

}  // namespace

class tst_FolderSizes : public QObject {
    Q_OBJECT

private slots:
    void sumsTheRegularFilesOfEachSubtree() {
        FileTree tree({"top.bin 999", "windows/a.bin 1000", "windows/system/b.bin 2500",
                       "windows/system/deep/c.bin 131072", "windows/.hidden/d.bin 7", "empty/",
                       "docs/e.bin 5242880"});
        FolderSizes sizes(Host(tree.root()));
        QVERIFY(sizes.opened());
        // Nothing is settled before start.
        QCOMPARE(sizes.settled(), size_t(0));
        const QMap<QString, quint64> got = SizesOf(sizes);
        // windows includes its nested and hidden subfolders: 1000 + 2500 + 131072 + 7 = 134579.
        QCOMPARE(got.value(QStringLiteral("windows")), quint64(1000 + 2500 + 131072 + 7));
        QCOMPARE(got.value(QStringLiteral("empty")), quint64(0));
        QCOMPARE(got.value(QStringLiteral("docs")), quint64(5242880));
        QCOMPARE(got.size(), 3);  // files of the folder itself are no subfolder
        QCOMPARE(sizes.settled(), size_t(3));
    }

    void subfoldersComeInListingOrder() {
        QStringList lines;
        // Folder fi holds one file of i bytes, so each size can be read back from the name; f12
        // must sum to 12.
        for (int i = 0; i < 30; ++i) lines << QStringLiteral("f%1/x.bin %2").arg(i).arg(i);
        lines << QStringLiteral("file.bin 5");
        FileTree tree(lines);
        FolderSizes sizes(Host(tree.root()));
        QStringList expected = FileTree::Entries(tree.root());
        // Only file.bin is no subfolder; every other entry must appear in the order Entries lists
        // them.
        expected.removeAll(QStringLiteral("file.bin"));
        QCOMPARE(Names(sizes), expected);
        SizesOf(sizes);
        for (size_t i = 0; i < sizes.subfolders().size(); ++i)
            QCOMPARE(sizes.size(i), quint64(Names(sizes)[int(i)].mid(1).toULongLong()));
    }

    void linksAreNotFollowedAndCountForNothing() {
        // The links up, to b and to big.bin, plus b-link at the top, must neither be entered nor
        // add any size.
        FileTree tree({"a/big.bin 4000", "a/up -> ..", "a/to-b -> ../b", "a/file-link -> big.bin",
                       "a/hard.bin == a/big.bin", "b/c.bin 10", "b-link -> b"});
        FolderSizes sizes(Host(tree.root()));
        QStringList names = Names(sizes);
        names.sort();
        // b-link is no subfolder even though it points at one.
        QCOMPARE(names, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        const QMap<QString, quint64> got = SizesOf(sizes);
        // A hard link is a regular file and counts again, as each name's size would.
        QCOMPARE(got.value(QStringLiteral("a")), quint64(8000));
        QCOMPARE(got.value(QStringLiteral("b")), quint64(10));
    }

    void unreadableFoldersAddNothing() {
        FileTree tree({"a/x.bin 100", "a/shut/y.bin 50", "a/open/z.bin 25"});
        const QString shut = tree.path(QStringLiteral("a/shut"));
        QVERIFY(QFile::setPermissions(shut, QFileDevice::Permissions()));
        QMap<QString, quint64> got;
        {
            // Sizes are taken while this object is alive; afterwards shut gets its rights back so
            // the tree can be removed.
            WithoutFileRights user;
            FolderSizes sizes(Host(tree.root()));
            got = SizesOf(sizes);
        }
        QFile::setPermissions(
            shut, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // 100 + 25: the 50 bytes inside shut are not counted.
        QCOMPARE(got.value(QStringLiteral("a")), quint64(125));
    }

    void folderThatCannotBeOpened() {
        FileTree tree({"file.bin 5"});
        // A missing path, a regular file, another path that doesn't exist and an empty path all
        // fail to open.
        FolderSizes missing(Host(tree.path(QStringLiteral("gone"))));
        QVERIFY(!missing.opened());
        QVERIFY(missing.subfolders().empty());
        FolderSizes file(Host(tree.path(QStringLiteral("file.bin"))));
        QVERIFY(!file.opened());
        FolderSizes link(Host(tree.root() + QStringLiteral("/nowhere")));
        QVERIFY(!link.opened());
        FolderSizes none("");
        QVERIFY(!none.opened());
        bool called = false;
        // On a folder that didn't open, start still calls the callback before the check that
        // follows it.
        none.start([&] { called = true; });
        QVERIFY(called);
    }

    void folderWithoutSubfolders() {
        FileTree tree({"a.bin 5"});
        FolderSizes sizes(Host(tree.root()));
        QVERIFY(sizes.opened());
        QVERIFY(sizes.subfolders().empty());
        bool called = false;
        // With no subfolders the callback also runs at once, and settled stays 0.
        sizes.start([&] { called = true; });
        QVERIFY(called);
        QCOMPARE(sizes.settled(), size_t(0));
    }

    void pseudoFileSystemsAreListedButNotEntered() {
        FileTree tree({"proc/1/x.bin 100", "sys/fs/cgroup/y.bin 50", "sys/z.bin 7"});
        // Canonical, so the pseudo paths are spelled like the folder path FolderSizes is given.
        const QString root = QFileInfo(tree.root()).canonicalFilePath();
        const PseudoFileSystems pseudo(
            {Host(root + QStringLiteral("/proc")), Host(root + QStringLiteral("/sys/fs/cgroup"))});
        FolderSizes sizes(Host(root), 0, &pseudo);
        const QMap<QString, quint64> got = SizesOf(sizes);
        // The default of 99 tells a missing proc apart from one listed with size 0.
        QCOMPARE(got.value(QStringLiteral("proc"), 99), quint64(0));
        // sys is entered but its cgroup folder is not, so only the 7 bytes of z.bin count.
        QCOMPARE(got.value(QStringLiteral("sys")), quint64(7));
        FolderSizes inside(Host(root + QStringLiteral("/proc")), 0, &pseudo);
        // The path of a pseudo file system itself does not open.
        QVERIFY(!inside.opened());
    }

    void settledGrowsFromTheFirstFolder() {
        QStringList lines;
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j) lines << QStringLiteral("t%1/s%2/f.bin 1").arg(i).arg(j);
        FileTree tree(lines);
        FolderSizes sizes(Host(tree.root()), 2);
        sizes.start();
        size_t last = 0;
        // Polls while the work runs: settled never shrinks, and every newly settled index already
        // holds its final size.
        while (last < 20) {
            const size_t now = sizes.settled();
            QVERIFY(now >= last);
            for (size_t i = last; i < now; ++i) QCOMPARE(sizes.size(i), quint64(20));
            last = now;
        }
        sizes.wait();
    }
};

QTEST_MAIN(tst_FolderSizes)
#include "tst_foldersizes.moc"
