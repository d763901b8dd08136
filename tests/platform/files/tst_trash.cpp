#include "platform/files/Trash.h"
#include "platform/files/TrashListing.h"
#include "support/core/FileTree.h"
#include "support/core/WithoutFileRights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <algorithm>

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
        QVERIFY2(MoveToTrash(file, &error), qPrintable(error));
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
        QVERIFY(MoveToTrash(tree.path(QStringLiteral("link.old"))));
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
            moved = MoveToTrash(folder + QStringLiteral("/a.tmp"), &error);
        }
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!moved);
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/a.tmp")));

        QVERIFY(!MoveToTrash(tree.path(QStringLiteral("missing.tmp")), &error));
        QVERIFY(!error.isEmpty());
    }

    void noPathIsNeverTheWorkingFolder() {
        FileTree tree({"keep.txt 1"});
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tree.root()));
        QString error;
        QVERIFY(!MoveToTrash(QString(), &error));
        QVERIFY(!MoveToTrash(QStringLiteral("keep.txt"), &error));
        QVERIFY(QFileInfo::exists(tree.path(QStringLiteral("keep.txt"))));
        QDir::setCurrent(before);
    }
};

QTEST_MAIN(tst_Trash)
#include "tst_trash.moc"
