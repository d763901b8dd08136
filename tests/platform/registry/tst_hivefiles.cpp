/*
 * Checks HiveFiles, which reads the registry hive files of a Wine prefix into WineHive objects and
 * writes them back. Each test prepares a TempPrefix, gets a hive through hive(), changes it, calls
 * save() or checkSave(), then looks at the file on disk, the error text and any leftover temporary
 * files. The tests fix how a save must behave. It writes a hidden temporary file named like
 * .system.reg.AbC123 and renames it over the hive. It keeps the hive's mode, owner and symbolic
 * link. It refuses while a wineserver runs on the prefix, or when the file changed since it was
 * read. It leaves the old file whole when writing fails. setWriteFunction replaces the write call,
 * which lets a test inject a failure, a crash or a server starting mid-save.
 */
#include "platform/registry/HiveFiles.h"
#include "platform/registry/WineHive.h"
#include "support/core/FakeWineServer.h"
#include "support/core/OrdinaryUser.h"
#include "support/core/TempPrefix.h"
#include "support/core/TestPaths.h"
#include "support/core/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A hive body with one key and a dword value A of 1; TempPrefix(kBody) puts it into system.reg.
const QByteArray kBody =
    "\n[Software\\\\Vendor] 1797185148\n#time=1dd8b2c94ea13ea\n\"A\"=dword:00000001\n";

// A full system.reg from the test data folder. It returns an empty array when the file can't be
// opened, and the tests that use it then fail at hive(). It is large enough that a save of it goes
// through several write calls.
QByteArray wineSystemHive() {
    QFile file(testDataDir() + QStringLiteral("/platform/fixtures/wine8/system.reg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a value of type 4 whose four data bytes are value followed by three zeros; the tests
// compare its data with what HiveFiles reads from a dword:0000000N line, such as dword("A", 2)
// against dword:00000002.
HiveValue dword(const QString& name, char value) {
    return {name, 4, QByteArray(1, value) + QByteArray(3, '\0')};
}

// Lists the hidden .name.reg.* files in the folder, the names a save's temporary file takes, so
// that an unfinished or uncleaned save shows up here.
QStringList leftovers(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral(".*.reg.*")}, QDir::Files | QDir::Hidden);
}

}  // namespace

class TestHiveFiles : public QObject {
    Q_OBJECT

private slots:
    void missingFileIsEmptyAndCreatedOnlyWhenWritten();
    void outsideChangeIsReadAgain();
    void malformedHiveIsRefusedAndNeverWritten();
    void savedHiveReadsBackAndKeepsPermissions();
    void failedWriteLeavesOldHiveWhole();
    void crashMidSaveLeavesOldHiveWhole();
    void saveIsRefusedWhileWineRuns();
    void serverOfUpstreamWineIsSeenToo();
    void serverUnderAnotherTmpDirIsSeen();
    void serverStartedDuringSaveStopsTheRename();
    void temporaryFilesOfKilledSavesAreRemoved();
    void checkSaveFindsWhatWouldFail();
    void hiveBehindSymbolicLinkIsSavedWhereItLives();
    void readOnlyHiveIsNotReplaced();
    void hiveChangedOnDiskSinceReadIsNotOverwritten();
    void saveKeepsTheOwner();
};

// A missing user.reg reads as an empty hive. Saving it unchanged succeeds without creating the
// file, so user.reg first appears once a key is made, and it then starts with the user hive
// header.
void TestHiveFiles::missingFileIsEmptyAndCreatedOnlyWhenWritten() {
    TempPrefix prefix(kBody);
    QFile::remove(prefix.path(QStringLiteral("user.reg")));
    HiveFiles files(prefix.dir());
    WineHive* hive = files.hive(HiveId::CurrentUser);
    QVERIFY(hive);
    QVERIFY(hive->subkeys(QString()).isEmpty());
    QVERIFY(files.save(HiveId::CurrentUser));
    QVERIFY(!QFile::exists(files.path(HiveId::CurrentUser)));

    hive->createKey(QStringLiteral("Software\\Veltrane"));
    QVERIFY(files.save(HiveId::CurrentUser));
    const QByteArray written = prefix.read(QStringLiteral("user.reg"));
    QVERIFY(
        written.startsWith("WINE REGISTRY Version 2\n;; All keys relative to "
                           "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win32\n"));
    QVERIFY(written.contains("\n[Software\\\\Veltrane] "));
}

// While the file is unchanged, hive() returns the same object with the same generation. After
// another program rewrites system.reg, the generation changes and the new value 2 is seen.
void TestHiveFiles::outsideChangeIsReadAgain() {
    TempPrefix prefix(kBody);
    HiveFiles files(prefix.dir());
    QString error;
    WineHive* hive = files.hive(HiveId::LocalMachine, &error);
    QVERIFY2(hive, qPrintable(error));
    const quint64 generation = files.generation(HiveId::LocalMachine);
    QCOMPARE(files.hive(HiveId::LocalMachine), hive);
    QCOMPARE(files.generation(HiveId::LocalMachine), generation);

    prefix.write(QStringLiteral("system.reg"),
                 TempPrefix::systemHeader() + "\n[Software\\\\Vendor] 1\n\"A\"=dword:00000002\n");
    hive = files.hive(HiveId::LocalMachine);
    QVERIFY(hive);
    QVERIFY(files.generation(HiveId::LocalMachine) != generation);
    QCOMPARE(hive->value(QStringLiteral("Software\\Vendor"), QStringLiteral("A"))->data,
             dword(QStringLiteral("A"), 2).data);

    // Our own save is not an outside change.
    QVERIFY(hive->setValue(QStringLiteral("Software\\Vendor"), dword(QStringLiteral("A"), 3)));
    QVERIFY(files.save(HiveId::LocalMachine));
    // After our own save, hive() keeps the same object and generation, so the file just written is
    // not read back as an outside change.
    const quint64 saved = files.generation(HiveId::LocalMachine);
    QCOMPARE(files.hive(HiveId::LocalMachine), hive);
    QCOMPARE(files.generation(HiveId::LocalMachine), saved);
}

// A value with bad hex makes the whole hive refused, and the error gives the file path and line.
// save then fails with the same location and leaves the file byte for byte as it was.
void TestHiveFiles::malformedHiveIsRefusedAndNeverWritten() {
    TempPrefix prefix(kBody + "\"B\"=hex:zz\n");
    const QByteArray before = prefix.read(QStringLiteral("system.reg"));
    HiveFiles files(prefix.dir());
    QString error;
    QVERIFY(!files.hive(HiveId::LocalMachine, &error));
    QCOMPARE(error, files.path(HiveId::LocalMachine) + QStringLiteral(", line 9: malformed value"));
    QVERIFY(!files.save(HiveId::LocalMachine, &error));
    QVERIFY2(error.contains(files.path(HiveId::LocalMachine)) &&
                 error.contains(QStringLiteral("line 9")),
             qPrintable(error));
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == before);

    // Mended on disk, it reads again.
    prefix.write(QStringLiteral("system.reg"), TempPrefix::systemHeader() + kBody);
    // A failed read is not kept: once the file is mended, hive() reads it again.
    QVERIFY(files.hive(HiveId::LocalMachine));
}

// The mode is set to 0640 before the save and checked after it: the new file takes the mode of the
// file it replaces, and a fresh HiveFiles reads the saved value B back.
void TestHiveFiles::savedHiveReadsBackAndKeepsPermissions() {
    TempPrefix prefix(kBody);
    const QByteArray path = QFile::encodeName(prefix.path(QStringLiteral("system.reg")));
    QCOMPARE(::chmod(path.constData(), 0640), 0);
    HiveFiles files(prefix.dir());
    WineHive* hive = files.hive(HiveId::LocalMachine);
    QVERIFY(hive->setValue(QStringLiteral("Software\\Vendor"), dword(QStringLiteral("B"), 7)));
    QString error;
    QVERIFY2(files.save(HiveId::LocalMachine, &error), qPrintable(error));

    struct stat st;
    QCOMPARE(::stat(path.constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QVERIFY(leftovers(prefix.dir()).isEmpty());
    HiveFiles fresh(prefix.dir());
    QCOMPARE(fresh.hive(HiveId::LocalMachine)
                 ->value(QStringLiteral("Software\\Vendor"), QStringLiteral("B"))
                 ->data,
             dword(QStringLiteral("B"), 7).data);
}

void TestHiveFiles::failedWriteLeavesOldHiveWhole() {
    TempPrefix prefix;
    prefix.write(QStringLiteral("system.reg"), wineSystemHive());
    const QByteArray before = prefix.read(QStringLiteral("system.reg"));
    HiveFiles files(prefix.dir());
    WineHive* hive = files.hive(HiveId::LocalMachine);
    QVERIFY(hive);
    hive->createKey(QStringLiteral("Software\\Veltrane"));
    // Each call writes at most 4096 bytes and reports a short write, and a call of 4096 bytes or
    // fewer fails with ENOSPC. The save therefore puts part of the hive into the temporary file
    // before it fails, and it must still remove that file and leave system.reg untouched.
    files.setWriteFunction([](int fd, const char* data, qint64 size) -> qint64 {
        if (size > 4096) return ::write(fd, data, 4096);
        errno = ENOSPC;
        return -1;
    });
    QString error;
    QVERIFY(!files.save(HiveId::LocalMachine, &error));
    QCOMPARE(error, QStringLiteral("Could not save %1: %2")
                        .arg(files.path(HiveId::LocalMachine),
                             QString::fromLocal8Bit(std::strerror(ENOSPC))));
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == before);
    QVERIFY(leftovers(prefix.dir()).isEmpty());

    // discardChanges drops the unsaved key, so the hive again matches the file on disk.
    files.discardChanges(HiveId::LocalMachine);
    QVERIFY(!files.hive(HiveId::LocalMachine)->hasKey(QStringLiteral("Software\\Veltrane")));
}

void TestHiveFiles::crashMidSaveLeavesOldHiveWhole() {
    TempPrefix prefix;
    prefix.write(QStringLiteral("system.reg"), wineSystemHive());
    const QByteArray before = prefix.read(QStringLiteral("system.reg"));
    HiveFiles files(prefix.dir());
    QVERIFY(files.hive(HiveId::LocalMachine));
    files.hive(HiveId::LocalMachine)->createKey(QStringLiteral("Software\\Veltrane"));
    // The writer dies half-way through the new file.
    files.setWriteFunction([](int fd, const char* data, qint64 size) -> qint64 {
        ::write(fd, data, size / 2);
        ::kill(::getpid(), SIGKILL);
        return -1;
    });
    // The save runs in a forked child so that SIGKILL ends only the child; the parent's HiveFiles
    // still holds the unsaved key for the save that follows.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        files.save(HiveId::LocalMachine);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The child must die from the signal in the middle of writing, not return from save.
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == before);
    QCOMPARE(leftovers(prefix.dir()).size(), 1);  // the half-written file, never renamed

    // With plain writes restored, the next save succeeds. The result is parsed directly with
    // WineHive::parse, so the check does not depend on what HiveFiles has in memory.
    files.setWriteFunction(
        [](int fd, const char* data, qint64 size) -> qint64 { return ::write(fd, data, size); });
    QString error;
    QVERIFY2(files.save(HiveId::LocalMachine, &error), qPrintable(error));
    QString parseError;
    const auto saved = WineHive::parse(prefix.read(QStringLiteral("system.reg")),
                                       QStringLiteral("system.reg"), &parseError);
    QVERIFY2(saved, qPrintable(parseError));
    QVERIFY(saved->hasKey(QStringLiteral("Software\\Veltrane")));
    QVERIFY(leftovers(prefix.dir()).isEmpty());  // the killed save's file went with this save
}

void TestHiveFiles::saveIsRefusedWhileWineRuns() {
    TempPrefix prefix(kBody);
    const QByteArray before = prefix.read(QStringLiteral("system.reg"));
    FakeWineServer server(prefix.dir());
    QVERIFY(!WineServerRunning(prefix.dir()));  // a lock file left by a server that exited
    QVERIFY(server.start());
    QVERIFY(WineServerRunning(prefix.dir()));

    HiveFiles files(prefix.dir());
    WineHive* hive = files.hive(HiveId::LocalMachine);
    QVERIFY(hive->setValue(QStringLiteral("Software\\Vendor"), dword(QStringLiteral("A"), 5)));
    QString error;
    QVERIFY(!files.save(HiveId::LocalMachine, &error));
    // The refusal names both the hive path and the prefix and tells how to stop Wine; the file on
    // disk stays as it was.
    QCOMPARE(error, QStringLiteral("Could not save %1: Wine is running on %2: close its programs "
                                   "(or run `wineserver -k`) and try again")
                        .arg(files.path(HiveId::LocalMachine), prefix.dir()));
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == before);

    // Once the server stops, the same unsaved change saves, so a refused save keeps the change in
    // memory.
    server.stop();
    QVERIFY(!WineServerRunning(prefix.dir()));
    QVERIFY2(files.save(HiveId::LocalMachine, &error), qPrintable(error));
    QVERIFY(prefix.read(QStringLiteral("system.reg")).contains("\"A\"=dword:00000005\n"));
}

void TestHiveFiles::serverOfUpstreamWineIsSeenToo() {
    TempPrefix prefix(kBody);
    FakeWineServer server(prefix.dir(), FakeWineServer::Layout::Upstream);
    // In the Upstream layout no wineserver file is in the prefix, yet the running server must
    // still be detected.
    QVERIFY(!QFile::exists(prefix.path(QStringLiteral("wineserver"))));
    QVERIFY(!WineServerRunning(prefix.dir()));
    QVERIFY(server.start());
    QVERIFY(WineServerRunning(prefix.dir()));
    server.stop();
    QVERIFY(!WineServerRunning(prefix.dir()));
}

void TestHiveFiles::serverUnderAnotherTmpDirIsSeen() {
    TempPrefix prefix(kBody);
    const QByteArray before = prefix.read(QStringLiteral("system.reg"));
    // With the DebianOtherTmpDir layout the server is still detected, and the save is refused with
    // the usual message.
    FakeWineServer server(prefix.dir(), FakeWineServer::Layout::DebianOtherTmpDir);
    QVERIFY(!WineServerRunning(prefix.dir()));
    QVERIFY(server.start());
    QVERIFY(WineServerRunning(prefix.dir()));
    HiveFiles files(prefix.dir());
    QVERIFY(files.hive(HiveId::LocalMachine)
                ->setValue(QStringLiteral("Software\\Vendor"), dword(QStringLiteral("A"), 5)));
    QString error;
    QVERIFY(!files.save(HiveId::LocalMachine, &error));
    QVERIFY2(error.contains(QStringLiteral("Wine is running on %1").arg(prefix.dir())),
             qPrintable(error));
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == before);
    server.stop();
    QVERIFY(!WineServerRunning(prefix.dir()));
}

// The server check must also hold after the temporary file is written and before the rename: a
// server that starts during the write still stops the save, and the temporary file is removed.
void TestHiveFiles::serverStartedDuringSaveStopsTheRename() {
    TempPrefix prefix;
    prefix.write(QStringLiteral("system.reg"), wineSystemHive());
    const QByteArray before = prefix.read(QStringLiteral("system.reg"));
    FakeWineServer server(prefix.dir(), FakeWineServer::Layout::DebianOtherTmpDir);
    HiveFiles files(prefix.dir());
    QVERIFY(files.hive(HiveId::LocalMachine));
    files.hive(HiveId::LocalMachine)->createKey(QStringLiteral("Software\\Veltrane"));
    // Wine starts on the prefix while the new hive is being written.
    bool started = false;
    files.setWriteFunction([&](int fd, const char* data, qint64 size) -> qint64 {
        // Only the first write call starts the server; later calls just write.
        if (!started) started = server.start();
        return ::write(fd, data, size);
    });
    QString error;
    QVERIFY(!files.save(HiveId::LocalMachine, &error));
    QVERIFY(started);
    QCOMPARE(error, QStringLiteral("Could not save %1: Wine is running on %2: close its programs "
                                   "(or run `wineserver -k`) and try again")
                        .arg(files.path(HiveId::LocalMachine), prefix.dir()));
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == before);
    QVERIFY(leftovers(prefix.dir()).isEmpty());
}

// Only hidden names made of .system.reg. and exactly six letters or digits count as a killed
// save's file, and only those are removed. A seventh character, a dash, a missing leading dot or
// another hive's name keeps a file.
void TestHiveFiles::temporaryFilesOfKilledSavesAreRemoved() {
    TempPrefix prefix(kBody);
    const QStringList stale = {QStringLiteral(".system.reg.AbC123"),
                               QStringLiteral(".system.reg.zz9ZZ9")};
    // Names not of a save of system.reg, and the file of a save still running (it holds the
    // lock), stay.
    const QStringList kept = {
        QStringLiteral(".system.reg.Live01"), QStringLiteral(".system.reg.AbC1234"),
        QStringLiteral(".system.reg.Ab-123"), QStringLiteral("system.reg.AbC123"),
        QStringLiteral(".user.reg.AbC123"),   QStringLiteral(".system.ini.AbC123")};
    for (const QString& name : stale + kept) prefix.write(name, "left behind\n");
    // An exclusive flock on .system.reg.Live01 marks it as the file of a save still running, so
    // the save must leave it even though its name matches.
    const int live = ::open(QFile::encodeName(prefix.path(kept.first())).constData(), O_RDONLY);
    QVERIFY(live >= 0);
    QCOMPARE(::flock(live, LOCK_EX), 0);

    HiveFiles files(prefix.dir());
    QVERIFY(files.hive(HiveId::LocalMachine)
                ->setValue(QStringLiteral("Software\\Vendor"), dword(QStringLiteral("A"), 2)));
    QString error;
    QVERIFY2(files.save(HiveId::LocalMachine, &error), qPrintable(error));
    ::close(live);
    for (const QString& name : stale) QVERIFY2(!QFile::exists(prefix.path(name)), qPrintable(name));
    for (const QString& name : kept) QVERIFY2(QFile::exists(prefix.path(name)), qPrintable(name));
}

// checkSave must report, without writing anything, the same error that save would give.
void TestHiveFiles::checkSaveFindsWhatWouldFail() {
    TempPrefix prefix(kBody);
    HiveFiles files(prefix.dir());
    QVERIFY(files.hive(HiveId::LocalMachine));
    QVERIFY(files.checkSave(HiveId::LocalMachine));  // nothing to save
    const QString path = files.path(HiveId::LocalMachine);
    // A read-only hive, then a read-only folder.
    const QByteArray result = RunAsOrdinaryUser({prefix.dir()}, [&] {
        const auto attempt = [&](bool save) {
            HiveFiles mine(prefix.dir());
            mine.hive(HiveId::LocalMachine)
                ->setValue(QStringLiteral("Software\\Vendor"), dword(QStringLiteral("A"), 2));
            QString error;
            const bool ok = save ? mine.save(HiveId::LocalMachine, &error)
                                 : mine.checkSave(HiveId::LocalMachine, &error);
            return (ok ? QByteArray("ok") : error.toUtf8()) + '\n';
        };
        const QByteArray file = QFile::encodeName(path);
        const QByteArray folder = QFile::encodeName(prefix.dir());
        ::chmod(file.constData(), 0444);
        QByteArray out = attempt(false);
        ::chmod(file.constData(), 0644);
        ::chmod(folder.constData(), 0555);
        out += attempt(false) + attempt(true);
        ::chmod(folder.constData(), 0755);
        return out;
    });
    // All three attempts, checkSave on the read-only file, checkSave on the read-only folder and
    // save on the read-only folder, must give the same EACCES error naming the hive.
    const QString denied = QStringLiteral("Could not save %1: %2\n")
                               .arg(path, QString::fromLocal8Bit(std::strerror(EACCES)));
    QCOMPARE(QString::fromUtf8(result), denied + denied + denied);
    QVERIFY(!prefix.read(QStringLiteral("system.reg")).contains("\"A\"=dword:00000002"));
}

// system.reg is a link to hives/system.reg. The save must write the link's target and leave
// system.reg a symbolic link, not turn it into a plain file.
void TestHiveFiles::hiveBehindSymbolicLinkIsSavedWhereItLives() {
    TempPrefix prefix(kBody);
    const QString real = prefix.path(QStringLiteral("hives/system.reg"));
    prefix.write(QStringLiteral("hives/system.reg"), prefix.read(QStringLiteral("system.reg")));
    QFile::remove(prefix.path(QStringLiteral("system.reg")));
    QVERIFY(QFile::link(real, prefix.path(QStringLiteral("system.reg"))));
    HiveFiles files(prefix.dir());
    QVERIFY(files.hive(HiveId::LocalMachine)
                ->setValue(QStringLiteral("Software\\Vendor"), dword(QStringLiteral("A"), 9)));
    QVERIFY(files.save(HiveId::LocalMachine));
    QVERIFY(QFileInfo(prefix.path(QStringLiteral("system.reg"))).isSymLink());
    QVERIFY(prefix.read(QStringLiteral("hives/system.reg")).contains("\"A\"=dword:00000009\n"));
}

// Run with no rights beyond the mode bits: root could write the file anyway.
void TestHiveFiles::readOnlyHiveIsNotReplaced() {
    TempPrefix prefix(kBody);
    const QString path = prefix.path(QStringLiteral("system.reg"));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = prefix.read(QStringLiteral("system.reg"));
    const QString expected = QStringLiteral("Could not save %1: %2")
                                 .arg(path, QString::fromLocal8Bit(std::strerror(EACCES)));
    // The lambda's result tells the failures apart: 1 the hive could not be read or changed, 2 the
    // save succeeded, 3 the error text differs.
    const int result = Unprivileged::Run(prefix.dir(), [&] {
        HiveFiles files(prefix.dir());
        WineHive* hive = files.hive(HiveId::LocalMachine);
        if (!hive ||
            !hive->setValue(QStringLiteral("Software\\Vendor"), dword(QStringLiteral("A"), 9)))
            return 1;
        QString error;
        if (files.save(HiveId::LocalMachine, &error)) return 2;
        return error == expected ? 0 : 3;
    });
    QCOMPARE(result, 0);
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == before);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The 0444 mode set before the save is still in place, and no temporary file is left.
    QCOMPARE(st.st_mode & 07777, mode_t(0444));
    QVERIFY(leftovers(prefix.dir()).isEmpty());
}

// Another program (Wine, regedit) wrote the hive after we read it: our save would undo its
// change, so it is refused and the file keeps what the other program wrote.
void TestHiveFiles::hiveChangedOnDiskSinceReadIsNotOverwritten() {
    TempPrefix prefix(kBody);
    HiveFiles files(prefix.dir());
    QVERIFY(files.hive(HiveId::LocalMachine)
                ->setValue(QStringLiteral("Software\\Vendor"), dword(QStringLiteral("B"), 7)));
    // theirs adds value C. Our hive in memory has B but not C, so writing it would lose C.
    const QByteArray theirs = TempPrefix::systemHeader() + kBody + "\"C\"=dword:00000003\n";
    prefix.write(QStringLiteral("system.reg"), theirs);
    QString error;
    QVERIFY(!files.save(HiveId::LocalMachine, &error));
    QCOMPARE(error, QStringLiteral("Could not save %1: the file changed on disk since it was read; "
                                   "try again")
                        .arg(files.path(HiveId::LocalMachine)));
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == theirs);
    QVERIFY(leftovers(prefix.dir()).isEmpty());
}

// A save must not take the hive away from the machine's user: root saving it (sudo, a system
// service) keeps its owner, and any user keeps its group and mode.
void TestHiveFiles::saveKeepsTheOwner() {
    // Run as root, the test hands the file to ids 65534 so the save must restore an owner other
    // than its own; an ordinary user keeps its own id and changes only the group.
    uid_t owner = 65534;
    gid_t group = 65534;
    if (::geteuid() != 0) {
        // An ordinary user can give its file only to another group it belongs to.
        owner = ::geteuid();
        // getgroups fails with a count of -1 when there are more than 256 groups. The
        // std::max(count, 0) treats that as no groups, and the test is then skipped.
        gid_t groups[256];
        const int count = ::getgroups(256, groups);
        const auto other = std::find_if(groups, groups + std::max(count, 0),
                                        [](gid_t g) { return g != ::getegid(); });
        if (other == groups + std::max(count, 0))
            QSKIP("this user belongs to no second group to give the hive to");
        group = *other;
    }
    TempPrefix prefix(kBody);
    const QByteArray path = QFile::encodeName(prefix.path(QStringLiteral("system.reg")));
    // The owner, group and 0640 mode set here are what the save must keep.
    QCOMPARE(::chown(path.constData(), owner, group), 0);
    QCOMPARE(::chmod(path.constData(), 0640), 0);
    HiveFiles files(prefix.dir());
    QVERIFY(files.hive(HiveId::LocalMachine)
                ->setValue(QStringLiteral("Software\\Vendor"), dword(QStringLiteral("A"), 4)));
    QString error;
    QVERIFY2(files.save(HiveId::LocalMachine, &error), qPrintable(error));
    struct stat st;
    QCOMPARE(::stat(path.constData(), &st), 0);
    QCOMPARE(st.st_uid, owner);
    QCOMPARE(st.st_gid, group);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QVERIFY(prefix.read(QStringLiteral("system.reg")).contains("\"A\"=dword:00000004\n"));
}

QTEST_GUILESS_MAIN(TestHiveFiles)
#include "tst_hivefiles.moc"
