/*
 * Tests TempFolderCleaner, which empties a machine's temporary folders: those named by TEMP and
 * TMP in the Environment key, and the Windows temp folder. It keeps the folders themselves,
 * creates missing ones, and reports each folder it refuses as a note in its Result. The static
 * Message and Icon turn a Result into dialog text and a modDialogs icon. Each test builds a prefix
 * through AppFixture, plants files, symbolic links, odd names, a fake wineserver or a bind mount,
 * and runs Clean. Tree then shows what is left, and sentinel files outside the folders prove they
 * were left alone.
 */
#include "maintenance/TempFolderCleaner.h"
#include "support/AppFixture.h"
#include "support/core/FakeWineServer.h"
#include "ui/modDialogs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The machine's environment as the user hive holds it: name -> DOS text ("" for empty).
QByteArray Environment(const QList<std::pair<QByteArray, QByteArray>>& values) {
    // Builds Environment key lines for the fixture. Backslashes are doubled as .reg text needs, so
    // C:\Users\Temp is written "C:\\Users\\Temp". An empty value gives "", which the "set to
    // nothing" row relies on.
    QByteArray lines;
    for (const auto& [name, value] : values) {
        QByteArray escaped = value;
        escaped.replace("\\", "\\\\");
        lines += "\"" + name + "\"=\"" + escaped + "\"\n";
    }
    return AppFixture::Key("Environment", lines);
}

// Every entry under a folder, relative to it, sorted; links are not followed.
QStringList Tree(const QString& folder) {
    // Lists every entry, hidden and system ones included, with paths relative to the folder.
    // QDirIterator does not follow symbolic links without FollowSymlinks, so a link is listed as
    // itself and its target's contents never appear. An empty result means the folder is empty.
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}

// A temporary folder full of what a cleaner meets, under the prefix-relative folder.
void Fill(const TempPrefix& temp, const QString& folder) {
    // Creates five files and three folders: setup, setup/disk1 and the empty one.
    temp.write(folder + QStringLiteral("/~df1234.tmp"), "x");
    temp.write(folder + QStringLiteral("/.hidden"), "x");
    temp.write(folder + QStringLiteral("/setup/disk1/data.cab"), "x");
    temp.write(folder + QStringLiteral("/setup/readme.txt"), "x");
    temp.write(folder + QStringLiteral("/keep.txt"), "x");
    QDir().mkpath(temp.path(folder + QStringLiteral("/empty")));
    // keep.txt becomes readable by its owner only. The first test expects it to be the sole entry
    // left in each cleaned folder.
    QFile::setPermissions(temp.path(folder + QStringLiteral("/keep.txt")), QFile::ReadOwner);
}

}  // namespace

class tst_TempFolderCleaner : public QObject {
    Q_OBJECT

private slots:
    void cleansTheThreeFoldersAndKeepsThem();
    void linkOutOfTheFolderSurvivesWithItsTarget();
    void missingFoldersAreMade();
    void unsafeFoldersAreSkippedAndNamed_data();
    void unsafeFoldersAreSkippedAndNamed();
    void folderLinkedOutOfTheMachineIsSkipped();
    void machineStructureAndSiblingsAreNotCleaned_data();
    void machineStructureAndSiblingsAreNotCleaned();
    void hostileEntriesGoAndNothingOutside();
    void refusedWhileWineRuns();
    void mountInsideATempFolderIsNotEntered();
    void message();
};

// TEMP and TMP name two folders, and the Windows temp folder is the third. The files beside them,
// win.ini and other.txt, must survive.
void tst_TempFolderCleaner::cleansTheThreeFoldersAndKeepsThem() {
    AppFixture m({}, Environment({{"TEMP", "C:\\Users\\Temp"}, {"TMP", "c:\\TMP"}}));
    Fill(m.temp, QStringLiteral("drive_c/Users/Temp"));
    Fill(m.temp, QStringLiteral("drive_c/tmp"));
    Fill(m.temp, QStringLiteral("drive_c/windows/temp"));
    m.temp.write(QStringLiteral("drive_c/windows/win.ini"), "x");
    m.temp.write(QStringLiteral("drive_c/Users/other.txt"), "x");
    int visited = 0;
    QCOMPARE(TempFolderCleaner(m.machine.ctx, [&visited] { ++visited; }).Clean().notes,
             QStringList());
    for (const char* folder : {"drive_c/Users/Temp", "drive_c/tmp", "drive_c/windows/temp"})
        QCOMPARE(Tree(m.temp.path(QLatin1String(folder))), QStringList{"keep.txt"});
    QVERIFY(QFileInfo::exists(m.temp.path(QStringLiteral("drive_c/windows/win.ini"))));
    QVERIFY(QFileInfo::exists(m.temp.path(QStringLiteral("drive_c/Users/other.txt"))));
    // Only a lower bound, seven callback calls per folder for three folders, so the exact count
    // per entry is not fixed.
    QVERIFY(visited >= 3 * 7);
}

void tst_TempFolderCleaner::linkOutOfTheFolderSurvivesWithItsTarget() {
    AppFixture m;
    QTemporaryDir outside;
    QFile precious(outside.filePath(QStringLiteral("precious.txt")));
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.close();
    // Three links: one to a folder outside the machine, one nested in sub/ pointing at a file
    // outside, and one to the machine's own windows folder. Each goes as an entry of its own, and
    // their targets stay.
    m.temp.link(QStringLiteral("drive_c/windows/temp/outside"), outside.path());
    m.temp.link(QStringLiteral("drive_c/windows/temp/sub/file"), precious.fileName());
    m.temp.link(QStringLiteral("drive_c/windows/temp/system"),
                m.temp.path(QStringLiteral("drive_c/windows")));
    QCOMPARE(TempFolderCleaner(m.machine.ctx).Clean().notes, QStringList());
    QCOMPARE(Tree(m.temp.path(QStringLiteral("drive_c/windows/temp"))), QStringList());
    QCOMPARE(Tree(outside.path()), QStringList{"precious.txt"});
    QVERIFY(QFileInfo::exists(m.temp.path(QStringLiteral("drive_c/windows/system.ini"))));
}

void tst_TempFolderCleaner::missingFoldersAreMade() {
    // The TEMP folder named here does not exist beforehand. After cleaning, it and windows/TEMP
    // must both be folders, with no note.
    AppFixture m({}, Environment({{"TEMP", "C:\\Users\\New\\Temp"}}));
    QCOMPARE(TempFolderCleaner(m.machine.ctx).Clean().notes, QStringList());
    QVERIFY(QFileInfo(m.temp.path(QStringLiteral("drive_c/Users/New/Temp"))).isDir());
    QVERIFY(QFileInfo(m.temp.path(QStringLiteral("drive_c/windows/TEMP"))).isDir());
}

void tst_TempFolderCleaner::unsafeFoldersAreSkippedAndNamed_data() {
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    // Each note shows the value with a backslash appended. "C:\" therefore appears as "C:\\", and
    // "Z:\tmp" as "Z:\tmp\".
    QTest::addColumn<QString>("note");  // %1: the machine's folder
    QTest::newRow("the host's /tmp through Z:")
        << QByteArray("TEMP") << QByteArray("Z:\\tmp")
        << "Z:\\tmp\\ (TEMP) was not cleaned: it is outside the Windows machine's folder %1.";
    QTest::newRow("root of C:")
        << QByteArray("TMP") << QByteArray("C:\\")
        << "C:\\\\ (TMP) was not cleaned: it is the root folder of drive C:.";
    QTest::newRow("root of C: by dot-dot")
        << QByteArray("TMP") << QByteArray("C:\\OS\\..")
        << "C:\\OS\\..\\ (TMP) was not cleaned: it is the root folder of drive C:.";
    QTest::newRow("the Windows folder")
        << QByteArray("TEMP") << QByteArray("c:\\os\\windows")
        << "c:\\os\\windows\\ (TEMP) was not cleaned: it is the Windows folder.";
    QTest::newRow("a folder holding the Windows folder")
        << QByteArray("TEMP") << QByteArray("C:\\OS")
        << "C:\\OS\\ (TEMP) was not cleaned: it holds the Windows folder.";
    QTest::newRow("set to nothing") << QByteArray("TMP") << QByteArray("")
                                    << "TMP is not set, so no folder was cleaned for it.";
    QTest::newRow("no such drive")
        << QByteArray("TEMP") << QByteArray("Q:\\TEMP")
        << "Q:\\TEMP\\ (TEMP) was not cleaned: it is on no drive of the Windows machine.";
    QTest::newRow("a file") << QByteArray("TEMP") << QByteArray("C:\\OS\\WINDOWS\\WIN.INI")
                            << "C:\\OS\\WINDOWS\\WIN.INI\\ (TEMP) was not cleaned: it is not a "
                               "folder.";
}

// windir points one level down, at C:\OS\WINDOWS, and the other variable points at its TEMP
// folder. Only the variable under test can then produce a note, and the comparison expects exactly
// one.
void tst_TempFolderCleaner::unsafeFoldersAreSkippedAndNamed() {
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QString, note);
    QTemporaryDir host;  // stands in for the host's root folder that Z: names
    // The Windows folder is one level down, so that a folder can hold it without being a root.
    AppFixture m({}, Environment({{variable, value},
                                  {"windir", "C:\\OS\\WINDOWS"},
                                  {variable == "TEMP" ? "TMP" : "TEMP", "C:\\OS\\WINDOWS\\TEMP"}}));
    // Z: points at a temporary folder standing in for the host root, so "Z:\tmp" reaches a host
    // file the cleaner must leave.
    m.temp.link(QStringLiteral("dosdevices/z:"), host.path());
    m.temp.write(QStringLiteral("drive_c/OS/WINDOWS/win.ini"), "x");
    QDir().mkpath(host.path() + QStringLiteral("/tmp"));
    QFile hostFile(host.path() + QStringLiteral("/tmp/user-file"));
    QVERIFY(hostFile.open(QIODevice::WriteOnly));
    hostFile.close();
    m.temp.write(QStringLiteral("drive_c/top.txt"), "x");
    m.temp.write(QStringLiteral("drive_c/windows/win.ini"), "x");

    const QStringList notes = TempFolderCleaner(m.machine.ctx).Clean().notes;
    // The note names the resolved machine path, so the expected text uses the canonical one. The
    // temporary directory may lie beneath a symbolic link.
    const QString machine = QFileInfo(m.temp.dir()).canonicalFilePath();
    QCOMPARE(notes, QStringList{note.contains(QLatin1String("%1")) ? note.arg(machine) : note});
    QVERIFY(hostFile.exists());
    QVERIFY(QFileInfo::exists(m.temp.path(QStringLiteral("drive_c/top.txt"))));
    QVERIFY(QFileInfo::exists(m.temp.path(QStringLiteral("drive_c/windows/win.ini"))));
    QVERIFY(QFileInfo::exists(m.temp.path(QStringLiteral("drive_c/windows/system.ini"))));
    QVERIFY(QFileInfo::exists(m.temp.path(QStringLiteral("drive_c/OS/WINDOWS/win.ini"))));
}

void tst_TempFolderCleaner::folderLinkedOutOfTheMachineIsSkipped() {
    AppFixture m;
    QTemporaryDir outside;
    QFile precious(outside.filePath(QStringLiteral("precious.txt")));
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.close();
    // The whole windows/temp folder is itself a link to a folder outside the machine. It is
    // refused rather than emptied, and the first of the three notes names it.
    m.temp.link(QStringLiteral("drive_c/windows/temp"), outside.path());
    const QStringList notes = TempFolderCleaner(m.machine.ctx).Clean().notes;
    QCOMPARE(notes.size(), 3);
    QVERIFY2(notes.first().startsWith(QStringLiteral(
                 "C:\\WINDOWS\\TEMP\\ (TEMP) was not cleaned: it is outside the Windows machine")),
             qPrintable(notes.first()));
    QVERIFY(precious.exists());
}

void tst_TempFolderCleaner::machineStructureAndSiblingsAreNotCleaned_data() {
    // %1 in value becomes the machine folder's name; in why it becomes the machine's full
    // canonical path, and %2 becomes the link the cleaner met.
    QTest::addColumn<QString>("value");  // %1: the machine folder's name
    QTest::addColumn<QString>("why");    // %1: the machine's folder, %2: the link met
    // X: is the folder that holds the machine, so that its neighbours can be named.
    QTest::newRow("the drive links") << "X:\\%1\\dosdevices"
                                     << "it is not inside %1/drive_c, the folder of the "
                                        "machine's drive C:";
    QTest::newRow("the drive links through a link on C:")
        << "C:\\dd"
        << "it is reached through the symbolic link %2";
    QTest::newRow("the hives' folder")
        << "X:\\%1"
        << "it is not inside %1/drive_c, the folder of the machine's drive C:";
    QTest::newRow("a sibling of the machine's folder")
        << "X:\\%1-old\\temp"
        << "it is outside the Windows machine's folder %1";
    QTest::newRow("a sibling of drive_c")
        << "X:\\%1\\drive_c-old\\temp"
        << "it is not inside %1/drive_c, the folder of the machine's drive C:";
    QTest::newRow("a folder below a link inside drive_c")
        << "C:\\windows\\temp\\linked\\sub"
        << "it is reached through the symbolic link %2";
    QTest::newRow("the folder of the profiles") << "c:\\USERS"
                                                << "it is the folder of the user profiles";
    QTest::newRow("a user profile") << "C:\\users\\bob"
                                    << "it is a user profile";
    QTest::newRow("the system folder") << "C:\\WINDOWS\\SYSTEM32"
                                       << "it is a system folder of Windows";
    QTest::newRow("the program files folder") << "C:\\Program Files"
                                              << "it is the program files folder";
}

// Nothing of the machine itself, and nothing beside it, is cleaned, whichever way TEMP names it.
void tst_TempFolderCleaner::machineStructureAndSiblingsAreNotCleaned() {
    // Every row sets TEMP to one protected place and TMP to the ordinary temp folder, so exactly
    // one note is expected.
    QFETCH(QString, value);
    QFETCH(QString, why);
    AppFixture m({}, {});
    const QString machine = QFileInfo(m.temp.dir()).canonicalFilePath();
    const QString name = QFileInfo(machine).fileName();
    const QString sibling = machine + QStringLiteral("-old");
    // The sibling folder sits beside the machine, outside any QTemporaryDir, so this guard removes
    // it whenever the test returns, failures included.
    struct Cleanup {
        QString folder;
        ~Cleanup() { QDir(folder).removeRecursively(); }
    } cleanup{sibling};
    QVERIFY(QDir().mkpath(sibling + QStringLiteral("/temp")));
    QFile precious(sibling + QStringLiteral("/temp/precious.txt"));
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.close();

    // For example, "X:\%1-old\temp" becomes X:, the machine folder's name plus "-old", and
    // "\temp". X: maps to the folder holding the machine, so this reaches the sibling made above.
    const QString dos = QString(value).replace(QStringLiteral("%1"), name);
    // Replaces the user hive so that TEMP holds the row's value. USERPROFILE names the profile
    // that the profile rows expect to be refused.
    m.temp.write(QStringLiteral("user.reg"),
                 TempPrefix::userHeader() + Environment({{"TEMP", dos.toUtf8()},
                                                         {"TMP", "C:\\WINDOWS\\TEMP"},
                                                         {"USERPROFILE", "C:\\users\\bob"}}));
    m.temp.link(QStringLiteral("dosdevices/x:"), QFileInfo(machine).path());
    // A relative link on C: to the dosdevices folder. It lets "C:\dd" reach the drive links
    // through C:.
    m.temp.link(QStringLiteral("drive_c/dd"), QStringLiteral("../dosdevices"));
    m.temp.link(QStringLiteral("drive_c/windows/temp/linked"),
                m.temp.path(QStringLiteral("drive_c/windows/system32")));
    const QStringList sentinels = {
        "system.reg",
        "drive_c/windows/system.ini",
        "drive_c-old/temp/precious.txt",
        "drive_c/users/bob/Desktop/letter.doc",
        "drive_c/users/Public/shared.doc",
        "drive_c/windows/system32/sub/kernel32.dll",
        "drive_c/Program Files/App/app.exe",
    };
    for (const QString& sentinel : sentinels) m.temp.write(sentinel, "keep");

    const QStringList notes = TempFolderCleaner(m.machine.ctx).Clean().notes;
    // Picks the link named in the expected note: drive_c/dd for the C:\dd row, the link inside the
    // temp folder otherwise.
    const QString link = m.temp.path(dos.startsWith(QLatin1String("C:\\dd"))
                                         ? QStringLiteral("drive_c/dd")
                                         : QStringLiteral("drive_c/windows/temp/linked"));
    why.replace(QStringLiteral("%1"), machine).replace(QStringLiteral("%2"), link);
    QCOMPARE(notes, QStringList{dos + QStringLiteral("\\ (TEMP) was not cleaned: ") + why +
                                QLatin1Char('.')});
    for (const QString& sentinel : sentinels) QCOMPARE(m.temp.read(sentinel), QByteArray("keep"));
    QVERIFY(precious.exists());
    for (const char* drive : {"dosdevices/c:", "dosdevices/x:"})
        QVERIFY(QFileInfo(m.temp.path(QLatin1String(drive))).isSymLink());
    QVERIFY(QFileInfo(m.temp.path(QStringLiteral("drive_c/dd"))).isSymLink());
    QVERIFY(QFileInfo::exists(m.temp.path(QStringLiteral("user.reg"))));
}

// Names Windows could not show and links of every kind in a temporary folder go, as entries of
// their own; what they name outside the folder stays.
void tst_TempFolderCleaner::hostileEntriesGoAndNothingOutside() {
    AppFixture m;
    QTemporaryDir outside;
    QFile precious(outside.filePath(QStringLiteral("precious.txt")));
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.write("keep");
    precious.close();
    m.temp.write(QStringLiteral("drive_c/windows/a/b.tmp/inner.txt"), "keep");
    m.temp.write(QStringLiteral("drive_c/My Documents/thesis.doc"), "keep");
    // Works with raw bytes so that names that are not valid UTF-8, like the \xff\xfe one, reach
    // the file system unchanged.
    const QByteArray temp = QFile::encodeName(m.temp.path(QStringLiteral("drive_c/windows/temp")));
    QVERIFY(QDir().mkpath(QString::fromLocal8Bit(temp)));
    // Names containing backslashes, ".." parts, a newline, invalid UTF-8 bytes and 255 characters,
    // the longest name common Linux file systems allow. Read as DOS paths, some of them point at
    // a/b.tmp or thesis.doc, which must stay.
    const QList<QByteArray> files = {
        "a\\b.tmp",        "~\\..\\..\\My Documents\\thesis.doc",
        "..\\..",          "new\nline.tmp",
        "bad\xff\xfe.tmp", QByteArray(255, 'n'),
    };
    for (const QByteArray& file : files) {
        // O_EXCL fails if the name already exists, so each entry is a new file in the temp folder
        // itself.
        const int fd = ::open((temp + '/' + file).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY2(fd >= 0, file.constData());
        ::close(fd);
    }
    // A folder whose name holds a backslash and "..". The last link below is created inside it.
    QVERIFY(::mkdir((temp + "/dir\xff\\..").constData(), 0755) == 0);
    // Links to the root, to the parent, to drive_c, to nothing, to a file outside and to a folder
    // outside. Each must go as a link, and its target must stay.
    const QList<std::pair<QByteArray, QByteArray>> links = {
        {"root", "/"},
        {"ancestor", ".."},
        {"drive", QFile::encodeName(m.temp.path(QStringLiteral("drive_c")))},
        {"dangling", "/nonexistent/veltrane"},
        {"file", QFile::encodeName(precious.fileName())},
        {"dir\xff\\../outside", QFile::encodeName(outside.path())},
    };
    for (const auto& [name, target] : links)
        QVERIFY(::symlink(target.constData(), (temp + '/' + name).constData()) == 0);

    QCOMPARE(TempFolderCleaner(m.machine.ctx).Clean().notes, QStringList());
    QCOMPARE(Tree(QString::fromLocal8Bit(temp)), QStringList());
    QCOMPARE(m.temp.read(QStringLiteral("drive_c/windows/a/b.tmp/inner.txt")), QByteArray("keep"));
    QCOMPARE(m.temp.read(QStringLiteral("drive_c/My Documents/thesis.doc")), QByteArray("keep"));
    QVERIFY(QFileInfo::exists(m.temp.path(QStringLiteral("drive_c/windows/system.ini"))));
    QVERIFY(QFileInfo::exists(m.temp.path(QStringLiteral("system.reg"))));
    QVERIFY(QFileInfo(m.temp.path(QStringLiteral("dosdevices/c:"))).isSymLink());
    QCOMPARE(Tree(outside.path()), QStringList{"precious.txt"});
}

// Linux would delete the files that the machine's running programs hold open.
void tst_TempFolderCleaner::refusedWhileWineRuns() {
    AppFixture m;
    m.temp.write(QStringLiteral("drive_c/windows/temp/~wrs0001.tmp"), "x");
    // With a wineserver running for the machine, Clean refuses everything. It adds no notes, but
    // Message and Icon report the refusal and name the machine folder.
    FakeWineServer server(m.temp.dir());
    QVERIFY(server.start());
    const TempFolderCleaner::Result result = TempFolderCleaner(m.machine.ctx).Clean();
    QCOMPARE(result.notes, QStringList());
    QCOMPARE(TempFolderCleaner::Message(result),
             QStringLiteral("Windows Temporary Folders were not cleaned: Wine is running on %1: "
                            "close its programs (or run `wineserver -k`) and try again.")
                 .arg(m.temp.dir()));
    QCOMPARE(TempFolderCleaner::Icon(result), int(modDialogs::vbExclamation));
    QVERIFY(QFileInfo::exists(m.temp.path(QStringLiteral("drive_c/windows/temp/~wrs0001.tmp"))));

    server.stop();
    // Once the server is stopped, the same machine is cleaned normally and the planted file goes.
    QCOMPARE(TempFolderCleaner(m.machine.ctx).Clean().notes, QStringList());
    QVERIFY(!QFileInfo::exists(m.temp.path(QStringLiteral("drive_c/windows/temp/~wrs0001.tmp"))));
}

// Sandboxing launchers bind-mount the user's folders into machines; what is mounted below a
// temporary folder is another tree, even on the same file system.
void tst_TempFolderCleaner::mountInsideATempFolderIsNotEntered() {
    AppFixture m;
    QTemporaryDir outside;
    QFile precious(outside.filePath(QStringLiteral("precious.txt")));
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.close();
    m.temp.write(QStringLiteral("drive_c/windows/temp/~wrs0001.tmp"), "x");
    const QString mountPoint = m.temp.path(QStringLiteral("drive_c/windows/temp/sub/home"));
    QVERIFY(QDir().mkpath(mountPoint));
    // A bind mount needs privileges the test may lack; then it is skipped rather than failed.
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("--bind"), outside.path(), mountPoint}) != 0)
        QSKIP("mounting needs root and a mount namespace that allows it");
    // The guard runs however the test leaves, failed checks included. -l detaches the mount even
    // if it is busy.
    auto unmount = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint});
    });
    QCOMPARE(TempFolderCleaner(m.machine.ctx).Clean().notes, QStringList());
    QCOMPARE(Tree(outside.path()), QStringList{"precious.txt"});
    // The file beside the mount point is removed, while the mounted tree keeps its file.
    QVERIFY(!QFileInfo::exists(m.temp.path(QStringLiteral("drive_c/windows/temp/~wrs0001.tmp"))));
}

void tst_TempFolderCleaner::message() {
    // A default Result gives the bare headline and the information icon.
    QCOMPARE(TempFolderCleaner::Message({}),
             QStringLiteral("Windows Temporary Folders have been cleaned."));
    QCOMPARE(TempFolderCleaner::Icon({}), int(modDialogs::vbInformation));
    const TempFolderCleaner::Result notes{{}, {QStringLiteral("a."), QStringLiteral("b.")}};
    // Notes follow the headline after a blank line, each separated by CRLF. The icon stays
    // information even when there are notes.
    QCOMPARE(TempFolderCleaner::Message(notes),
             QStringLiteral("Windows Temporary Folders have been cleaned.\r\n\r\na.\r\nb."));
    QCOMPARE(TempFolderCleaner::Icon(notes), int(modDialogs::vbInformation));
}

QTEST_MAIN(tst_TempFolderCleaner)
#include "tst_tempfoldercleaner.moc"
