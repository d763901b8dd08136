#include "maintenance/TempFolderCleaner.h"
#include "support/AppFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The machine's environment as the user hive holds it: name -> DOS text ("" for empty).
QByteArray Environment(const QList<std::pair<QByteArray, QByteArray>>& values) {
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
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}

// A temporary folder full of what a cleaner meets, under the prefix-relative folder.
void Fill(const TempPrefix& temp, const QString& folder) {
    temp.write(folder + QStringLiteral("/~df1234.tmp"), "x");
    temp.write(folder + QStringLiteral("/.hidden"), "x");
    temp.write(folder + QStringLiteral("/setup/disk1/data.cab"), "x");
    temp.write(folder + QStringLiteral("/setup/readme.txt"), "x");
    temp.write(folder + QStringLiteral("/keep.txt"), "x");
    QDir().mkpath(temp.path(folder + QStringLiteral("/empty")));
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
    void message();
};

void tst_TempFolderCleaner::cleansTheThreeFoldersAndKeepsThem() {
    AppFixture m({}, Environment({{"TEMP", "C:\\Users\\Temp"}, {"TMP", "c:\\TMP"}}));
    Fill(m.temp, QStringLiteral("drive_c/Users/Temp"));
    Fill(m.temp, QStringLiteral("drive_c/tmp"));
    Fill(m.temp, QStringLiteral("drive_c/windows/temp"));
    m.temp.write(QStringLiteral("drive_c/windows/win.ini"), "x");
    m.temp.write(QStringLiteral("drive_c/Users/other.txt"), "x");
    int visited = 0;
    QCOMPARE(TempFolderCleaner(m.machine.ctx, [&visited] { ++visited; }).Clean(), QStringList());
    for (const char* folder : {"drive_c/Users/Temp", "drive_c/tmp", "drive_c/windows/temp"})
        QCOMPARE(Tree(m.temp.path(QLatin1String(folder))), QStringList{"keep.txt"});
    QVERIFY(QFileInfo::exists(m.temp.path(QStringLiteral("drive_c/windows/win.ini"))));
    QVERIFY(QFileInfo::exists(m.temp.path(QStringLiteral("drive_c/Users/other.txt"))));
    QVERIFY(visited >= 3 * 7);
}

void tst_TempFolderCleaner::linkOutOfTheFolderSurvivesWithItsTarget() {
    AppFixture m;
    QTemporaryDir outside;
    QFile precious(outside.filePath(QStringLiteral("precious.txt")));
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.close();
    m.temp.link(QStringLiteral("drive_c/windows/temp/outside"), outside.path());
    m.temp.link(QStringLiteral("drive_c/windows/temp/sub/file"), precious.fileName());
    m.temp.link(QStringLiteral("drive_c/windows/temp/system"),
                m.temp.path(QStringLiteral("drive_c/windows")));
    QCOMPARE(TempFolderCleaner(m.machine.ctx).Clean(), QStringList());
    QCOMPARE(Tree(m.temp.path(QStringLiteral("drive_c/windows/temp"))), QStringList());
    QCOMPARE(Tree(outside.path()), QStringList{"precious.txt"});
    QVERIFY(QFileInfo::exists(m.temp.path(QStringLiteral("drive_c/windows/system.ini"))));
}

void tst_TempFolderCleaner::missingFoldersAreMade() {
    AppFixture m({}, Environment({{"TEMP", "C:\\Users\\New\\Temp"}}));
    QCOMPARE(TempFolderCleaner(m.machine.ctx).Clean(), QStringList());
    QVERIFY(QFileInfo(m.temp.path(QStringLiteral("drive_c/Users/New/Temp"))).isDir());
    QVERIFY(QFileInfo(m.temp.path(QStringLiteral("drive_c/windows/TEMP"))).isDir());
}

void tst_TempFolderCleaner::unsafeFoldersAreSkippedAndNamed_data() {
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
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

void tst_TempFolderCleaner::unsafeFoldersAreSkippedAndNamed() {
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QString, note);
    QTemporaryDir host;  // stands in for the host's root folder that Z: names
    // The Windows folder is one level down, so that a folder can hold it without being a root.
    AppFixture m({}, Environment({{variable, value},
                                  {"windir", "C:\\OS\\WINDOWS"},
                                  {variable == "TEMP" ? "TMP" : "TEMP", "C:\\OS\\WINDOWS\\TEMP"}}));
    m.temp.link(QStringLiteral("dosdevices/z:"), host.path());
    m.temp.write(QStringLiteral("drive_c/OS/WINDOWS/win.ini"), "x");
    QDir().mkpath(host.path() + QStringLiteral("/tmp"));
    QFile hostFile(host.path() + QStringLiteral("/tmp/user-file"));
    QVERIFY(hostFile.open(QIODevice::WriteOnly));
    hostFile.close();
    m.temp.write(QStringLiteral("drive_c/top.txt"), "x");
    m.temp.write(QStringLiteral("drive_c/windows/win.ini"), "x");

    const QStringList notes = TempFolderCleaner(m.machine.ctx).Clean();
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
    m.temp.link(QStringLiteral("drive_c/windows/temp"), outside.path());
    const QStringList notes = TempFolderCleaner(m.machine.ctx).Clean();
    QCOMPARE(notes.size(), 3);
    QVERIFY2(notes.first().startsWith(QStringLiteral(
                 "C:\\WINDOWS\\TEMP\\ (TEMP) was not cleaned: it is outside the Windows machine")),
             qPrintable(notes.first()));
    QVERIFY(precious.exists());
}

void tst_TempFolderCleaner::message() {
    QCOMPARE(TempFolderCleaner::Message({}),
             QStringLiteral("Windows Temporary Folders have been cleaned."));
    QCOMPARE(TempFolderCleaner::Message({QStringLiteral("a."), QStringLiteral("b.")}),
             QStringLiteral("Windows Temporary Folders have been cleaned.\r\n\r\na.\r\nb."));
}

QTEST_MAIN(tst_TempFolderCleaner)
#include "tst_tempfoldercleaner.moc"
