/*
 * Tests RegistryStore, which offers Win32-style registry calls over a prefix's system.reg and
 * user.reg text hives. Handles come from OpenKey or CreateKey, and the access rights given there
 * limit what later calls on the handle may do. Reads see the file as it is now plus this store's
 * unsaved changes. Writes are held until CloseKey or the store's destruction, and a refused save
 * logs one entry in FailureLog and drops the changes. The stored helper parses system.reg on its
 * own to check what actually reached the disk. Zero, closed or unknown handles and missing keys
 * turn every call into a no-op or a preset result.
 */
#include "stores/RegistryStore.h"

#include "platform/registry/WineHive.h"
#include "stores/FailureLog.h"
#include "support/core/FakeWineServer.h"
#include "support/core/TempPrefix.h"
#include "support/core/Unprivileged.h"

#include <QtTest>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

const QString kVendor = QStringLiteral("Software\\Vendor");

// HKEY_LOCAL_MACHINE\Software\Vendor with a few values and two subkeys.
const QByteArray kSystem =
    "\n[Software\\\\Vendor] 1797185148\n#time=1dd8b2c94ea13ea\n"
    "@=\"default\"\n"
    "\"Count\"=dword:000007d0\n"
    "\"Name\"=\"Veltrane\"\n"
    "\n[Software\\\\Vendor\\\\App] 1797185148\n#time=1dd8b2c94ea13ea\n\"A\"=\"1\"\n"
    "\n[Software\\\\Vendor\\\\App\\\\Deep] 1797185148\n#time=1dd8b2c94ea13ea\n\"D\"=\"2\"\n"
    "\n[Software\\\\Vendor\\\\Tools] 1797185148\n#time=1dd8b2c94ea13ea\n";

// ReadText returns this for a value that is missing or cannot be read: 254 zero characters, never
// an empty string.
const QString kFailed(254, QChar(0));

// Reads system.reg straight from disk through WineHive, bypassing the store, so tests see only
// what was saved. An unparsable file gives no value.
std::optional<HiveValue> stored(const TempPrefix& prefix, const QString& key, const QString& name) {
    QString error;
    const auto hive = WineHive::parse(prefix.read(QStringLiteral("system.reg")),
                                      QStringLiteral("system.reg"), &error);
    if (!hive) return std::nullopt;
    return hive->value(key, name);
}

// Puts one value line into HKEY_LOCAL_MACHINE\Software\Vendor, as "V".
QByteArray withValue(const QByteArray& line) {
    // Uses the same key as kVendor, so OpenKey on kVendor finds the value.
    return "\n[Software\\\\Vendor] 1797185148\n" + line + "\n";
}

}  // namespace

class TestRegistryStore : public QObject {
    Q_OBJECT

private slots:
    void missingValuesAndKeysGivePresets();
    void textIsStoredWithItsTerminatingZero();
    void writeThroughMissingKeyChangesNothing();
    void readDwordAsTheSingleByteQueryDoes_data();
    void readDwordAsTheSingleByteQueryDoes();
    void readTextThroughA255CharacterBuffer_data();
    void readTextThroughA255CharacterBuffer();
    void textRoundTripsThroughWindows1252();
    void numbersAreWrittenLittleEndian();
    void accessRightsLimitWhatAHandleDoes();
    void handleZeroAndClosedHandlesDoNothing();
    void createKeyMakesMissingParents();
    void deleteKeyTakesEverythingBelow();
    void deleteValueRemovesOnlyThatValue();
    void manyValuesAndKeysGoAtOnce();
    void enumerationEndsWithNoMore();
    void writesReachTheFileByCloseKey();
    void everyReadSeesTheFileAsItIsNow();
    void unsavedWritesSurviveAnOutsideChange();
    void unparsableHiveIsReportedAndLeftAlone();
    void runningWineServerIsReportedAndFileLeftAlone();
    void refusedWriteIsReported();
};

void TestRegistryStore::missingValuesAndKeysGivePresets() {
    TempPrefix prefix(kSystem);
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);
    // Query rights are enough for reads.
    const HKEY key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_QUERY_VALUE);
    QVERIFY(key != 0);
    QCOMPARE(store.ReadDword(key, QStringLiteral("Missing")), 0);
    QCOMPARE(store.ReadText(key, QStringLiteral("Missing")), kFailed);
    // dword:000007d0 in the hive is 2000.
    QCOMPARE(store.ReadDword(key, QStringLiteral("count")), 2000);  // names ignore case
    // An empty name reads the key's default value, which the hive writes as @.
    QCOMPARE(store.ReadText(key, QString()), QStringLiteral("default"));
    store.CloseKey(key);
    QCOMPARE(store.OpenKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Missing"), KEY_READ), 0u);
    // The key exists only in system.reg, so looking for it under HKEY_CURRENT_USER fails.
    QCOMPARE(store.OpenKey(HKEY_CURRENT_USER, kVendor, KEY_READ), 0u);
    // Key paths match regardless of case.
    QVERIFY(store.OpenKey(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\vendor\\app"), KEY_READ));
    QVERIFY(failures.isEmpty());
}

void TestRegistryStore::textIsStoredWithItsTerminatingZero() {
    TempPrefix prefix(kSystem);
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);
    HKEY key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_SET_VALUE);
    store.WriteText(key, QStringLiteral("Size"), QStringLiteral("400"));
    store.CloseKey(key);
    // CloseKey saved the value, and the hive text shows it as a plain string.
    QVERIFY(prefix.read(QStringLiteral("system.reg")).contains("\n\"Size\"=\"400\"\n"));
    // The stored data is UTF-16LE with a two-byte terminator: '4', '0', '0', each followed by a
    // zero byte, then two zero bytes, eight bytes in all.
    QCOMPARE(stored(prefix, kVendor, QStringLiteral("Size"))->data, QByteArray("4\0"
                                                                               "0\0"
                                                                               "0\0"
                                                                               "\0\0",
                                                                               8));

    key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_READ);
    QCOMPARE(store.ReadText(key, QStringLiteral("Size")), QStringLiteral("400"));
    bool found = false;
    // EnumValue gives text as single bytes, so the same string comes out as four bytes here.
    for (quint32 i = 0; const auto value = store.EnumValue(key, i); ++i) {
        if (value->name != QLatin1String("Size")) continue;
        found = true;
        QCOMPARE(value->kind, quint32(REG_SZ));
        QCOMPARE(value->data, QByteArray("400", 4));  // four bytes: three digits and a zero
    }
    QVERIFY(found);

    store.CloseKey(key);
    key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_SET_VALUE);
    // The optional kind writes REG_EXPAND_SZ, which the hive marks as str(2): with the backslash
    // doubled.
    store.WriteText(key, QStringLiteral("Path"), QStringLiteral("%windir%\\x"), REG_EXPAND_SZ);
    store.CloseKey(key);
    QVERIFY(prefix.read(QStringLiteral("system.reg"))
                .contains("\n\"Path\"=str(2):\"%windir%\\\\x\"\n"));
    QVERIFY(failures.isEmpty());
}

void TestRegistryStore::writeThroughMissingKeyChangesNothing() {
    TempPrefix prefix(kSystem);
    const QByteArray before = prefix.read(QStringLiteral("system.reg"));
    FailureLog failures;
    {
        RegistryStore store(prefix.dir(), failures);
        const HKEY key =
            store.OpenKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Missing"), KEY_SET_VALUE);
        // Every call below gets handle 0 and must neither write nor log anything.
        QCOMPARE(key, 0u);
        store.WriteDword(key, QStringLiteral("A"), 1);
        store.WriteText(key, QStringLiteral("B"), QStringLiteral("x"));
        store.WriteBinary(key, QStringLiteral("C"), 1);
        store.DeleteValue(key, QStringLiteral("Name"));
        store.CloseKey(key);
        // Deleting a missing key is a silent no-op as well.
        store.DeleteKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Missing"));
    }
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == before);
    QVERIFY(failures.isEmpty());
    QVERIFY(!failures.anyWritten());
}

void TestRegistryStore::readDwordAsTheSingleByteQueryDoes_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint32>("expected");
    QTest::newRow("REG_DWORD") << QByteArray("\"V\"=dword:000007d0") << 2000;
    // ffffffff reads as -1 because ReadDword returns a signed value.
    QTest::newRow("negative") << QByteArray("\"V\"=dword:ffffffff") << -1;
    // Binary bytes are read little-endian, so d0,07,00,00 is 0x07d0, which is 2000.
    QTest::newRow("4-byte REG_BINARY") << QByteArray("\"V\"=hex:d0,07,00,00") << 2000;
    // Two bytes fill the low half and the rest stays zero, which still gives 2000.
    QTest::newRow("shorter binary fills the first bytes") << QByteArray("\"V\"=hex:d0,07") << 2000;
    // More than four bytes do not fit, so the read gives the preset 0.
    QTest::newRow("longer binary fails") << QByteArray("\"V\"=hex:01,02,03,04,05") << 0;
    // Text is converted to single bytes first: "2000" with its zero needs five bytes.
    QTest::newRow("REG_SZ 2000") << QByteArray("\"V\"=\"2000\"") << 0;
    // "200" plus its zero makes the four single bytes '2', '0', '0' and 0, read little-endian as
    // 0x00303032.
    QTest::newRow("REG_SZ 200") << QByteArray("\"V\"=\"200\"") << 0x00303032;
    // hex(1) is REG_SZ stored as UTF-16 with no terminator. Its four characters convert to exactly
    // four bytes, which read as 0x30303032.
    QTest::newRow("REG_SZ 2000 without zero")
        << QByteArray("\"V\"=hex(1):32,00,30,00,30,00,30,00") << 0x30303032;
    QTest::newRow("missing") << QByteArray("\"Other\"=dword:00000001") << 0;
}

void TestRegistryStore::readDwordAsTheSingleByteQueryDoes() {
    QFETCH(QByteArray, line);
    QFETCH(qint32, expected);
    TempPrefix prefix(withValue(line));
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);
    const HKEY key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_QUERY_VALUE);
    QCOMPARE(store.ReadDword(key, QStringLiteral("V")), expected);
}

void TestRegistryStore::readTextThroughA255CharacterBuffer_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("REG_SZ") << QByteArray("\"V\"=\"hello\"") << QStringLiteral("hello");
    // An empty string reads as a null QString, not as kFailed.
    QTest::newRow("empty") << QByteArray("\"V\"=\"\"") << QString();
    QTest::newRow("REG_EXPAND_SZ unexpanded")
        << QByteArray("\"V\"=str(2):\"%windir%\\\\temp\"") << QStringLiteral("%windir%\\temp");
    // With no stored terminator the conversion drops the last character, so "2000" reads as "200".
    QTest::newRow("stored without zero loses last character")
        << QByteArray("\"V\"=hex(1):32,00,30,00,30,00,30,00") << QStringLiteral("200");
    // 254 characters is the most that fits. Longer text, as in the next row, is cut to its first
    // 254 characters.
    QTest::newRow("254 characters")
        << "\"V\"=\"" + QByteArray(254, 'a') + '"' << QString(254, QLatin1Char('a'));
    QTest::newRow("300 characters give the first 254")
        << "\"V\"=\"" + QByteArray(254, 'a') + QByteArray(46, 'b') + '"'
        << QString(254, QLatin1Char('a'));
    // \x20ac in the hive is the euro sign. Windows-1252 has it, so it survives the trip.
    QTest::newRow("euro sign") << QByteArray("\"V\"=\"\\x20ac 5\"") << QStringLiteral("\u20ac 5");
    // A character outside Windows-1252 reads back as '?'.
    QTest::newRow("outside Windows-1252") << QByteArray("\"V\"=\"\\x4e2d\"") << QStringLiteral("?");
    QTest::newRow("missing") << QByteArray("\"Other\"=\"x\"") << kFailed;
}

void TestRegistryStore::readTextThroughA255CharacterBuffer() {
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    TempPrefix prefix(withValue(line));
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);
    const HKEY key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_QUERY_VALUE);
    // A lower-case "v" still finds "V".
    QCOMPARE(store.ReadText(key, QStringLiteral("v")), expected);
}

void TestRegistryStore::textRoundTripsThroughWindows1252() {
    TempPrefix prefix(kSystem);
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);
    HKEY key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_SET_VALUE);
    // Only the check mark U+2713 lacks a Windows-1252 byte. It is replaced before storing, and the
    // other characters survive.
    store.WriteText(key, QStringLiteral("Price"),
                    QStringLiteral("5 \u20ac \u2013 na\u00efve \u2713"));
    store.CloseKey(key);
    // Unicode in the hive, with the character Windows-1252 lacks already turned into '?'.
    QVERIFY(prefix.read(QStringLiteral("system.reg"))
                .contains("\n\"Price\"=\"5 \\x20ac \\x2013 na\\xefve ?\"\n"));
    key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_QUERY_VALUE);
    QCOMPARE(store.ReadText(key, QStringLiteral("Price")),
             QStringLiteral("5 \u20ac \u2013 na\u00efve ?"));
}

void TestRegistryStore::numbersAreWrittenLittleEndian() {
    TempPrefix prefix(kSystem);
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);
    // CreateKey makes System\CDFS, which kSystem does not have.
    HKEY key = store.CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("System\\CDFS"));
    // WriteBinary stores the number as four little-endian REG_BINARY bytes, and WriteDword stores
    // a dword. ReadDword reads both back the same way.
    store.WriteBinary(key, QStringLiteral("CacheSize"), 2000);
    store.WriteDword(key, QStringLiteral("Prefetch"), -1);
    store.CloseKey(key);
    const QByteArray text = prefix.read(QStringLiteral("system.reg"));
    QVERIFY(text.contains("\n\"CacheSize\"=hex:d0,07,00,00\n"));
    QVERIFY(text.contains("\n\"Prefetch\"=dword:ffffffff\n"));
    key = store.OpenKey(HKEY_LOCAL_MACHINE, QStringLiteral("System\\CDFS"), KEY_QUERY_VALUE);
    QCOMPARE(store.ReadDword(key, QStringLiteral("CacheSize")), 2000);
    QCOMPARE(store.ReadDword(key, QStringLiteral("Prefetch")), -1);
}

void TestRegistryStore::accessRightsLimitWhatAHandleDoes() {
    TempPrefix prefix(kSystem);
    const QByteArray before = prefix.read(QStringLiteral("system.reg"));
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);

    // A query-only handle: writes and deletes through it are ignored and listing subkeys fails,
    // but its values can still be listed.
    const HKEY query = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_QUERY_VALUE);
    store.WriteDword(query, QStringLiteral("Count"), 1);
    store.WriteText(query, QStringLiteral("Name"), QStringLiteral("x"));
    store.DeleteValue(query, QStringLiteral("Name"));
    QVERIFY(store.EnumValue(query, 0));
    QVERIFY(!store.EnumSubkey(query, 0));  // listing subkeys needs the read access
    store.CloseKey(query);
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == before);

    // A set-only handle: every read gives its preset and neither kind of listing works.
    const HKEY set = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_SET_VALUE);
    QCOMPARE(store.ReadDword(set, QStringLiteral("Count")), 0);
    QCOMPARE(store.ReadText(set, QStringLiteral("Name")), kFailed);
    QVERIFY(!store.EnumValue(set, 0));
    QVERIFY(!store.EnumSubkey(set, 0));
    store.CloseKey(set);

    // KEY_READ allows reading and both kinds of listing, but a write through it still changes
    // nothing.
    const HKEY read = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_READ);
    QVERIFY(store.EnumValue(read, 0));
    QCOMPARE(store.EnumSubkey(read, 0), QStringLiteral("App"));
    QCOMPARE(store.ReadDword(read, QStringLiteral("Count")), 2000);
    store.WriteDword(read, QStringLiteral("Count"), 1);
    store.CloseKey(read);
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == before);
    // Calls refused for lack of rights are silent: nothing is logged.
    QVERIFY(failures.isEmpty());
}

void TestRegistryStore::handleZeroAndClosedHandlesDoNothing() {
    TempPrefix prefix(kSystem);
    const QByteArray before = prefix.read(QStringLiteral("system.reg"));
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);
    // Closed at once, so its handle is stale by the time the loop uses it.
    const HKEY closed = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_READ | KEY_SET_VALUE);
    store.CloseKey(closed);
    // Zero, a closed handle and a number never handed out all behave alike.
    for (const HKEY key : {HKEY(0), closed, HKEY(12345)}) {
        QCOMPARE(store.ReadDword(key, QStringLiteral("Count")), 0);
        QCOMPARE(store.ReadText(key, QStringLiteral("Name")), kFailed);
        QVERIFY(!store.EnumValue(key, 0));
        QVERIFY(!store.EnumSubkey(key, 0));
        store.WriteDword(key, QStringLiteral("Count"), 1);
        store.DeleteValue(key, QStringLiteral("Name"));
        store.CloseKey(key);
    }
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == before);
    QVERIFY(failures.isEmpty());
}

void TestRegistryStore::createKeyMakesMissingParents() {
    TempPrefix prefix(kSystem);
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);
    // Three missing levels under Software are made in one call, in user.reg because the root is
    // HKEY_CURRENT_USER.
    const HKEY key = store.CreateKey(HKEY_CURRENT_USER, QStringLiteral("Software\\A\\B\\C"));
    QVERIFY(key != 0);
    store.WriteDword(key, QStringLiteral("X"), 7);
    // The value is readable through the handle before CloseKey saves it.
    QCOMPARE(store.ReadDword(key, QStringLiteral("X")), 7);
    store.CloseKey(key);
    const QByteArray text = prefix.read(QStringLiteral("user.reg"));
    QVERIFY(text.contains("\n[Software\\\\A\\\\B\\\\C] "));
    QVERIFY(text.contains("\n\"X\"=dword:00000007\n"));

    // An existing key is just opened; its values stay.
    const HKEY again = store.CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("software\\VENDOR"));
    QCOMPARE(store.ReadDword(again, QStringLiteral("Count")), 2000);
    store.CloseKey(again);
    QVERIFY(failures.isEmpty());
}

void TestRegistryStore::deleteKeyTakesEverythingBelow() {
    TempPrefix prefix(kSystem);
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);
    // Names match without regard to case, and Deep below App is removed too.
    store.DeleteKey(HKEY_LOCAL_MACHINE, QStringLiteral("software\\vendor\\APP"));
    QCOMPARE(store.OpenKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vendor\\App"), KEY_READ),
             0u);
    QCOMPARE(
        store.OpenKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vendor\\App\\Deep"), KEY_READ),
        0u);
    const QByteArray text = prefix.read(QStringLiteral("system.reg"));
    // No App key or its values are left in the text, while the sibling Tools and the parent's
    // values remain.
    QVERIFY(!text.contains("App"));
    QVERIFY(text.contains("[Software\\\\Vendor\\\\Tools]"));
    QVERIFY(text.contains("\"Count\"=dword:000007d0"));

    // Deleting it again leaves the file byte for byte unchanged and logs nothing.
    store.DeleteKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vendor\\App"));
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == text);
    QVERIFY(failures.isEmpty());
}

void TestRegistryStore::deleteValueRemovesOnlyThatValue() {
    TempPrefix prefix(kSystem);
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);
    HKEY key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_SET_VALUE);
    store.DeleteValue(key, QStringLiteral("NAME"));
    store.DeleteValue(key, QStringLiteral("Missing"));
    store.CloseKey(key);
    QVERIFY(!stored(prefix, kVendor, QStringLiteral("Name")));
    QVERIFY(stored(prefix, kVendor, QStringLiteral("Count")));
    QVERIFY(failures.isEmpty());
}

void TestRegistryStore::manyValuesAndKeysGoAtOnce() {
    TempPrefix prefix(kSystem);
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);
    const HKEY key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_SET_VALUE);
    // Missing names are skipped, and the null QString removes the default value.
    store.DeleteValues(key, {QStringLiteral("NAME"), QString(), QStringLiteral("Missing")});
    // Reads see the change before it is saved; the file gets it by CloseKey.
    const HKEY reader = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_QUERY_VALUE);
    // Of @, Count and Name, only Count is left, and the reader sees this before the writer closes.
    QCOMPARE(store.EnumValue(reader, 0)->name, QStringLiteral("Count"));
    QVERIFY(!store.EnumValue(reader, 1));
    // The disk still holds Name until CloseKey.
    QVERIFY(stored(prefix, kVendor, QStringLiteral("Name")));
    store.CloseKey(key);
    QVERIFY(!stored(prefix, kVendor, QStringLiteral("Name")));
    QVERIFY(!stored(prefix, kVendor, QString()));
    QVERIFY(stored(prefix, kVendor, QStringLiteral("Count")));

    // Several subkeys in one call, missing ones ignored. The change is already in the file without
    // any CloseKey.
    store.DeleteKeys(HKEY_LOCAL_MACHINE, {QStringLiteral("Software\\Vendor\\app"),
                                          QStringLiteral("Software\\Vendor\\Missing"),
                                          QStringLiteral("SOFTWARE\\VENDOR\\TOOLS")});
    const QByteArray text = prefix.read(QStringLiteral("system.reg"));
    QVERIFY(!text.contains("App"));
    QVERIFY(!text.contains("Tools"));
    QVERIFY(text.contains("[Software\\\\Vendor]"));
    QVERIFY(failures.isEmpty());

    // A save that is refused drops the changes and says why.
    const HKEY again = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_SET_VALUE);
    // A running server makes the save at the next close fail: one entry is logged and Count stays
    // on disk.
    FakeWineServer server(prefix.dir());
    QVERIFY(server.start());
    store.DeleteValues(again, {QStringLiteral("Count")});
    store.CloseKey(again);
    QCOMPARE(failures.entries().size(), 1);
    server.stop();
    QVERIFY(stored(prefix, kVendor, QStringLiteral("Count")));
}

void TestRegistryStore::enumerationEndsWithNoMore() {
    TempPrefix prefix(kSystem);
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);
    const HKEY key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_READ);
    QStringList names;
    QList<quint32> kinds;
    quint32 i = 0;
    // i stops at the first index with no value, so it ends equal to the number of values.
    for (; const auto value = store.EnumValue(key, i); ++i) {
        names.append(value->name);
        kinds.append(value->kind);
    }
    QCOMPARE(i, 3u);
    // The order is the hive's: the default value first, then Count and Name.
    QCOMPARE(names, QStringList({QString(), QStringLiteral("Count"), QStringLiteral("Name")}));
    QCOMPARE(kinds, QList<quint32>({REG_SZ, REG_DWORD, REG_SZ}));
    // Text comes out as single bytes with its zero, so 8 letters give 9 bytes, and a dword comes
    // out as four little-endian bytes.
    QCOMPARE(store.EnumValue(key, 2)->data, QByteArray("Veltrane", 9));
    QCOMPARE(store.EnumValue(key, 1)->data, QByteArray("\xd0\x07\0\0", 4));
    QStringList subkeys;
    for (quint32 j = 0; const auto name = store.EnumSubkey(key, j); ++j) subkeys.append(*name);
    QCOMPARE(subkeys, QStringList({QStringLiteral("App"), QStringLiteral("Tools")}));
    // Subkeys made or deleted meanwhile show at once too.
    store.CloseKey(store.CreateKey(HKEY_LOCAL_MACHINE, kVendor + QStringLiteral("\\Zeta")));
    QCOMPARE(store.EnumSubkey(key, 2), QStringLiteral("Zeta"));
    // With App gone the indexes shift: Tools becomes 0 and Zeta 1.
    store.DeleteKey(HKEY_LOCAL_MACHINE, kVendor + QStringLiteral("\\App"));
    QCOMPARE(store.EnumSubkey(key, 0), QStringLiteral("Tools"));
    QCOMPARE(store.EnumSubkey(key, 1), QStringLiteral("Zeta"));
    QVERIFY(!store.EnumSubkey(key, 2));

    // A value deleted meanwhile, here or outside, moves the later ones up.
    const HKEY writer = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_SET_VALUE);
    // Deleting the default value, still unsaved, already moves Count to index 0 for the other
    // handle.
    store.DeleteValue(writer, QString());
    QCOMPARE(store.EnumValue(key, 0)->name, QStringLiteral("Count"));
    store.CloseKey(writer);
    // The file is replaced from outside, and the open handle now lists only the new file's values.
    prefix.write(QStringLiteral("system.reg"),
                 TempPrefix::systemHeader() + withValue("\"Other\"=dword:00000001"));
    QCOMPARE(store.EnumValue(key, 0)->name, QStringLiteral("Other"));
    QVERIFY(!store.EnumValue(key, 1));
}

void TestRegistryStore::writesReachTheFileByCloseKey() {
    TempPrefix prefix(kSystem);
    FailureLog failures;
    {
        RegistryStore store(prefix.dir(), failures);
        const HKEY key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_SET_VALUE);
        store.WriteDword(key, QStringLiteral("One"), 1);
        store.WriteDword(key, QStringLiteral("Two"), 2);
        store.CloseKey(key);
        // CloseKey wrote both values, and the dword 2 is stored as four little-endian bytes.
        QCOMPARE(stored(prefix, kVendor, QStringLiteral("Two"))->data, QByteArray("\2\0\0\0", 4));

        // A key left open is saved when the store goes.
        const HKEY open = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_SET_VALUE);
        // No CloseKey: the store's destruction at the end of the scope saves Three.
        store.WriteDword(open, QStringLiteral("Three"), 3);
    }
    QCOMPARE(stored(prefix, kVendor, QStringLiteral("Three"))->data, QByteArray("\3\0\0\0", 4));
    QVERIFY(failures.isEmpty());
    QVERIFY(failures.anyWritten());
}

void TestRegistryStore::everyReadSeesTheFileAsItIsNow() {
    TempPrefix prefix(kSystem);
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);
    const HKEY key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_READ);
    QCOMPARE(store.ReadDword(key, QStringLiteral("Count")), 2000);
    // Rewriting the file under an open handle: the next read sees 5, and the subkeys that are gone
    // no longer list.
    prefix.write(QStringLiteral("system.reg"),
                 TempPrefix::systemHeader() + withValue("\"Count\"=dword:00000005"));
    QCOMPARE(store.ReadDword(key, QStringLiteral("Count")), 5);
    QVERIFY(!store.EnumSubkey(key, 0));
}

void TestRegistryStore::unsavedWritesSurviveAnOutsideChange() {
    TempPrefix prefix(kSystem);
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);
    const HKEY key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_SET_VALUE | KEY_QUERY_VALUE);
    // Ours is held unsaved while another writer changes Count on disk.
    store.WriteDword(key, QStringLiteral("Ours"), 1);
    QByteArray outside = prefix.read(QStringLiteral("system.reg"));
    outside.replace("\"Count\"=dword:000007d0", "\"Count\"=dword:00000009");
    prefix.write(QStringLiteral("system.reg"), outside);
    // Reads merge the new file with pending changes: Count is 9 from the disk and Ours is 1 from
    // memory.
    QCOMPARE(store.ReadDword(key, QStringLiteral("Count")), 9);
    QCOMPARE(store.ReadDword(key, QStringLiteral("Ours")), 1);
    // Saving applies the pending change to the current file, so the outside 9 is kept rather than
    // 2000 being restored.
    store.CloseKey(key);
    QCOMPARE(stored(prefix, kVendor, QStringLiteral("Count"))->data, QByteArray("\x09\0\0\0", 4));
    QCOMPARE(stored(prefix, kVendor, QStringLiteral("Ours"))->data, QByteArray("\1\0\0\0", 4));
    QVERIFY(failures.isEmpty());
}

void TestRegistryStore::unparsableHiveIsReportedAndLeftAlone() {
    // hex:zz cannot be parsed, which makes the whole system hive unreadable.
    TempPrefix prefix(kSystem + "\"Bad\"=hex:zz\n");
    const QByteArray before = prefix.read(QStringLiteral("system.reg"));
    const QString path = prefix.path(QStringLiteral("system.reg"));
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);

    QCOMPARE(store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_QUERY_VALUE), 0u);
    QVERIFY(failures.isEmpty());  // a failed read stays silent

    // The three write attempts (set access, create and delete) log one entry between them.
    QCOMPARE(store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_SET_VALUE), 0u);
    QCOMPARE(store.CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\New")), 0u);
    store.DeleteKey(HKEY_LOCAL_MACHINE, kVendor);
    QCOMPARE(failures.entries().size(), 1);
    // The entry names the file and the number of the bad line.
    QVERIFY2(failures.entries()[0].contains(path + QStringLiteral(", line 22: malformed value")),
             qPrintable(failures.entries()[0]));
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == before);

    // The other hive is not affected.
    const HKEY user = store.CreateKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Vendor"));
    QVERIFY(user != 0);
    store.CloseKey(user);
    QCOMPARE(failures.entries().size(), 1);
}

void TestRegistryStore::runningWineServerIsReportedAndFileLeftAlone() {
    TempPrefix prefix(kSystem);
    const QByteArray before = prefix.read(QStringLiteral("system.reg"));
    // Started before the store exists, so every save in this test meets a running server.
    FakeWineServer server(prefix.dir());
    QVERIFY(server.start());
    FailureLog failures;
    RegistryStore store(prefix.dir(), failures);
    const HKEY key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_SET_VALUE | KEY_QUERY_VALUE);
    // Opening still works. Only saving is refused.
    QVERIFY(key != 0);
    store.WriteDword(key, QStringLiteral("Count"), 1);
    store.CloseKey(key);
    store.DeleteKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vendor\\App"));
    // Two refused saves, by the close and by the delete, leave one entry naming the file and the
    // prefix.
    QCOMPARE(failures.entries(),
             QStringList(QStringLiteral("Could not save %1: Wine is running on %2: close its "
                                        "programs (or run `wineserver -k`) and try again")
                             .arg(prefix.path(QStringLiteral("system.reg")), prefix.dir())));
    QVERIFY(!failures.anyWritten());
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == before);

    // What was not saved is not seen either.
    const HKEY read = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_READ);
    QCOMPARE(store.ReadDword(read, QStringLiteral("Count")), 2000);
    QCOMPARE(store.EnumSubkey(read, 0), QStringLiteral("App"));
}

// Run with no rights beyond the mode bits: root could write the file anyway.
void TestRegistryStore::refusedWriteIsReported() {
    TempPrefix prefix(kSystem);
    const QString path = prefix.path(QStringLiteral("system.reg"));
    // Read-only for the owner, so an unprivileged save fails with EACCES.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    const QByteArray before = prefix.read(QStringLiteral("system.reg"));
    // Built from strerror so the expected text follows this system's own wording for EACCES.
    const QStringList expected(QStringLiteral("Could not save %1: %2")
                                   .arg(path, QString::fromLocal8Bit(std::strerror(EACCES))));
    // The lambda returns 1 when a save was recorded, 2 for a different message and 0 when all
    // matches.
    const int result = Unprivileged::Run(prefix.dir(), [&] {
        FailureLog failures;
        RegistryStore store(prefix.dir(), failures);
        const HKEY key = store.OpenKey(HKEY_LOCAL_MACHINE, kVendor, KEY_SET_VALUE);
        store.WriteDword(key, QStringLiteral("Count"), 1);
        store.CloseKey(key);
        if (failures.anyWritten()) return 1;
        return failures.entries() == expected ? 0 : 2;
    });
    QCOMPARE(result, 0);
    // The refused save left the file unchanged.
    QVERIFY(prefix.read(QStringLiteral("system.reg")) == before);
}

QTEST_GUILESS_MAIN(TestRegistryStore)
#include "tst_registrystore.moc"
