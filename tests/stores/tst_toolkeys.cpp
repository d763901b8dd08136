/*
 * Checks that EnsureToolKeys makes the key at kToolKeyPath in both the user and machine hives
 * without touching a hive that already has it. Each row builds a prefix with an unrelated key in
 * both hives, plus the tool key in neither, one or both. After EnsureToolKeys runs on one
 * RegistryStore, a second store opened on the same prefix checks the result.
 */
#include "stores/FailureLog.h"
#include "stores/RegistryStore.h"
#include "stores/ToolKeys.h"
#include "support/core/TempPrefix.h"

#include <QtTest>

namespace {

// The two tool key texts carry different values, so the test can tell whether an existing key kept
// its own contents.
const QByteArray kToolKeyWithFlag =
    "\n[Software\\\\Harnbeck Software\\\\Veltrane] 1797180000\n\"Password Set\"=dword:00000001\n";
const QByteArray kToolKeyWithPassword =
    "\n[Software\\\\Harnbeck Software\\\\Veltrane] 1797180000\n\"Password\"=\"xyz\"\n";
// This key is in both hives and is read back at the end to show that unrelated data survives.
const QByteArray kOtherKey = "\n[Software\\\\Other] 1797180000\n\"a\"=\"b\"\n";

}  // namespace

class tst_ToolKeys : public QObject {
    Q_OBJECT

private slots:
    void createsOnlyMissingKeys_data();
    void createsOnlyMissingKeys();
};

void tst_ToolKeys::createsOnlyMissingKeys_data() {
    QTest::addColumn<bool>("inUser");
    QTest::addColumn<bool>("inMachine");

    QTest::newRow("new prefix") << false << false;
    QTest::newRow("only the user hive has it") << true << false;
    QTest::newRow("only the machine hive has it") << false << true;
    QTest::newRow("installed already") << true << true;
}

void tst_ToolKeys::createsOnlyMissingKeys() {
    QFETCH(bool, inUser);
    QFETCH(bool, inMachine);

    // The first text is the system hive and the second is the user hive.
    TempPrefix machine(kOtherKey + (inMachine ? kToolKeyWithPassword : QByteArray()),
                       kOtherKey + (inUser ? kToolKeyWithFlag : QByteArray()));
    const QByteArray userBefore = machine.read(QStringLiteral("user.reg"));
    const QByteArray systemBefore = machine.read(QStringLiteral("system.reg"));

    FailureLog failures;
    {
        RegistryStore registry(machine.dir(), failures);
        EnsureToolKeys(registry);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.entries().join(QLatin1Char('\n'))));

    // A hive that had the key is not rewritten; its values stay.
    if (inUser) QCOMPARE(machine.read(QStringLiteral("user.reg")), userBefore);
    if (inMachine) QCOMPARE(machine.read(QStringLiteral("system.reg")), systemBefore);

    RegistryStore registry(machine.dir(), failures);
    for (const RootKey hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const HKEY key = registry.OpenKey(hive, QLatin1String(kToolKeyPath), KEY_QUERY_VALUE);
        QVERIFY(key);
        registry.CloseKey(key);
    }
    const HKEY user =
        registry.OpenKey(HKEY_CURRENT_USER, QLatin1String(kToolKeyPath), KEY_QUERY_VALUE);
    // Only a user key that was already present has the flag; a newly made key lacks it, and the
    // read gives 0.
    QCOMPARE(registry.ReadDword(user, QStringLiteral("Password Set")), inUser ? 1 : 0);
    registry.CloseKey(user);
    const HKEY other =
        registry.OpenKey(HKEY_LOCAL_MACHINE, QStringLiteral("software\\other"), KEY_QUERY_VALUE);
    QCOMPARE(registry.ReadText(other, QStringLiteral("a")), QStringLiteral("b"));
    registry.CloseKey(other);
}

QTEST_GUILESS_MAIN(tst_ToolKeys)
#include "tst_toolkeys.moc"
