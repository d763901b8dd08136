/*
 * Tests SaveBatch, which holds registry and system.ini changes in memory while it lives and writes
 * them only on Commit, either every file or none. Fixture builds a TempPrefix holding two hives
 * and system.ini, and a Machine over that prefix. ChangeAll edits one thing in each file through
 * machine.ctx. Each test snapshots the files, edits inside a batch's scope, and then compares the
 * files on disk and the machine's FailureLog with what a successful commit, a refused commit or an
 * abandoned batch should leave.
 */
#include "stores/SaveBatch.h"

#include "stores/Machine.h"
#include "support/core/FakeWineServer.h"
#include "support/core/TempPrefix.h"

#include <QtTest>

#include <cerrno>
#include <memory>

namespace {

// The tests compare raw file bytes, so these hive texts must match the form the store reads and
// writes: a leading blank line and doubled backslashes in key names.
const QByteArray kSystem = "\n[Software\\\\Vendor] 1797185148\n\"Count\"=dword:00000001\n";
const QByteArray kUser = "\n[Control Panel\\\\Desktop] 1797185148\n\"MenuShowDelay\"=\"400\"\n";
// The CRLF line ends must survive a save; the commit test compares the whole rewritten file byte
// for byte.
const QByteArray kIni = "[386enh]\r\nPageBuffers=4\r\n";
// This is the DOS path the ini store is addressed by; Ini() reads the same file as
// drive_c/windows/system.ini inside the prefix.
const QString kIniDos = QStringLiteral("C:\\WINDOWS\\system.ini");

// A small machine with one value in each hive and one key of system.ini.
struct Fixture {
    // Members are declared with temp before machine, so the prefix exists before Machine is given
    // temp.dir().
    Fixture() : temp(kSystem, kUser, kIni), machine(temp.dir(), QString()) {}

    // Changes one thing in each of the three files, as a panel's save does.
    void ChangeAll() {
        AppContext& ctx = machine.ctx;
        // Count is an existing value, so it goes from 1 to 2; the tests look for this as
        // dword:00000002.
        HKEY key = ctx.registry.OpenKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vendor"),
                                        KEY_SET_VALUE);
        ctx.registry.WriteDword(key, QStringLiteral("Count"), 2);
        ctx.registry.CloseKey(key);
        // The user hive has no such key, so this adds a new section instead of changing a value.
        key = ctx.registry.CreateKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Policies\\New"));
        ctx.registry.WriteDword(key, QStringLiteral("On"), 1);
        ctx.registry.CloseKey(key);
        ctx.ini.WriteKey(kIniDos, QStringLiteral("386enh"), QStringLiteral("PageBuffers"),
                         QStringLiteral("32"));
    }
    QByteArray System() const { return temp.read(QStringLiteral("system.reg")); }
    QByteArray User() const { return temp.read(QStringLiteral("user.reg")); }
    QByteArray Ini() const { return temp.read(QStringLiteral("drive_c/windows/system.ini")); }

    TempPrefix temp;
    Machine machine;
};

}  // namespace

class TestSaveBatch : public QObject {
    Q_OBJECT

private slots:
    void everyFileIsWrittenAtCommit() {
        Fixture f;
        const QByteArray system = f.System();
        {
            // The batch is scoped to this block, so every check after the block runs once it has
            // been destroyed.
            SaveBatch batch(f.machine.ctx);
            f.ChangeAll();
            // Held in memory, where reads see it, and not yet on disk.
            QCOMPARE(f.System(), system);
            QCOMPARE(f.Ini(), kIni);
            QCOMPARE(f.machine.ini.ReadKey(kIniDos, QStringLiteral("386enh"),
                                           QStringLiteral("PageBuffers")),
                     QStringLiteral("32"));
            QVERIFY(batch.Commit());
        }
        QVERIFY(f.machine.failures.isEmpty());
        // The log is empty of errors yet records that files were written; the two are tracked
        // apart.
        QVERIFY(f.machine.failures.anyWritten());
        QVERIFY(f.System().contains("\"Count\"=dword:00000002"));
        QVERIFY(f.User().contains("[Software\\\\Policies\\\\New]"));
        QCOMPARE(f.Ini(), QByteArray("[386enh]\r\nPageBuffers=32\r\n"));
    }

    // With Wine running, or a hive or system.ini that cannot be written, the save writes no file
    // at all and says why.
    void nothingIsWrittenWhenAnyFileCannotBe_data() {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("named");
        QTest::newRow("Wine runs") << "wine"
                                   << "Wine is running";
        QTest::newRow("user.reg unreadable") << "hive"
                                             << "user.reg";
        QTest::newRow("system.ini changed meanwhile") << "ini"
                                                      << "system.ini";
    }
    void nothingIsWrittenWhenAnyFileCannotBe() {
        QFETCH(QString, cause);
        QFETCH(QString, named);
        Fixture f;
        // User.reg is replaced with text that is not a hive, so committing the user hive fails.
        if (cause == QLatin1String("hive")) f.temp.write(QStringLiteral("user.reg"), "no hive\n");
        const QByteArray system = f.System();
        const QByteArray user = f.User();
        std::unique_ptr<FakeWineServer> wine;
        {
            SaveBatch batch(f.machine.ctx);
            f.ChangeAll();
            QByteArray ini = kIni;
            if (cause == QLatin1String("wine")) {
                // The fake server starts after the edits were made, so the check that blocks the
                // save happens at Commit.
                wine = std::make_unique<FakeWineServer>(f.temp.dir());
                QVERIFY(wine->start());
            } else if (cause == QLatin1String("ini")) {
                // System.ini on disk now differs from what the store read, and Commit must leave
                // this newer content in place.
                ini = "[386enh]\r\nPageBuffers=8\r\n";
                f.temp.write(QStringLiteral("drive_c/windows/system.ini"), ini);
            }
            QVERIFY(!batch.Commit());
            // Depending on the row, the ini on disk is either the original or the value written
            // meanwhile, never the batch's 32.
            QCOMPARE(f.Ini(), ini);
        }
        QCOMPARE(f.System(), system);
        QCOMPARE(f.User(), user);
        QVERIFY(!f.machine.failures.anyWritten());
        // The failure message dumps every log entry, so a mismatch shows what was actually logged.
        QVERIFY2(f.machine.failures.entries().join(QLatin1Char('\n')).contains(named),
                 qPrintable(f.machine.failures.entries().join(QLatin1Char('\n'))));
    }

    // A hive save that fails once the checks passed (a full disk) puts system.ini, written
    // first, back as it was.
    void lateHiveFailurePutsSystemIniBack() {
        Fixture f;
        const QByteArray system = f.System();
        const QByteArray user = f.User();
        // Every hive write fails with ENOSPC, so the checks pass and system.ini is written first.
        // The hive write then fails, and system.ini must be restored.
        f.machine.registry.SetWriteFunction([](int, const char*, qint64) -> qint64 {
            errno = ENOSPC;
            return -1;
        });
        {
            SaveBatch batch(f.machine.ctx);
            f.ChangeAll();
            QVERIFY(!batch.Commit());
        }
        QCOMPARE(f.Ini(), kIni);
        QCOMPARE(f.System(), system);
        QCOMPARE(f.User(), user);
        QVERIFY(!f.machine.failures.anyWritten());
        // The log carries the system's text for ENOSPC, decoded in the local 8-bit encoding.
        QVERIFY(f.machine.failures.entries()
                    .join(QLatin1Char('\n'))
                    .contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    }

    // A batch dropped without Commit leaves the machine as it was; the store writes at once again.
    void droppedBatchWritesNothing() {
        Fixture f;
        const QByteArray system = f.System();
        {
            SaveBatch batch(f.machine.ctx);
            f.ChangeAll();
        }
        QCOMPARE(f.System(), system);
        QCOMPARE(f.Ini(), kIni);
        // Dropping the batch also undoes the edit in memory, so reads return the original 4.
        QCOMPARE(
            f.machine.ini.ReadKey(kIniDos, QStringLiteral("386enh"), QStringLiteral("PageBuffers")),
            QStringLiteral("4"));
        // With no batch alive, the same edits reach the disk at once.
        f.ChangeAll();
        QVERIFY(f.System().contains("\"Count\"=dword:00000002"));
        QCOMPARE(f.Ini(), QByteArray("[386enh]\r\nPageBuffers=32\r\n"));
    }
};

QTEST_MAIN(TestSaveBatch)
#include "tst_savebatch.moc"
