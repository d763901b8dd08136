/*
 * Builds a small Wine-style prefix with TempPrefix and asks DosFileLookup whether DOS paths name
 * regular files, comparing against hand-set answers. The fixture covers letter case, separators,
 * dot parts, hidden and read-only files, symlinks, a second drive mapped through dosdevices, and
 * many kinds of missing target. ToHost is also checked to agree with Prefix::toHost, so both
 * mapping paths give the same host file. Every data row builds its own fresh machine.
 */
#include "platform/machine/DosFileLookup.h"
#include "platform/machine/Prefix.h"
#include "support/core/TempPrefix.h"

#include <QFile>
#include <QtTest>

#include <sys/xattr.h>

// Whether a DOS path names a file of the machine, as the registry finders ask it.
class tst_DosFileLookup : public QObject {
    Q_OBJECT

private slots:
    void isFile_data();
    void isFile();
    void hiddenBySystemAttributeIsAFile();
    void mapsLikeThePrefix_data();
    void mapsLikeThePrefix();
};

namespace {

// The caller owns the returned machine. Both data-driven slots hold it in a unique_ptr.
TempPrefix* MakeMachine() {
    auto* machine = new TempPrefix;
    machine->write(QStringLiteral("drive_c/windows/system/mfc42.dll"), "MZ");
    machine->write(QStringLiteral("drive_c/windows/system/.hidden.dll"), "MZ");
    machine->write(QStringLiteral("drive_c/Program Files/App/App.exe"), "MZ");
    machine->write(QStringLiteral("drive_c/windows/system/locked.dll"), "MZ");
    // The owner may only read this file, yet it must still count as a file.
    QFile::setPermissions(machine->path(QStringLiteral("drive_c/windows/system/locked.dll")),
                          QFile::ReadOwner);
    // A directory with a file-like name must not count as a file.
    QDir().mkpath(machine->path(QStringLiteral("drive_c/windows/system/folder.dll")));
    // The link target is relative to the link's own folder.
    machine->link(QStringLiteral("drive_c/windows/system/linked.dll"), QStringLiteral("mfc42.dll"));
    // Links to a target that does not exist.
    machine->link(QStringLiteral("drive_c/windows/system/dangling.dll"),
                  QStringLiteral("gone.dll"));
    machine->write(QStringLiteral("outside/d.dll"), "MZ");
    // The dosdevices entry makes D: the outside folder, so D:\D.DLL maps to outside/d.dll.
    machine->link(QStringLiteral("dosdevices/d:"), machine->path(QStringLiteral("outside")));
    return machine;
}

}  // namespace

void tst_DosFileLookup::isFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("file");
    QTest::newRow("exact") << "C:\\windows\\system\\mfc42.dll" << true;
    // Each host name has a different case from the DOS path, so every part is matched regardless
    // of case.
    QTest::newRow("letter case of every part") << "c:\\WINDOWS\\SYSTEM\\MFC42.DLL" << true;
    QTest::newRow("forward slashes") << "C:/Windows/System/Mfc42.dll" << true;
    QTest::newRow("dot and dot-dot") << "C:\\WINDOWS\\.\\INF\\..\\SYSTEM\\MFC42.DLL" << true;
    // A path that begins at the root with no drive letter is looked up on C:.
    QTest::newRow("no drive letter is C:") << "\\Program Files\\app\\app.exe" << true;
    QTest::newRow("blank in the path") << "C:\\PROGRAM FILES\\APP\\APP.EXE" << true;
    QTest::newRow("hidden by a dot name") << "C:\\WINDOWS\\SYSTEM\\.HIDDEN.DLL" << true;
    QTest::newRow("read-only") << "C:\\WINDOWS\\SYSTEM\\LOCKED.DLL" << true;
    QTest::newRow("link to a file") << "C:\\WINDOWS\\SYSTEM\\LINKED.DLL" << true;
    QTest::newRow("other drive") << "D:\\D.DLL" << true;
    QTest::newRow("missing file") << "C:\\WINDOWS\\SYSTEM\\VB40032.DLL" << false;
    QTest::newRow("missing folder") << "C:\\Program Files\\Hover!\\HOVER.EXE" << false;
    QTest::newRow("a folder") << "C:\\WINDOWS\\SYSTEM\\FOLDER.DLL" << false;
    QTest::newRow("dangling link") << "C:\\WINDOWS\\SYSTEM\\DANGLING.DLL" << false;
    QTest::newRow("unknown drive") << "Q:\\WINDOWS\\SYSTEM\\MFC42.DLL" << false;
    // A network path has no drive and never resolves.
    QTest::newRow("network name") << "\\\\server\\share\\mfc42.dll" << false;
    QTest::newRow("empty") << "" << false;
    // An embedded NUL must not cut the path down to the existing file. The whole string names
    // nothing.
    QTest::newRow("zero character cuts nothing short")
        << QStringLiteral("C:\\WINDOWS\\SYSTEM\\MFC42.DLL") + QChar(0) + QStringLiteral("x")
        << false;
}

void tst_DosFileLookup::isFile() {
    QFETCH(QString, path);
    QFETCH(bool, file);
    std::unique_ptr<TempPrefix> machine(MakeMachine());
    Prefix prefix(machine->dir());
    DosFileLookup lookup(prefix);
    QCOMPARE(lookup.IsFile(path), file);
    // A second question is answered from the listings read for the first.
    QCOMPARE(lookup.IsFile(path), file);
}

void tst_DosFileLookup::hiddenBySystemAttributeIsAFile() {
    TempPrefix machine;
    machine.write(QStringLiteral("drive_c/windows/system/shared.dll"), "MZ");
    // Wine keeps the hidden and system attributes of a file in this extended attribute.
    const QByteArray host =
        QFile::encodeName(machine.path(QStringLiteral("drive_c/windows/system/shared.dll")));
    // Three bytes are written with no terminator. A nonzero return means the file system refuses
    // user attributes, and the check is skipped rather than failed.
    if (::setxattr(host.constData(), "user.DOSATTRIB", "0x6", 3, 0) != 0)
        QSKIP("this file system keeps no user extended attributes");
    Prefix prefix(machine.dir());
    QVERIFY(DosFileLookup(prefix).IsFile(QStringLiteral("C:\\WINDOWS\\SYSTEM\\SHARED.DLL")));
}

void tst_DosFileLookup::mapsLikeThePrefix_data() {
    QTest::addColumn<QString>("path");
    // The rows cover a file, a path that does not exist yet, a drive root, dot-dot above the root
    // and a path through a file. ToHost must agree with Prefix::toHost in each case.
    for (const char* path :
         {"C:\\WINDOWS\\SYSTEM\\MFC42.DLL", "c:\\program files\\APP\\new\\x.exe", "D:\\",
          "D:\\d.dll", "C:\\..\\..\\windows", "C:\\WINDOWS\\SYSTEM\\FOLDER.DLL\\inner"})
        QTest::newRow(path) << QString::fromLatin1(path);
}

void tst_DosFileLookup::mapsLikeThePrefix() {
    QFETCH(QString, path);
    std::unique_ptr<TempPrefix> machine(MakeMachine());
    Prefix prefix(machine->dir());
    QCOMPARE(DosFileLookup(prefix).ToHost(path), prefix.toHost(path));
}

QTEST_GUILESS_MAIN(tst_DosFileLookup)
#include "tst_dosfilelookup.moc"
