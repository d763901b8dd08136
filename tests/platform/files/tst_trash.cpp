#include "platform/files/Trash.h"
#include "platform/files/TrashListing.h"
#include "support/core/FileTree.h"
#include "support/core/WithoutFileRights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace {

// A path as a walk reaches it: the folder without links, the entry itself as named.
QByteArray HostPath(const QString& path) {
    const QFileInfo info(path);
    return QFile::encodeName(QFileInfo(info.path()).canonicalFilePath() + QLatin1Char('/') +
                             info.fileName());
}

// The entry a path names now, as a walk would have seen it.
EntryId IdOf(const QByteArray& path) {
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) return {};
    return {st.st_dev, st.st_ino, true};
}

// Moves what the path names now, as a walk that has just found it would.
bool Trash(const QString& path, QString* error = nullptr) {
    const QByteArray host = HostPath(path);
    return MoveToTrash(host, IdOf(host), error);
}

}  // namespace

// The tests' Trash is a folder of their own, on the same file system as their files.
class tst_Trash : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    QString trashed(const QString& name) const {
        return m_home.filePath(QStringLiteral("Trash/files/") + name);
    }

private slots:
    void initTestCase() {
        // GIO reads the data folder once, at its first use.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    }

    void fileGoesToTheTrash() {
        FileTree tree({"windows/temp/~a.tmp 12"});
        const QString file = tree.path(QStringLiteral("windows/temp/~a.tmp"));
        QString error;
        QVERIFY2(Trash(file, &error), qPrintable(error));
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(QFileInfo(trashed(QStringLiteral("~a.tmp"))).size(), 12);
        QFile info(m_home.filePath(QStringLiteral("Trash/info/~a.tmp.trashinfo")));
        QVERIFY(info.open(QIODevice::ReadOnly));
        QVERIFY(info.readAll().contains("Path="));
        // The Recycle Bin's listing shows it where it came from.
        QCOMPARE(TrashListing::HomeTrash(), m_home.filePath(QStringLiteral("Trash")));
        const QList<TrashedItem> items = TrashListing::ItemsOf(TrashListing::HomeTrash());
        const auto item = std::find_if(items.begin(), items.end(), [](const TrashedItem& i) {
            return i.name == QStringLiteral("~a.tmp");
        });
        QVERIFY(item != items.end());
        QCOMPARE(item->originalPath, file);
        QVERIFY(!item->isFolder);
    }

    void linkGoesAndItsTargetStays() {
        FileTree tree({"target.bin 5", "link.old -> target.bin"});
        QVERIFY(Trash(tree.path(QStringLiteral("link.old"))));
        QVERIFY(!QFileInfo(tree.path(QStringLiteral("link.old"))).isSymLink());
        QVERIFY(QFileInfo::exists(tree.path(QStringLiteral("target.bin"))));
        QVERIFY(QFileInfo(trashed(QStringLiteral("link.old"))).isSymLink());
    }

    void failureLeavesTheFileAndSaysWhy() {
        FileTree tree({"locked/a.tmp 3"});
        const QString folder = tree.path(QStringLiteral("locked"));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QString error;
        bool moved = true;
        {
            WithoutFileRights user;
            moved = Trash(folder + QStringLiteral("/a.tmp"), &error);
        }
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!moved);
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/a.tmp")));

        QVERIFY(!Trash(tree.path(QStringLiteral("missing.tmp")), &error));
        QVERIFY(!error.isEmpty());
    }

    void noPathIsNeverTheWorkingFolder() {
        FileTree tree({"keep.txt 1"});
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tree.root()));
        QString error;
        const EntryId keep = IdOf(HostPath(tree.path(QStringLiteral("keep.txt"))));
        QVERIFY(!MoveToTrash(QByteArray(), keep, &error));
        QVERIFY(!MoveToTrash("keep.txt", keep, &error));
        QVERIFY(QFileInfo::exists(tree.path(QStringLiteral("keep.txt"))));
        QDir::setCurrent(before);
    }

    // Only the entry the walk saw moves, reached without a link: anything that took its place
    // or its path since stays where it is.
    void onlyTheEntryTheWalkSawMoves_data() {
        QTest::addColumn<QString>("path");    // what the deletion is given
        QTest::addColumn<QString>("seen");    // the entry the walk saw, or empty: none
        QTest::addColumn<QString>("change");  // what happened since
        QTest::addColumn<QString>("why");
        QTest::newRow("replaced") << "w/a.tmp"
                                  << "w/a.tmp"
                                  << "replace"
                                  << "it is no longer the file the search found";
        QTest::newRow("folder on the way is a link")
            << "via/a.tmp"
            << "w/a.tmp"
            << ""
            << "a folder on its way is missing, no folder, or a symbolic link (the search never "
               "went through one)";
        QTest::newRow("a folder") << "w/sub"
                                  << "w/sub"
                                  << ""
                                  << "it is a folder now";
        QTest::newRow("never looked at") << "w/a.tmp"
                                         << ""
                                         << ""
                                         << "the search could not look at this file";
        QTest::newRow("dot dot") << "w/sub/../a.tmp"
                                 << "w/a.tmp"
                                 << ""
                                 << "the path is not a plain path from the root of the host";
        QTest::newRow("empty name") << "w//a.tmp"
                                    << "w/a.tmp"
                                    << ""
                                    << "the path is not a plain path from the root of the host";
    }

    void onlyTheEntryTheWalkSawMoves() {
        QFETCH(QString, path);
        QFETCH(QString, seen);
        QFETCH(QString, change);
        QFETCH(QString, why);
        FileTree tree({"w/a.tmp 4", "w/sub/keep.txt 2", "w/new.tmp 6", "via -> w"});
        const QByteArray root = QFile::encodeName(QFileInfo(tree.root()).canonicalFilePath());
        const EntryId id = seen.isEmpty() ? EntryId{} : IdOf(root + '/' + QFile::encodeName(seen));
        // Renamed over it while both exist, so the inode cannot be reused.
        if (change == QLatin1String("replace"))
            QVERIFY(::rename(root + "/w/new.tmp", root + "/w/a.tmp") == 0);
        QString error;
        QVERIFY(!MoveToTrash(root + '/' + QFile::encodeName(path), id, &error));
        QCOMPARE(error, why);
        QVERIFY(QFileInfo(tree.path(QStringLiteral("w/a.tmp"))).isFile());
        QCOMPARE(QFileInfo(tree.path(QStringLiteral("w/sub/keep.txt"))).size(), 2);
    }
};

QTEST_MAIN(tst_Trash)
#include "tst_trash.moc"
