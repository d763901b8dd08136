#include "platform/urlcache/CacheFolderEraser.h"
#include "support/core/TempPrefix.h"
#include "support/core/TestPaths.h"
#include "support/core/UrlCacheFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace UrlCacheFixture;

namespace {

const QString kWindows = QStringLiteral("drive_c/users/root/AppData/Local/Microsoft/Windows/");

QByteArray ShellFoldersWith(const QByteArray& cookies, const QByteArray& history) {
    return "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] "
           "1700000000\n"
           "\"Cache\"=\"C:"
           "\\\\users\\\\root\\\\AppData\\\\Local\\\\Microsoft\\\\Windows\\\\INetCache\"\n"
           "\"Cookies\"=\"" +
           cookies + "\"\n\"History\"=\"" + history + "\"\n";
}

// Everything below a folder, relative to it.
QStringList Contents(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}

QString EraseBinary() {
    return buildAppDir() + QStringLiteral("/erase.exe");
}

// A machine whose cache holds Wine's containers, a History folder with a file of its own beside
// History.IE5, and a file of the user's in the Cache folder beside Content.IE5.
void Fill(const TempPrefix& p) {
    Install(p);
    p.write(kWindows + QStringLiteral("History/desktop.ini"), "[.ShellClassInfo]\n");
    p.write(kWindows + QStringLiteral("INetCache/notes.txt"), "mine");
}

}  // namespace

class tst_CacheFolderEraser : public QObject {
    Q_OBJECT

private slots:
    void emptiesTheThreeFolders();
    void linksAreRemovedNotFollowed();
    void folderReachedThroughALinkIsLeftAlone();
    void folderOutsideThePrefixIsLeftAlone();
    void foldersHoldingMoreThanACacheAreRefused_data();
    void foldersHoldingMoreThanACacheAreRefused();
    void programNeedsItsArgument();
    void programErasesTheMachineOfWinePrefix();
};

void tst_CacheFolderEraser::emptiesTheThreeFolders() {
    TempPrefix p({}, ShellFolders());
    Fill(p);
    const CacheFolderEraser::Result r = CacheFolderEraser::EmptyCacheFolders(p.dir());
    QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join('\n')));
    QCOMPARE(r.emptied.size(), 3);
    for (const QString& dir : {ContentDir(), CookiesDir(), kWindows + QStringLiteral("History")}) {
        QVERIFY(QFileInfo(p.path(dir)).isDir());
        QCOMPARE(Contents(p.path(dir)), QStringList());
    }
    // The Cache folder is the user's choice: only the cache's own folder in it is emptied.
    const QStringList kept{QStringLiteral("Content.IE5"), QStringLiteral("notes.txt")};
    QCOMPARE(Contents(p.path(kWindows + QStringLiteral("INetCache"))), kept);
}

void tst_CacheFolderEraser::linksAreRemovedNotFollowed() {
    TempPrefix p({}, ShellFolders());
    Fill(p);
    QTemporaryDir outside;
    QFile(outside.filePath(QStringLiteral("keep.txt"))).open(QIODevice::WriteOnly);
    QVERIFY(QFile::link(outside.path(), p.path(ContentDir() + QStringLiteral("/folderlink"))));
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("keep.txt")),
                        p.path(CookiesDir() + QStringLiteral("/filelink.txt"))));
    const CacheFolderEraser::Result r = CacheFolderEraser::EmptyCacheFolders(p.dir());
    QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join('\n')));
    QCOMPARE(Contents(p.path(ContentDir())), QStringList());
    QCOMPARE(Contents(p.path(CookiesDir())), QStringList());
    QCOMPARE(Contents(outside.path()), QStringList{QStringLiteral("keep.txt")});
}

void tst_CacheFolderEraser::folderReachedThroughALinkIsLeftAlone() {
    TempPrefix p({}, ShellFolders());
    Fill(p);
    QTemporaryDir outside;
    QFile(outside.filePath(QStringLiteral("keep.txt"))).open(QIODevice::WriteOnly);
    QVERIFY(QDir(p.path(CookiesDir())).removeRecursively());
    QVERIFY(QFile::link(outside.path(), p.path(CookiesDir())));
    const CacheFolderEraser::Result r = CacheFolderEraser::EmptyCacheFolders(p.dir());
    QCOMPARE(r.problems.size(), 1);
    QVERIFY2(r.problems[0].contains(QLatin1String("through a link")), qPrintable(r.problems[0]));
    QCOMPARE(Contents(outside.path()), QStringList{QStringLiteral("keep.txt")});
    QCOMPARE(Contents(p.path(ContentDir())), QStringList());
}

void tst_CacheFolderEraser::folderOutsideThePrefixIsLeftAlone() {
    QTemporaryDir outside;
    QFile(outside.filePath(QStringLiteral("keep.txt"))).open(QIODevice::WriteOnly);
    const QByteArray dos = "Z:" + outside.path().toUtf8().replace("/", "\\\\");
    TempPrefix p({}, ShellFoldersWith(dos, dos));
    p.link(QStringLiteral("dosdevices/z:"), QStringLiteral("/"));
    const CacheFolderEraser::Result r = CacheFolderEraser::EmptyCacheFolders(p.dir());
    QCOMPARE(r.problems.size(), 2);
    QVERIFY2(r.problems[0].contains(QLatin1String("not inside the machine's folder")),
             qPrintable(r.problems[0]));
    QCOMPARE(Contents(outside.path()), QStringList{QStringLiteral("keep.txt")});
}

void tst_CacheFolderEraser::foldersHoldingMoreThanACacheAreRefused_data() {
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QString>("keep");  // a file that must stay, relative to the prefix
    QTest::newRow("drive root") << QByteArray("C:\\\\") << "drive_c/autoexec.bat";
    QTest::newRow("Windows folder") << QByteArray("C:\\\\WINDOWS") << "drive_c/windows/system.ini";
    QTest::newRow("holds the Windows folder")
        << QByteArray("c:\\\\.\\\\") << "drive_c/autoexec.bat";
}

void tst_CacheFolderEraser::foldersHoldingMoreThanACacheAreRefused() {
    QFETCH(QByteArray, folder);
    QFETCH(QString, keep);
    TempPrefix p({}, ShellFoldersWith(folder, folder));
    p.write(QStringLiteral("drive_c/autoexec.bat"), "rem");
    const CacheFolderEraser::Result r = CacheFolderEraser::EmptyCacheFolders(p.dir());
    QCOMPARE(r.problems.size(), 2);
    QVERIFY2(r.problems[0].contains(QLatin1String("holds more than a cache")),
             qPrintable(r.problems[0]));
    QVERIFY(QFileInfo::exists(p.path(keep)));
}

void tst_CacheFolderEraser::programNeedsItsArgument() {
    TempPrefix p({}, ShellFolders());
    Fill(p);
    for (const QStringList& args : {QStringList(), QStringList{QStringLiteral("erase")},
                                    QStringList{QStringLiteral("eraseit"), QStringLiteral("x")}}) {
        QProcess erase;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WINEPREFIX"), p.dir());
        erase.setProcessEnvironment(env);
        erase.start(EraseBinary(), args);
        QVERIFY(erase.waitForFinished(30000));
        QCOMPARE(erase.exitCode(), 2);
        QVERIFY(erase.readAllStandardError().startsWith("usage: erase.exe eraseit\n"));
    }
    QVERIFY(QFileInfo::exists(p.path(IndexOf(ContentDir()))));
    QVERIFY(QFileInfo::exists(p.path(IndexOf(CookiesDir()))));
}

void tst_CacheFolderEraser::programErasesTheMachineOfWinePrefix() {
    TempPrefix p({}, ShellFolders());
    Fill(p);
    QProcess erase;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("WINEPREFIX"));
    erase.setProcessEnvironment(env);
    erase.start(EraseBinary(), {QStringLiteral("eraseit")});
    QVERIFY(erase.waitForFinished(30000));
    QCOMPARE(erase.exitCode(), 1);
    QVERIFY(QFileInfo::exists(p.path(IndexOf(ContentDir()))));

    env.insert(QStringLiteral("WINEPREFIX"), p.dir());
    erase.setProcessEnvironment(env);
    // Wine starts it in the machine's Windows folder.
    erase.setWorkingDirectory(p.path(QStringLiteral("drive_c/windows")));
    erase.start(EraseBinary(), {QStringLiteral("eraseit")});
    QVERIFY(erase.waitForFinished(30000));
    QCOMPARE(erase.exitCode(), 0);
    QCOMPARE(Contents(p.path(ContentDir())), QStringList());
    QCOMPARE(Contents(p.path(CookiesDir())), QStringList());
    QCOMPARE(Contents(p.path(kWindows + QStringLiteral("History"))), QStringList());
    QVERIFY(QFileInfo::exists(p.path(QStringLiteral("drive_c/windows/system.ini"))));
}

QTEST_APPLESS_MAIN(tst_CacheFolderEraser)
#include "tst_cachefoldereraser.moc"
