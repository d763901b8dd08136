/*
 * Tests FolderDelete on real trees built under a QTemporaryDir. Each case writes files, folders
 * and links, calls FolderDelete with a path, a flag and optionally options or a callback, and
 * compares the listing from Tree against what should remain. A true flag empties the folder and
 * keeps it, while a false one removes the folder as well. Options carry a preview switch and a
 * report callback that gets one FolderEntry per visited entry, with its relative and host path,
 * size, and whether it goes and why not. Permission changes are undone afterwards so QTemporaryDir
 * can remove what is left.
 */
#include "platform/files/FolderDelete.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Creates any missing parent folders, then writes content, one byte by default, so reported sizes
// come out as 1. A failed QVERIFY here records the failure and returns from Write only.
void Write(const QString& path, const QByteArray& content = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Every entry under a folder, relative to it, sorted; links are not followed.
QStringList Tree(const QString& folder) {
    QStringList out;
    // Hidden and System make dotfiles and dangling links show up; without FollowSymlinks the
    // iterator does not descend through a link into its target.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
    // Sorted so comparisons don't depend on the order in which the file system lists entries.
    out.sort();
    return out;
}

// No write bit for anyone; used for files and, with ExeOwner added, for a folder that may be
// entered but not changed.
const QFileDevice::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;

}  // namespace

// The file-system object's deletion of a folder tree, as the temporary-folder cleaner uses it.
class tst_FolderDelete : public QObject {
    Q_OBJECT

private slots:
    void emptiesTreeDepthFirstAndKeepsTheFolder();
    void deletesTheFolderItselfUnlessContentOnly();
    void readOnlyFilesAndFoldersStay();
    void linksAreDeletedAsLinksAndTheirTargetsSurvive();
    void missingFolderOrLinkInItsPlaceIsLeftAlone();
    void mountsInsideTheFolderAreNotEntered();
    void reportsEveryEntryVisited();
    void previewReportsWhatTheDeletionDoes();
};

void tst_FolderDelete::emptiesTreeDepthFirstAndKeepsTheFolder() {
    QTemporaryDir root;
    const QString temp = root.filePath(QStringLiteral("temp"));
    Write(temp + QStringLiteral("/a.tmp"));
    Write(temp + QStringLiteral("/.hidden"));
    Write(temp + QStringLiteral("/sub/b.tmp"));
    Write(temp + QStringLiteral("/sub/deeper/c.tmp"));
    QDir().mkpath(temp + QStringLiteral("/empty"));
    // Content only: hidden files, nested files and the empty folder all go, and the folder itself
    // stays.
    FolderDelete(temp, true);
    QVERIFY(QFileInfo(temp).isDir());
    QCOMPARE(Tree(temp), QStringList());
}

void tst_FolderDelete::deletesTheFolderItselfUnlessContentOnly() {
    QTemporaryDir root;
    const QString temp = root.filePath(QStringLiteral("temp"));
    Write(temp + QStringLiteral("/sub/b.tmp"));
    // With false the folder goes too, which leaves root empty.
    FolderDelete(temp, false);
    QVERIFY(!QFileInfo::exists(temp));
    QCOMPARE(Tree(root.path()), QStringList());
}

void tst_FolderDelete::readOnlyFilesAndFoldersStay() {
    QTemporaryDir root;
    const QString temp = root.filePath(QStringLiteral("temp"));
    Write(temp + QStringLiteral("/keep.tmp"));
    Write(temp + QStringLiteral("/gone.tmp"));
    Write(temp + QStringLiteral("/sub/keep.tmp"));
    Write(temp + QStringLiteral("/sub/gone.tmp"));
    Write(temp + QStringLiteral("/locked/gone.tmp"));
    // Wine shows a file as read-only when its owner may not write it.
    QVERIFY(QFile::setPermissions(temp + QStringLiteral("/keep.tmp"), kReadOnly));
    // Group and others may write but the owner may not, and the file still counts as read-only.
    QVERIFY(QFile::setPermissions(temp + QStringLiteral("/sub/keep.tmp"),
                                  kReadOnly | QFile::WriteGroup | QFile::WriteOther));
    // The owner can list and enter locked but cannot remove its entries, unless running as root.
    QVERIFY(QFile::setPermissions(temp + QStringLiteral("/locked"), kReadOnly | QFile::ExeOwner));
    // Read before the deletion; it decides whether locked/gone.tmp is expected to remain.
    const bool asRoot = ::geteuid() == 0;
    FolderDelete(temp, true);
    // Owner write is restored so QTemporaryDir can remove the folder afterwards.
    QFile::setPermissions(temp + QStringLiteral("/locked"),
                          kReadOnly | QFile::ExeOwner | QFile::WriteOwner);
    // A read-only folder stays; whether its content can go is the file system's business (root
    // may delete there, others may not).
    QStringList expected{"keep.tmp", "locked", "sub", "sub/keep.tmp"};
    if (!asRoot) expected.append(QStringLiteral("locked/gone.tmp"));
    expected.sort();
    QCOMPARE(Tree(temp), expected);
}

void tst_FolderDelete::linksAreDeletedAsLinksAndTheirTargetsSurvive() {
    QTemporaryDir root;
    const QString temp = root.filePath(QStringLiteral("temp"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    Write(outside + QStringLiteral("/precious.txt"));
    Write(outside + QStringLiteral("/file.txt"));
    Write(temp + QStringLiteral("/a.tmp"));
    QDir().mkpath(temp + QStringLiteral("/sub"));
    // Two links to a folder (one nested in sub), one to a file and one dangling; Tree(outside)
    // later shows that no link target was entered.
    QVERIFY(QFile::link(outside, temp + QStringLiteral("/folder-link")));
    QVERIFY(QFile::link(outside, temp + QStringLiteral("/sub/deep-link")));
    QVERIFY(
        QFile::link(outside + QStringLiteral("/file.txt"), temp + QStringLiteral("/file-link")));
    QVERIFY(
        QFile::link(root.filePath(QStringLiteral("nowhere")), temp + QStringLiteral("/dangling")));
    // A link to a read-only file goes too: the link is what is deleted.
    QVERIFY(QFile::setPermissions(outside + QStringLiteral("/file.txt"), kReadOnly));
    FolderDelete(temp, true);
    // sub goes too, since the link inside it was removed rather than followed.
    QCOMPARE(Tree(temp), QStringList());
    QCOMPARE(Tree(outside), (QStringList{"file.txt", "precious.txt"}));
}

void tst_FolderDelete::missingFolderOrLinkInItsPlaceIsLeftAlone() {
    QTemporaryDir root;
    // A path that doesn't exist is no error, and nothing gets created there.
    FolderDelete(root.filePath(QStringLiteral("missing")), false);
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("missing"))));

    const QString outside = root.filePath(QStringLiteral("outside"));
    Write(outside + QStringLiteral("/precious.txt"));
    const QString link = root.filePath(QStringLiteral("temp"));
    QVERIFY(QFile::link(outside, link));
    // A trailing slash would make the kernel follow the link.
    for (const QString& asGiven : {link, link + QLatin1Char('/'), link + QStringLiteral("//")}) {
        // Each spelling must leave both the link itself and the target's contents in place.
        FolderDelete(asGiven, false);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(Tree(outside), QStringList{"precious.txt"});
    }
}

// A bind mount of the same file system has the same device number as the folder it lies in;
// only the mount ID tells it apart. What lies below it belongs to another tree.
void tst_FolderDelete::mountsInsideTheFolderAreNotEntered() {
    QTemporaryDir root;
    const QString temp = root.filePath(QStringLiteral("temp"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    Write(outside + QStringLiteral("/precious.txt"));
    Write(temp + QStringLiteral("/a.tmp"));
    QDir().mkpath(temp + QStringLiteral("/sub/mounted"));
    const QString mountPoint = temp + QStringLiteral("/sub/mounted");
    // QProcess::execute returns nonzero when mount fails and a negative value when it cannot be
    // started; either way the case is skipped.
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("--bind"), outside, mountPoint}) != 0)
        QSKIP("mounting needs root and a mount namespace that allows it");
    // Lazy unmount at scope exit, also when a QCOMPARE returns early, so the temporary tree can be
    // removed.
    auto unmount = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint});
    });
    // A preview says so, and so does the deletion.
    for (const bool preview : {true, false}) {
        QStringList staying;
        FolderDeleteOptions options;
        options.preview = preview;
        // Collects only what stays, with its reason; children are reported before the folder
        // holding them, so mounted comes before sub.
        options.report = [&](const FolderEntry& e) {
            if (!e.goes)
                staying.append(QString::fromStdString(e.relative) + QLatin1Char(' ') + e.reason);
        };
        FolderDelete(temp, true, options);
        QCOMPARE(staying, (QStringList{"sub/mounted another file system is mounted there",
                                       "sub it still holds what stays"}));
    }
    // Neither pass reached precious.txt through the mount, yet a.tmp still went.
    QCOMPARE(Tree(outside), QStringList{"precious.txt"});
    QVERIFY(!QFileInfo::exists(temp + QStringLiteral("/a.tmp")));
}

void tst_FolderDelete::reportsEveryEntryVisited() {
    QTemporaryDir root;
    const QString temp = root.filePath(QStringLiteral("temp"));
    Write(temp + QStringLiteral("/a.tmp"));
    Write(temp + QStringLiteral("/sub/b.tmp"));
    int visited = 0;
    // A callback without arguments is called once per visited entry: a.tmp, sub and sub/b.tmp make
    // 3, and the kept folder itself is not counted.
    FolderDelete(temp, true, [&visited] { ++visited; });
    QCOMPARE(visited, 3);
}

// The preview walks as the deletion does and changes nothing; the deletion then does what the
// preview said, entry for entry.
void tst_FolderDelete::previewReportsWhatTheDeletionDoes() {
    QTemporaryDir root;
    const QString temp = root.filePath(QStringLiteral("temp"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    Write(outside + QStringLiteral("/precious.txt"));
    // Five bytes, so its reported size differs from that of the one-byte files.
    Write(temp + QStringLiteral("/gone.tmp"), "12345");
    Write(temp + QStringLiteral("/keep.tmp"));
    Write(temp + QStringLiteral("/sub/deeper/gone.tmp"));
    // held stays because of the read-only file inside it, locked is a read-only folder, and link
    // points out of the tree.
    Write(temp + QStringLiteral("/held/keep.tmp"));
    Write(temp + QStringLiteral("/locked/inside.tmp"));
    QVERIFY(QFile::link(outside, temp + QStringLiteral("/link")));
    QVERIFY(QFile::setPermissions(temp + QStringLiteral("/keep.tmp"), kReadOnly));
    QVERIFY(QFile::setPermissions(temp + QStringLiteral("/held/keep.tmp"), kReadOnly));
    QVERIFY(QFile::setPermissions(temp + QStringLiteral("/locked"), kReadOnly | QFile::ExeOwner));
    // Restores owner write on locked at scope exit so QTemporaryDir can clean it up.
    auto unlock = qScopeGuard([&] {
        QFile::setPermissions(temp + QStringLiteral("/locked"),
                              kReadOnly | QFile::ExeOwner | QFile::WriteOwner);
    });
    const auto run = [&](bool preview) {
        QStringList lines;
        FolderDeleteOptions options;
        options.preview = preview;
        options.report = [&](const FolderEntry& e) {
            // The host path must be the folder joined to the relative path with one slash.
            QCOMPARE(QString::fromStdString(e.hostPath),
                     temp + QLatin1Char('/') + QString::fromStdString(e.relative));
            // One line per entry: relative path, a slash for folders, the size (0 for folders and
            // for the link) and the verdict.
            lines.append(QStringLiteral("%1%2 %3 %4")
                             .arg(QString::fromStdString(e.relative),
                                  e.folder ? QStringLiteral("/") : QString(),
                                  QString::number(e.size),
                                  e.goes ? QStringLiteral("goes") : QStringLiteral("stays")));
            // A reason is given exactly for the entries that stay.
            QCOMPARE(e.reason.isEmpty(), e.goes);
        };
        FolderDelete(temp, true, options);
        return lines;
    };
    const QStringList before = Tree(temp);
    const QStringList previewed = run(true);
    // The preview changed nothing in the tree.
    QCOMPARE(Tree(temp), before);
    QCOMPARE(Tree(outside), QStringList{"precious.txt"});
    // Root may delete inside a read-only folder, others may not.
    const QString inside = ::geteuid() == 0 ? QStringLiteral("goes") : QStringLiteral("stays");
    // Expected order: the folders held, locked and sub come first, each after its own content,
    // then the files and the link; held/ stays because keep.tmp inside it stays.
    QCOMPARE(previewed,
             (QStringList{"held/keep.tmp 1 stays", "held/ 0 stays", "locked/inside.tmp 1 " + inside,
                          "locked/ 0 stays", "sub/deeper/gone.tmp 1 goes", "sub/deeper/ 0 goes",
                          "sub/ 0 goes", "gone.tmp 5 goes", "keep.tmp 1 stays", "link 0 goes"}));
    // The real deletion reports, line for line, what the preview did.
    QCOMPARE(run(false), previewed);
    QCOMPARE(Tree(outside), QStringList{"precious.txt"});
    QStringList left{"held", "held/keep.tmp", "keep.tmp", "locked"};
    // locked/inside.tmp is left only where the preview said it stays.
    if (inside == QLatin1String("stays")) left.append(QStringLiteral("locked/inside.tmp"));
    left.sort();
    QCOMPARE(Tree(temp), left);
}

QTEST_GUILESS_MAIN(tst_FolderDelete)
#include "tst_folderdelete.moc"
