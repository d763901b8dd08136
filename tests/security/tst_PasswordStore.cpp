/*
 * Checks the password store against a simulated registry: the character-shifting scramble and its
 * error boxes, the flag that turns protection on, salted hashing of new passwords, blank and
 * unstorable passwords, and how older shifted values are accepted and replaced. Each test builds
 * an AppFixture whose machine and user hives can be read back as text, hands its registry to a
 * PasswordStore, and inspects the hive text after each call. The hash goes to the machine hive and
 * the flag to the user hive, so tests check both. MessageBoxAnswers collects the boxes shown while
 * it exists, so tests can assert on their text, flags and title.
 */
#include "security/PasswordStore.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"

#include <QTest>

namespace {

// The exact text the user hive holds once the flag is on; tests look for it as a substring of the
// hive text.
const QByteArray kFlagLine = "\"Password Set\"=dword:00000001";

// A machine with the tool's key in both hives and the given values in them.
AppFixture ToolMachine(const QByteArray& systemValues = {}, const QByteArray& userValues = {}) {
    return AppFixture(AppFixture::ToolKey(systemValues), AppFixture::ToolKey(userValues));
}

}  // namespace

// The static scrambling helpers need no registry; every other slot builds its own fixture, so no
// state is shared between slots.
class tst_PasswordStore : public QObject {
    Q_OBJECT

private slots:
    // Each character moves up by seven codes: "a" (97) becomes "h" (104), a space (32) becomes an
    // apostrophe (39), and é (233) becomes 240. Text of spaces only scrambles to empty, just as
    // empty text does.
    void scramblingShiftsEveryCharacter_data() {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("scrambled");
        QTest::newRow("word") << QStringLiteral("abc") << QStringLiteral("hij");
        QTest::newRow("spaces kept") << QStringLiteral(" a ") << QStringLiteral("'h'");
        QTest::newRow("high codes") << QStringLiteral("\u00e9") << QString(QChar(0xf0));
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("spaces only") << QStringLiteral("   ") << QString();
    }

    void scramblingShiftsEveryCharacter() {
        QFETCH(QString, plain);
        QFETCH(QString, scrambled);
        MessageBoxAnswers answers;
        QCOMPARE(PasswordStore::Encrypt(plain), scrambled);
        // Blank text scrambles to empty, and empty cannot give the spaces back, so the round trip
        // is checked only for text with a non-space character.
        if (!PasswordStore::IsBlank(plain)) QCOMPARE(PasswordStore::Decrypt(scrambled), plain);
        // Successful scrambling raises no message box at all.
        QVERIFY(answers.shown().isEmpty());
    }

    // Each row hits one failure: þ (254) shifted up passes 255, a code of 3 shifted down drops
    // below 0, and a text of 32768 characters overflows.
    void scramblingErrorsAreShownAndGiveEmptyText_data() {
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("code above 255") << true << QStringLiteral("ab\u00fe")
                                        << QStringLiteral(
                                               "Error 5 (Invalid procedure call or "
                                               "argument) in procedure Encrypt of Form "
                                               "frmmain");
        QTest::newRow("code below 0") << false << QStringLiteral("\x03")
                                      << QStringLiteral(
                                             "Error 5 (Invalid procedure call or "
                                             "argument) in procedure Decrypt of Form "
                                             "frmmain");
        QTest::newRow("too long") << true << QString(32768, QLatin1Char('a'))
                                  << QStringLiteral(
                                         "Error 6 (Overflow) in procedure Encrypt of "
                                         "Form frmmain");
    }

    void scramblingErrorsAreShownAndGiveEmptyText() {
        QFETCH(bool, encrypt);
        QFETCH(QString, text);
        QFETCH(QString, message);
        MessageBoxAnswers answers;
        const QString result =
            encrypt ? PasswordStore::Encrypt(text) : PasswordStore::Decrypt(text);
        // A failure returns empty text rather than a partial result, and exactly one box reports
        // the error.
        QCOMPARE(result, QString());
        QCOMPARE(answers.texts(), QStringList{message});
        QCOMPARE(answers.shown().first().flags, 0);  // OK, no icon
        QCOMPARE(answers.shown().first().title, QStringLiteral("Veltrane"));
    }

    // Only a DWORD of 1 turns protection on; other numbers, the string "1" and a missing value all
    // count as off.
    void flagDecidesProtection_data() {
        QTest::addColumn<QByteArray>("userValues");
        QTest::addColumn<bool>("set");
        QTest::newRow("dword 1") << QByteArray("\"Password Set\"=dword:00000001\n") << true;
        QTest::newRow("dword 2") << QByteArray("\"Password Set\"=dword:00000002\n") << false;
        QTest::newRow("dword 0") << QByteArray("\"Password Set\"=dword:00000000\n") << false;
        QTest::newRow("string 1") << QByteArray("\"Password Set\"=\"1\"\n") << false;
        QTest::newRow("missing") << QByteArray() << false;
    }

    void flagDecidesProtection() {
        QFETCH(QByteArray, userValues);
        QFETCH(bool, set);
        AppFixture m = ToolMachine({}, userValues);
        QCOMPARE(PasswordStore(m.machine.registry).IsPasswordSet(), set);
    }

    // The default fixture has no tool key in either hive, so there is no flag to read and
    // protection counts as off.
    void missingKeyMeansNoPassword() {
        AppFixture m;
        QVERIFY(!PasswordStore(m.machine.registry).IsPasswordSet());
    }

    void storedPasswordIsASaltedHashInTheMachineHive() {
        AppFixture m = ToolMachine();
        PasswordStore store(m.machine.registry);
        QCOMPARE(store.StorePassword(QStringLiteral("Secret1")),
                 PasswordStore::StoreResult::Stored);
        const QByteArray system = m.systemHive();
        // The machine hive holds an Argon2id hash string and never the plain text, while the flag
        // lands in the user hive.
        QVERIFY(system.contains("\"Password\"=\"$argon2id$"));
        QVERIFY(!system.contains("Secret1"));
        QVERIFY(m.userHive().contains(kFlagLine));
        QVERIFY(store.IsPasswordSet());

        // Verify compares exactly: "secret1" differs in case, "Secret1 " has a trailing space, and
        // an empty entry does not match a non-empty password.
        QCOMPARE(store.Verify(QStringLiteral("Secret1")), PasswordStore::Verdict::Match);
        QCOMPARE(store.Verify(QStringLiteral("secret1")), PasswordStore::Verdict::Mismatch);
        QCOMPARE(store.Verify(QStringLiteral("Secret1 ")), PasswordStore::Verdict::Mismatch);
        QCOMPARE(store.Verify(QString()), PasswordStore::Verdict::Mismatch);

        // Salted: the same password stored again gives another hash.
        store.StorePassword(QStringLiteral("Secret1"));
        QVERIFY(m.systemHive() != system);
    }

    // A 254-character password must not match its 253-character prefix, which shows that no
    // shortened form is compared.
    void longPasswordsVerifyWhole() {
        AppFixture m = ToolMachine();
        PasswordStore store(m.machine.registry);
        const QString longPassword(254, QLatin1Char('x'));
        store.StorePassword(longPassword);
        QCOMPARE(store.Verify(longPassword), PasswordStore::Verdict::Match);
        QCOMPARE(store.Verify(longPassword.left(253)), PasswordStore::Verdict::Mismatch);
    }

    void blankPasswords() {
        AppFixture m = ToolMachine();
        PasswordStore store(m.machine.registry);
        // Empty text is a valid password: only an empty entry matches it, and a single space does
        // not.
        QCOMPARE(store.StorePassword(QString()), PasswordStore::StoreResult::Stored);
        QCOMPARE(store.Verify(QString()), PasswordStore::Verdict::Match);
        QCOMPARE(store.Verify(QStringLiteral(" ")), PasswordStore::Verdict::Mismatch);
        // Spaces only are stored as the blank password; typed text is compared as it is, so
        // afterwards only an empty entry matches.
        store.StorePassword(QStringLiteral("   "));
        QCOMPARE(store.Verify(QString()), PasswordStore::Verdict::Match);
        QCOMPARE(store.Verify(QStringLiteral("   ")), PasswordStore::Verdict::Mismatch);
        QCOMPARE(store.Verify(QStringLiteral(" ")), PasswordStore::Verdict::Mismatch);
        QCOMPARE(store.Verify(QStringLiteral(" x")), PasswordStore::Verdict::Mismatch);
    }

    void blankEarlierPasswordMatchesOnlyAnEmptyEntry() {
        // The blank password as an earlier version stored it: empty text.
        AppFixture m = ToolMachine("\"Password\"=\"\"\n", "\"Password Set\"=dword:00000001\n");
        PasswordStore store(m.machine.registry);
        // Two spaces do not count as empty against a stored empty value.
        QCOMPARE(store.Verify(QStringLiteral("  ")), PasswordStore::Verdict::Mismatch);
        QCOMPARE(store.Verify(QString()), PasswordStore::Verdict::Match);
    }

    void charactersWindowsCannotStoreAreRefused() {
        AppFixture m = ToolMachine();
        PasswordStore store(m.machine.registry);
        // é and € both lie in Windows-1252, so they pass; the two Chinese characters below do not.
        QVERIFY(PasswordStore::IsStorable(QStringLiteral("caf\u00e9 \u20ac")));
        QCOMPARE(store.StorePassword(QStringLiteral("\u4e2d\u6587")),
                 PasswordStore::StoreResult::NotStorable);
        // A refused password leaves no "Password" value behind, and the flag stays off.
        QVERIFY(!m.systemHive().contains("Password"));
        QVERIFY(!store.IsPasswordSet());
    }

    void earlierShiftedPasswordIsAcceptedAndReplacedByAHash() {
        // "abc" as an earlier version stored it.
        AppFixture m = ToolMachine("\"Password\"=\"hij\"\n", "\"Password Set\"=dword:00000001\n");
        PasswordStore store(m.machine.registry);
        QCOMPARE(store.Verify(QStringLiteral("abd")), PasswordStore::Verdict::Mismatch);
        QCOMPARE(store.Verify(QStringLiteral("abc")), PasswordStore::Verdict::Match);
        // Checking alone changes nothing.
        QVERIFY(m.systemHive().contains("\"Password\"=\"hij\""));
        // Only the proved password replaces it.
        store.ReplaceLegacy(QStringLiteral("abd"));
        QVERIFY(m.systemHive().contains("\"Password\"=\"hij\""));
        // A snapshot of the user hive: replacing a legacy value rewrites only the machine hive and
        // leaves the flag as it was.
        const QByteArray user = m.userHive();
        store.ReplaceLegacy(QStringLiteral("abc"));
        QVERIFY(m.systemHive().contains("\"Password\"=\"$argon2id$"));
        QCOMPARE(m.userHive(), user);
        QCOMPARE(store.Verify(QStringLiteral("abc")), PasswordStore::Verdict::Match);
        // A hash stays as it is.
        const QByteArray hashed = m.systemHive();
        // ReplaceLegacy on a value that is already hashed leaves the hive byte for byte the same.
        store.ReplaceLegacy(QStringLiteral("abc"));
        QCOMPARE(m.systemHive(), hashed);
    }

    // With the flag on but no "Password" value, Verify reports Unreadable for every entry, the
    // empty one included, rather than Mismatch.
    void unreadablePasswordAcceptsNothing() {
        AppFixture m = ToolMachine({}, "\"Password Set\"=dword:00000001\n");
        PasswordStore store(m.machine.registry);
        QVERIFY(store.IsPasswordSet());
        QCOMPARE(store.Verify(QString()), PasswordStore::Verdict::Unreadable);
        QCOMPARE(store.Verify(QStringLiteral("anything")), PasswordStore::Verdict::Unreadable);
    }

    void damagedEarlierPasswordAcceptsNothing() {
        // Shifted down it would leave the character range.
        MessageBoxAnswers answers;
        AppFixture m =
            ToolMachine("\"Password\"=\"\\x0003\"\n", "\"Password Set\"=dword:00000001\n");
        PasswordStore store(m.machine.registry);
        QCOMPARE(store.Verify(QString()), PasswordStore::Verdict::Unreadable);
        // Only the scramble error box appears; Verify adds no message of its own for the
        // Unreadable verdict.
        QCOMPARE(answers.shown().size(), 1);
        QVERIFY(answers.texts().first().startsWith(QStringLiteral("Error 5 (")));
    }

    void clearingRemovesBothValuesAndKeepsTheKey() {
        AppFixture m = ToolMachine();
        PasswordStore store(m.machine.registry);
        store.StorePassword(QStringLiteral("pw"));
        QVERIFY(store.ClearPassword());
        QVERIFY(!m.systemHive().contains("\"Password\""));
        QVERIFY(!m.userHive().contains("Password Set"));
        // The hive text doubles the backslashes in key paths, and the C++ literal doubles them
        // again; the key survives clearing in both hives.
        QVERIFY(m.systemHive().contains("[Software\\\\Harnbeck Software\\\\Veltrane]"));
        QVERIFY(m.userHive().contains("[Software\\\\Harnbeck Software\\\\Veltrane]"));
        QVERIFY(!store.IsPasswordSet());
    }

    // The default fixture has no tool key, and StorePassword writes nothing and does not create
    // the key in either hive.
    void keyIsNeverCreated() {
        AppFixture m;
        PasswordStore store(m.machine.registry);
        store.StorePassword(QStringLiteral("pw"));
        QVERIFY(!m.systemHive().contains("Harnbeck"));
        QVERIFY(!m.userHive().contains("Harnbeck"));
    }
};

QTEST_MAIN(tst_PasswordStore)
#include "tst_PasswordStore.moc"
