/*
 * Tests WriteFileAtomically and RemoveStaleTemporaries on a temporary host holding a machine
 * folder, its windows folder, an outside folder and a sibling folder named like the machine's. The
 * checks cover content replacement that keeps mode and owner, new files that follow the umask,
 * links refused outright without a machine folder, and links followed only when they resolve to a
 * file inside the machine. They also cover leftover temporaries that are removed only when they
 * are unlocked files named after the same file. The helpers inspect entries with lstat and
 * readlink so that links are seen as links, and they compare sorted folder listings to catch stray
 * temporaries.
 */
#include "platform/files/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns a marker on failure, so a missing file never compares equal to empty content.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Creates parent folders first. A failed write is silent; the later comparisons catch it.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// lstat describes a link itself rather than its target. On failure the zeroed struct makes isLink
// false.
struct stat lstatOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

bool isLink(const QString& path) {
    return S_ISLNK(lstatOf(path).st_mode);
}

// What a link holds, as written.
QString linkText(const QString& path) {
    char buffer[4096];
    // readlink does not add a terminator, so n bytes are taken exactly.
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, n));
}

// Every name in a folder, hidden ones included, sorted.
QStringList names(const QString& folder) {
    // Hidden and System also list dot files and broken links, so temporaries and dangling links
    // show up.
    QStringList out = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                             QDir::NoDotAndDotDot);
    out.sort();
    return out;
}

// A machine's folder with the Windows folder in it, and a folder beside it that stands for the
// rest of the host.
struct Setup {
    // The members after host are built in declaration order from host's path, so host must stay
    // first.
    QTemporaryDir host;
    QString machine = host.filePath(QStringLiteral("machine"));
    QString windows = machine + QStringLiteral("/drive_c/windows");
    QString outside = host.filePath(QStringLiteral("outside"));
    QString ini = windows + QStringLiteral("/system.ini");

    // folder.ini is a folder with a file's name, and machine-old is a sibling whose name starts
    // with the machine folder's name. Rows use both to check that a resolved target must be a file
    // and must lie inside the machine folder, not merely share its prefix.
    Setup() {
        write(ini, "[boot]\r\n");
        write(outside + QStringLiteral("/precious.ini"), "keep");
        write(windows + QStringLiteral("/real.ini"), "old");
        QDir().mkpath(windows + QStringLiteral("/folder.ini"));
        QDir().mkpath(machine + QStringLiteral("-old"));
        write(machine + QStringLiteral("-old/system.ini"), "keep");
    }
};

}  // namespace

class tst_AtomicFile : public QObject {
    Q_OBJECT

private slots:
    void replacesContentAndKeepsMode();
    void keepsOwnerWhenRootRewrites();
    void newFileFollowsUmask();
    void linkInPlaceOfTheFileIsNeverReplaced();
    void linkIsWrittenThroughOnlyInsideTheMachine_data();
    void linkIsWrittenThroughOnlyInsideTheMachine();
    void staleTemporariesOfKilledWritesGo();
};

void tst_AtomicFile::replacesContentAndKeepsMode() {
    Setup s;
    QVERIFY(::chmod(QFile::encodeName(s.ini).constData(), 0640) == 0);
    QString error;
    QVERIFY2(WriteFileAtomically(s.ini, "[boot]\r\nshell=x\r\n", &error), qPrintable(error));
    QCOMPARE(read(s.ini), QByteArray("[boot]\r\nshell=x\r\n"));
    QCOMPARE(lstatOf(s.ini).st_mode & 07777, 0640u);
    // Only the three original entries remain, so no temporary file was left beside system.ini.
    QCOMPARE(names(s.windows), (QStringList{"folder.ini", "real.ini", "system.ini"}));
}

// Root restoring a user's machine must leave the user's files the user's.
void tst_AtomicFile::keepsOwnerWhenRootRewrites() {
    if (::geteuid() != 0) QSKIP("only root can make a file another user's");
    Setup s;
    // Gives the file and its folder to another user, so the write by root must carry over that
    // owner and the 0604 mode.
    QVERIFY(::chown(QFile::encodeName(s.ini).constData(), 65534, 65534) == 0);
    QVERIFY(::chmod(QFile::encodeName(s.ini).constData(), 0604) == 0);
    QVERIFY(::chown(QFile::encodeName(s.windows).constData(), 65534, 65534) == 0);
    QString error;
    QVERIFY2(WriteFileAtomically(s.ini, "new", s.machine, &error), qPrintable(error));
    const struct stat st = lstatOf(s.ini);
    QCOMPARE(st.st_uid, uid_t(65534));
    QCOMPARE(st.st_gid, gid_t(65534));
    QCOMPARE(st.st_mode & 07777, 0604u);
    // A new file in the user's folder is the user's too.
    const QString vel = s.windows + QStringLiteral("/velt01.reg");
    // A new file written without a machine folder takes its owner and group from the windows
    // folder chowned above.
    QVERIFY2(WriteFileAtomically(vel, "REGEDIT4\r\n", &error), qPrintable(error));
    QCOMPARE(lstatOf(vel).st_uid, uid_t(65534));
    QCOMPARE(lstatOf(vel).st_gid, gid_t(65534));
}

void tst_AtomicFile::newFileFollowsUmask() {
    Setup s;
    // A new file is created as 0666 masked by the umask: 0666 & ~027 = 0640. The old umask is
    // restored before any check, so a failing check cannot leave it changed.
    const mode_t old = ::umask(027);
    const QString vel = s.windows + QStringLiteral("/velt02.reg");
    QString error;
    const bool written = WriteFileAtomically(vel, "REGEDIT4\r\n", &error);
    ::umask(old);
    QVERIFY2(written, qPrintable(error));
    QCOMPARE(read(vel), QByteArray("REGEDIT4\r\n"));
    QCOMPARE(lstatOf(vel).st_mode & 07777, 0640u);
}

// Without a machine to stay in, a link is never followed nor replaced.
void tst_AtomicFile::linkInPlaceOfTheFileIsNeverReplaced() {
    Setup s;
    const QString vel = s.windows + QStringLiteral("/velt03.reg");
    // velt03.reg is a link to a real file inside the windows folder, yet with no machine folder
    // given it must still be refused.
    QVERIFY(QFile::link(s.windows + QStringLiteral("/real.ini"), vel));
    QString error;
    QVERIFY(!WriteFileAtomically(vel, "REGEDIT4\r\n", &error));
    QCOMPARE(error, QStringLiteral("it is a symbolic link, which was left as it is"));
    QVERIFY(isLink(vel));
    QCOMPARE(read(s.windows + QStringLiteral("/real.ini")), QByteArray("old"));
    // The link is still listed and nothing else was added, so no temporary was left.
    QCOMPARE(names(s.windows), (QStringList{"folder.ini", "real.ini", "system.ini", "velt03.reg"}));
}

void tst_AtomicFile::linkIsWrittenThroughOnlyInsideTheMachine_data() {
    QTest::addColumn<QString>("target");   // %M: the machine's folder, %O: the outside folder
    QTest::addColumn<QString>("written");  // the file that gets the bytes; empty when refused
    QTest::addColumn<QString>("error");    // %T: the target as resolved
    // Relative link targets resolve from the windows folder, where the link sits.
    QTest::newRow("a file beside it") << "real.ini"
                                      << "%M/drive_c/windows/real.ini"
                                      << "";
    QTest::newRow("a chain of links inside") << "%M/drive_c/windows/chain.ini"
                                             << "%M/drive_c/windows/real.ini"
                                             << "";
    QTest::newRow("a file outside") << "%O/precious.ini"
                                    << ""
                                    << "it is a symbolic link to %T, outside the Windows "
                                       "machine's folder %M";
    QTest::newRow("a chain leading outside")
        << "%M/drive_c/windows/out.ini"
        << ""
        << "it is a symbolic link to %T, outside the Windows machine's folder %M";
    // From machine/drive_c/windows, three steps up reach the host folder, so the target is
    // host/machine-old/system.ini, outside the machine despite the shared prefix.
    QTest::newRow("a sibling of the machine's folder")
        << "../../../machine-old/system.ini"
        << ""
        << "it is a symbolic link to %T, outside the Windows machine's folder %M";
    QTest::newRow("the host's root") << "/"
                                     << ""
                                     << "it is a symbolic link to %T, outside the Windows "
                                        "machine's folder %M";
    // ".." resolves to machine/drive_c, a folder, which is refused as no file.
    QTest::newRow("an ancestor") << ".."
                                 << ""
                                 << "it is a symbolic link to %T, which is no file";
    QTest::newRow("a folder inside") << "folder.ini"
                                     << ""
                                     << "it is a symbolic link to %T, which is no file";
    // gone.ini does not exist, so the link dangles.
    QTest::newRow("nothing") << "gone.ini"
                             << ""
                             << "it is a symbolic link that leads nowhere";
}

void tst_AtomicFile::linkIsWrittenThroughOnlyInsideTheMachine() {
    QFETCH(QString, target);
    QFETCH(QString, written);
    QFETCH(QString, error);
    Setup s;
    const auto fill = [&](QString text) {
        return text.replace(QStringLiteral("%M"), s.machine)
            .replace(QStringLiteral("%O"), s.outside);
    };
    // chain.ini is a relative link to real.ini, and out.ini links to the outside file, so
    // system.ini can reach targets through two links.
    QVERIFY(QFile::link(QStringLiteral("real.ini"), s.windows + QStringLiteral("/chain.ini")));
    QVERIFY(QFile::link(s.outside + QStringLiteral("/precious.ini"),
                        s.windows + QStringLiteral("/out.ini")));
    // system.ini becomes a link to the row's target.
    QVERIFY(QFile::remove(s.ini));
    QVERIFY(QFile::link(fill(target), s.ini));
    // Resolved before the write. For the dangling row it is empty, which is harmless because that
    // row's error has no %T.
    const QString resolved = QFileInfo(s.ini).canonicalFilePath();

    QString why;
    const bool ok = WriteFileAtomically(s.ini, "new", s.machine, &why);
    QCOMPARE(why, fill(error).replace(QStringLiteral("%T"), resolved));
    QCOMPARE(ok, !written.isEmpty());
    // A followed write changes the target's content but keeps the link and its text as they were.
    QVERIFY(isLink(s.ini));
    QCOMPARE(linkText(s.ini), fill(target));
    if (ok) QCOMPARE(read(fill(written)), QByteArray("new"));
    QCOMPARE(read(s.windows + QStringLiteral("/real.ini")), QByteArray(ok ? "new" : "old"));
    QCOMPARE(read(s.outside + QStringLiteral("/precious.ini")), QByteArray("keep"));
    QCOMPARE(read(s.machine + QStringLiteral("-old/system.ini")), QByteArray("keep"));
    // No temporary may appear outside or inside the windows folder, whether the write succeeded or
    // was refused.
    QCOMPARE(names(s.outside), QStringList{"precious.ini"});
    QVERIFY(QFileInfo(s.windows + QStringLiteral("/folder.ini")).isDir());
    QCOMPARE(names(s.windows),
             (QStringList{"chain.ini", "folder.ini", "out.ini", "real.ini", "system.ini"}));
}

// A write killed before its rename leaves its temporary file; the next write of the same file
// removes it, but never a live write's, another file's, or something that is no file of ours.
void tst_AtomicFile::staleTemporariesOfKilledWritesGo() {
    Setup s;
    const QString w = s.windows + QStringLiteral("/");
    // Only .system.ini.Ab12Cd and .system.ini.zzzzzz are expected to go. The others differ by the
    // file they name, the length of their suffix, a missing leading dot, a lock, or by being a
    // link or a folder.
    for (const char* name :
         {".system.ini.Ab12Cd", ".system.ini.zzzzzz", ".velt01.reg.Q1w2E3", ".system.ini.live00",
          ".system.ini.toolong1", ".other.ini.Ab12Cd", "system.ini.Ab12Cd"})
        write(w + QLatin1String(name), "stale");
    QVERIFY(QFile::link(s.outside + QStringLiteral("/precious.ini"),
                        w + QStringLiteral(".system.ini.link00")));
    QVERIFY(QDir().mkdir(w + QStringLiteral(".system.ini.dir000")));
    // A write still running holds a lock on its temporary file.
    const int live = ::open(QFile::encodeName(w + QStringLiteral(".system.ini.live00")).constData(),
                            O_RDONLY | O_CLOEXEC);
    QVERIFY(live >= 0);
    QVERIFY(::flock(live, LOCK_EX) == 0);

    QString error;
    QVERIFY2(WriteFileAtomically(s.ini, "new", s.machine, &error), qPrintable(error));
    ::close(live);
    // The two unlocked, correctly named files are gone; the link's target is untouched.
    QCOMPARE(names(s.windows),
             (QStringList{".other.ini.Ab12Cd", ".system.ini.dir000", ".system.ini.link00",
                          ".system.ini.live00", ".system.ini.toolong1", ".velt01.reg.Q1w2E3",
                          "folder.ini", "real.ini", "system.ini", "system.ini.Ab12Cd"}));
    QCOMPARE(read(s.outside + QStringLiteral("/precious.ini")), QByteArray("keep"));

    // Called directly for another file's name, it removes only that file's leftover,
    // .velt01.reg.Q1w2E3.
    RemoveStaleTemporaries(s.windows, QStringLiteral("velt01.reg"));
    QVERIFY(!QFile::exists(w + QStringLiteral(".velt01.reg.Q1w2E3")));
    QVERIFY(QFile::exists(w + QStringLiteral(".other.ini.Ab12Cd")));
}

QTEST_GUILESS_MAIN(tst_AtomicFile)
#include "tst_atomicfile.moc"
