/*
 * These tests check the .reg file reader, writer and importer against Wine hive files kept in
 * temporary prefixes. Parsing tests pass byte strings to RegFile::parse and check either the list
 * of RegOperation entries or the error text, which takes the form "name, line N: ...". Import
 * tests write a .reg file and run ImportRegFile on a HiveFiles over a TempPrefix. They then reopen
 * the hives through a second HiveFiles, so the checks see what reached disk rather than what sits
 * in memory. Failure tests snapshot system.reg and user.reg first and compare them byte for byte
 * afterwards, so any partial write shows up; export tests compare RegFile::exportTree output with
 * literal text or round-trip it through an import.
 */
#include "platform/registry/HiveFiles.h"
#include "platform/registry/RegData.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/RegImport.h"
#include "platform/registry/WineHive.h"
#include "support/core/FakeWineServer.h"
#include "support/core/OrdinaryUser.h"
#include "support/core/TempPrefix.h"
#include "support/core/TestPaths.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

// Lets RegFile::Format be a QTest data column, as exportThenImportRoundTrips_data needs.
Q_DECLARE_METATYPE(RegFile::Format)

#include <unistd.h>
#include <cerrno>

namespace {

// Machine hive content in Wine's on-disk form: each key header carries a timestamp and a #time
// line, and doubled backslashes separate key levels. Software\Foo holds two values and has Old,
// which in turn has Deep below it, so deleting Old must also remove Deep.
const QByteArray kSystemBody =
    "\n[Software\\\\Foo] 1700000000\n#time=1d9a0b0c0d0e0f0\n\"Keep\"=\"kept\"\n"
    "\"Gone\"=dword:00000001\n"
    "\n[Software\\\\Foo\\\\Old] 1700000000\n#time=1d9a0b0c0d0e0f0\n\"X\"=\"y\"\n"
    "\n[Software\\\\Foo\\\\Old\\\\Deep] 1700000000\n#time=1d9a0b0c0d0e0f0\n";
// User hive content: one Environment key whose TEMP value, after unescaping, reads
// C:\WINDOWS\TEMP.
const QByteArray kUserBody =
    "\n[Environment] 1700000000\n#time=1d9a0b0c0d0e0f0\n\"TEMP\"=\"C:\\\\WINDOWS\\\\TEMP\"\n";

// Encodes text as UTF-16LE behind an FF FE byte-order mark, writing the low byte of each QChar
// before its high byte. For example, 'A' (0x0041) becomes 41 00, and a character outside 16 bits
// passes through as its two surrogate QChars.
QByteArray utf16(const QString& text) {
    QByteArray out("\xFF\xFE");
    for (QChar ch : text) {
        out.append(static_cast<char>(ch.unicode() & 0xFF));
        out.append(static_cast<char>(ch.unicode() >> 8));
    }
    return out;
}

// Parses under the file name "t.reg" and prints any parser error as a warning. On failure it
// returns an empty list, so the callers' size checks fail instead of reading an empty optional.
QList<RegOperation> parseOk(const QByteArray& bytes) {
    QString error;
    const auto ops = RegFile::parse(bytes, QStringLiteral("t.reg"), &error);
    if (!ops) qWarning("%s", qPrintable(error));
    return ops.value_or(QList<RegOperation>());
}

// Sorts a copy of the values by name, ignoring case, so that two hives' lists can be compared pair
// by pair whatever order each hive keeps.
QList<HiveValue> byName(QList<HiveValue> values) {
    std::sort(values.begin(), values.end(), [](const HiveValue& a, const HiveValue& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return values;
}

// Writes bytes to a file called name inside dir and returns its path. An open failure is not
// reported here; it shows up later, when the import cannot read the file.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

}  // namespace

// Each private slot is one QtTest test, and each slot ending in _data supplies the rows for the
// test of the same name.
class TestRegFile : public QObject {
    Q_OBJECT

private slots:
    void parsesEveryValueForm_data();
    void parsesEveryValueForm();
    void parsesKeysAndDeletions();
    void readsVersion5Files();
    void reportsBadLines_data();
    void reportsBadLines();
    void importsIntoBothHives();
    void badLineAppliesNothing();
    void unreadableHiveAppliesNothing();
    void refusedWhileWineRuns();
    void laterFailedSavePutsEarlierHiveBack();
    void unwritableHiveStopsImportBeforeAnySave();
    void namesAtWinesLimitsAreImported();
    void keysDeeperThanWindowsAllowsAreRefused_data();
    void keysDeeperThanWindowsAllowsAreRefused();
    void longWrappedHexValueIsReadWhole();
    void hugeLineCostsASmallMultipleOfItsSize();
    void exportsRegeditFormat();
    void exportsVersion5Format();
    void regedit4RefusesTextItCannotHold_data();
    void regedit4RefusesTextItCannotHold();
    void exportThenImportRoundTrips_data();
    void exportThenImportRoundTrips();
    void wineHiveRoundTripsThroughRegFile();
};

// Each row holds one value line plus the exact name, type and data bytes the parser must produce
// for it.
void TestRegFile::parsesEveryValueForm_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("string") << QByteArray("\"Name\"=\"text\"") << "Name" << RegType::Sz
                            << RegData::fromText("text");
    QTest::newRow("escapes") << QByteArray(R"("a\"b"="C:\\dir \"q\"")") << "a\"b" << RegType::Sz
                             << RegData::fromText("C:\\dir \"q\"");
    // In a REGEDIT4 file, text is read as Windows-1252, so byte E9 becomes é and byte 80 becomes
    // €.
    QTest::newRow("windows-1252 text") << QByteArray("\"E\"=\"caf\xE9 \x80\"") << "E" << RegType::Sz
                                       << RegData::fromText(QString::fromUtf8("caf\u00e9 \u20ac"));
    QTest::newRow("empty string") << QByteArray("\"E\"=\"\"") << "E" << RegType::Sz
                                  << RegData::fromText("");
    // @ names the default value, which is stored with an empty name.
    QTest::newRow("default") << QByteArray("@=\"def\"") << "" << RegType::Sz
                             << RegData::fromText("def");
    QTest::newRow("dword") << QByteArray("\"D\"=dword:0000000a") << "D" << RegType::Dword
                           << RegData::fromDword(10);
    // The kind word is matched without regard to case, and so are the hex digits.
    QTest::newRow("dword upper case")
        << QByteArray("\"D\"=DWORD:000000FF") << "D" << RegType::Dword << RegData::fromDword(255);
    QTest::newRow("dword max") << QByteArray("\"D\"=dword:ffffffff") << "D" << RegType::Dword
                               << RegData::fromDword(0xFFFFFFFFu);
    // Text after ';' that follows a value is a comment and is dropped.
    QTest::newRow("dword with comment") << QByteArray("\"D\"=dword:00000001 ; note") << "D"
                                        << RegType::Dword << RegData::fromDword(1);
    QTest::newRow("binary") << QByteArray("\"B\"=hex:01,ab,FF") << "B" << RegType::Binary
                            << QByteArray("\x01\xab\xff", 3);
    QTest::newRow("empty binary") << QByteArray("\"B\"=hex:") << "B" << RegType::Binary
                                  << QByteArray();
    // Blanks around '=', after "hex:" and around each byte are skipped.
    QTest::newRow("blanks around bytes") << QByteArray("\"B\" = hex: 01 , 02 ") << "B"
                                         << RegType::Binary << QByteArray("\x01\x02", 2);
    QTest::newRow("none") << QByteArray("\"N\"=hex(0):00,01") << "N" << RegType::None
                          << QByteArray("\x00\x01", 2);
    // In a REGEDIT4 file, hex(2) bytes are single-byte text that gets widened to UTF-16. So
    // 25,41,25,e9,00 reads as "%A%é", with e9 decoded as Windows-1252.
    QTest::newRow("expand-sz widened")
        << QByteArray("\"P\"=hex(2):25,41,25,e9,00") << "P" << RegType::ExpandSz
        << RegData::fromText(QString::fromUtf8("%A%\u00e9"));
    // The bytes 61,00,62,63,00,00 are the list "a" and "bc", widened in the same way as hex(2).
    QTest::newRow("multi-sz widened") << QByteArray("\"M\"=hex(7):61,00,62,63,00,00") << "M"
                                      << RegType::MultiSz << RegData::fromMulti({"a", "bc"});
    // The source has no terminating zero, and the result is exactly the four bytes 32 00 30 00, so
    // widening adds no terminator of its own.
    QTest::newRow("sz without zero widened")
        << QByteArray("\"S\"=hex(1):32,30") << "S" << RegType::Sz
        << QByteArray(
               "2\x00"
               "0\x00",
               4);
    // A hex(4) value of four bytes compares equal to fromDword(1), so the bytes 01,00,00,00 read
    // as the number 1.
    QTest::newRow("dword as hex") << QByteArray("\"D\"=hex(4):01,00,00,00") << "D" << RegType::Dword
                                  << RegData::fromDword(1);
    QTest::newRow("qword") << QByteArray("\"Q\"=hex(b):01,02,03,04,05,06,07,08") << "Q"
                           << RegType::Qword << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08");
    // A type number above the usual range, here 0x100000, is kept as given.
    QTest::newRow("large type") << QByteArray("\"T\"=hex(100000):aa") << "T" << 0x100000u
                                << QByteArray("\xaa");
    // A backslash at the end of a line joins the next line, whose leading spaces or tab are
    // skipped; the test uses both \r\n and bare \n line ends.
    QTest::newRow("continued") << QByteArray("\"B\"=hex:01,02,\\\r\n  03,\\\n\t04") << "B"
                               << RegType::Binary << QByteArray("\x01\x02\x03\x04");
}

// Wraps each row in a REGEDIT4 file that also has a blank line and a comment line. ops[0] is the
// CreateKey from the key header and ops[1] is the value, so two operations are expected. Data is
// compared in hex so that a mismatch prints readable bytes.
void TestRegFile::parsesEveryValueForm() {
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);

    const auto ops = parseOk(
        "REGEDIT4\r\n\r\n; a comment\r\n[HKEY_LOCAL_MACHINE\\Software\\T]\r\n" + line + "\r\n");
    QCOMPARE(ops.size(), 2);
    QCOMPARE(ops[1].kind, RegOperation::SetValue);
    QCOMPARE(ops[1].key.path, QStringLiteral("Software\\T"));
    QCOMPARE(ops[1].value.name, name);
    QCOMPARE(ops[1].value.type, type);
    QCOMPARE(ops[1].value.data.toHex(','), data.toHex(','));
}

// Covers a lower-case root, a trailing backslash, value deletions with "=-", a key deletion, the
// HKCR short name and a bare root key.
void TestRegFile::parsesKeysAndDeletions() {
    const auto ops = parseOk(
        "REGEDIT4\n"
        "[hkey_current_user\\Software\\A\\]\n"
        "\"x\"=-\n"
        "@=-\n"
        "[-HKEY_LOCAL_MACHINE\\Software\\B]\n"
        "\"ignored\"=\"a value of a deleted key\"\n"
        "[HKCR\\.txt]\n"
        "[HKEY_LOCAL_MACHINE]\n");
    // The six operations are the create of A, two value deletions, the delete of B, the HKCR key
    // and the bare root. The value under the deleted key B produces no operation.
    QCOMPARE(ops.size(), 6);
    QCOMPARE(ops[0].kind, RegOperation::CreateKey);
    QCOMPARE(ops[0].key.hive, HiveId::CurrentUser);
    // The trailing backslash in the header is dropped from the stored path.
    QCOMPARE(ops[0].key.path, QStringLiteral("Software\\A"));
    QCOMPARE(ops[1].kind, RegOperation::DeleteValue);
    QCOMPARE(ops[1].value.name, QStringLiteral("x"));
    QCOMPARE(ops[2].kind, RegOperation::DeleteValue);
    QCOMPARE(ops[2].value.name, QString());
    QCOMPARE(ops[3].kind, RegOperation::DeleteKey);
    QCOMPARE(ops[3].key.hive, HiveId::LocalMachine);
    QCOMPARE(ops[3].key.path, QStringLiteral("Software\\B"));
    QCOMPARE(ops[4].key.hive, HiveId::LocalMachine);
    // HKCR maps to Software\Classes in the machine hive.
    QCOMPARE(ops[4].key.path, QStringLiteral("Software\\Classes\\.txt"));
    // A bare root key gives an empty path.
    QCOMPARE(ops[5].key.path, QString());
}

// A version 5.00 file is accepted both as UTF-16LE with a byte-order mark and as UTF-8, and both
// must give the same operations.
void TestRegFile::readsVersion5Files() {
    const QString text = QString::fromUtf8(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\\u03a9]\r\n"
        "\"Greek\"=\"\u03a9mega\"\r\n"
        "\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n");
    for (const QByteArray& bytes : {utf16(text), text.toUtf8()}) {
        const auto ops = parseOk(bytes);
        QCOMPARE(ops.size(), 3);
        QCOMPARE(ops[0].key.path, QString::fromUtf8("Software\\\u03a9"));
        QCOMPARE(ops[1].value.data, RegData::fromText(QString::fromUtf8("\u03a9mega")));
        // Version 5 hex data is already UTF-16LE: taken as it is.
        QCOMPARE(ops[2].value.type, RegType::ExpandSz);
        QCOMPARE(ops[2].value.data, RegData::fromText("%A%"));
    }
}

void TestRegFile::reportsBadLines_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    const QByteArray key = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\T]\n";
    QTest::newRow("no header") << QByteArray("[HKEY_LOCAL_MACHINE\\A]\n")
                               << "t.reg, line 1: not a registry file";
    QTest::newRow("old header") << QByteArray("REGEDIT\n") << "t.reg, line 1: not a registry";
    QTest::newRow("key without bracket") << QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n")
                                         << "t.reg, line 2: the key name has no closing";
    // HKEY_USERS is a root the parser does not accept.
    QTest::newRow("unsupported root") << QByteArray("REGEDIT4\n\n[HKEY_USERS\\.Default]\n")
                                      << "t.reg, line 3: the root key \"HKEY_USERS\"";
    QTest::newRow("value before key")
        << QByteArray("REGEDIT4\n\"a\"=\"b\"\n") << "t.reg, line 2: a value before the first key";
    QTest::newRow("value of a root") << QByteArray("REGEDIT4\n[HKCU]\n\"a\"=\"b\"\n")
                                     << "t.reg, line 3: a root key cannot hold values";
    QTest::newRow("root deleted") << QByteArray("REGEDIT4\n[-HKCU]\n")
                                  << "t.reg, line 2: a root key cannot be deleted";
    // HKEY_CLASSES_ROOT with a trailing backslash is still treated as the root itself.
    QTest::newRow("classes root deleted") << QByteArray("REGEDIT4\n[-HKEY_CLASSES_ROOT\\]\n")
                                          << "t.reg, line 2: a root key cannot be deleted";
    QTest::newRow("bad dword") << key + "\"a\"=dword:xyz\n"
                               << "t.reg, line 4: bad dword value";
    // A dword must have exactly 8 hex digits, so 9 are refused, just as the 4 of the later rows
    // are.
    QTest::newRow("long dword") << key + "\"a\"=dword:123456789\n"
                                << "t.reg, line 4: bad dword value \"123456789\"";
    QTest::newRow("bad hex") << key + "\"a\"=hex:01,0g\n"
                             << "t.reg, line 4: bad hex byte \"0g\"";
    QTest::newRow("bad type") << key + "\"a\"=hex(zz):01\n"
                              << "t.reg, line 4: bad value type";
    QTest::newRow("unknown kind") << key + "\"a\"=qword:1\n"
                                  << "t.reg, line 4: unknown kind of value \"qword:1\"";
    QTest::newRow("open quote") << key + "\"a\"=\"text\n"
                                << "t.reg, line 4: the text has no";
    QTest::newRow("no equals") << key + "\"a\" \"b\"\n"
                               << "t.reg, line 4: \"=\" expected";
    QTest::newRow("text after") << key + "\"a\"=\"b\" c\n"
                                << "t.reg, line 4: unexpected text";
    QTest::newRow("stray line") << key + "junk\n"
                                << "t.reg, line 4: unexpected text \"junk\"";
    QTest::newRow("continued past end") << key + "\"a\"=hex:01,\\\n"
                                        << "t.reg, line 4: the hex data continues past the end";
    // The error names the physical line where the bad byte sits (5), not the line where the value
    // starts (4).
    QTest::newRow("bad byte on a continued line") << key + "\"a\"=hex:01,\\\n  02,x3\n"
                                                  << "t.reg, line 5: bad hex byte \"x3\"";
    // A file cut short: never read as if it were whole.
    QTest::newRow("short dword") << key + "\"a\"=dword:0000\n"
                                 << "t.reg, line 4: bad dword value \"0000\" (8 hex digits "
                                    "expected)";
    // The same short dword with no line end after it at the very end of the file.
    QTest::newRow("short dword at the end") << key + "\"a\"=dword:0000"
                                            << "t.reg, line 4: bad dword value \"0000\"";
    // The last byte has only one digit and the file ends there.
    QTest::newRow("dangling hex digit")
        << key + "\"a\"=hex:01,03,0"
        << "t.reg, line 4: bad hex byte \"0\" (two hex digits expected)";
    QTest::newRow("dangling hex digit on a continued line")
        << key + "\"a\"=hex(2):41,00,\\\n  42,0\r\n"
        << "t.reg, line 5: bad hex byte \"0\" (two hex digits expected)";
    // A byte of one digit is refused even when a comma follows it.
    QTest::newRow("one-digit byte")
        << key + "\"a\"=hex:1,02\n"
        << "t.reg, line 4: bad hex byte \"1\" (two hex digits expected)";
    // chopped(1) drops the high byte of the last character, which leaves an odd number of bytes.
    QTest::newRow("utf-16 of odd length")
        << utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"b")
               .chopped(1)
        << "t.reg, line 4: the file ends in the middle of a character";
    QTest::newRow("utf-16 of odd length after a line end")
        << utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n") + "\""
        << "t.reg, line 4: the file ends in the middle of a character";
    // Names Wine cannot keep.
    QTest::newRow("key name of 257 characters")
        << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\" + QByteArray(257, 'k') + "\\x]\n"
        << "t.reg, line 3: the key \"HKEY_CURRENT_USER\\Software\\kkk";
    // A 257-character part in a key that is being deleted is refused too.
    QTest::newRow("deleted key name of 257 characters")
        << "REGEDIT4\n\n[-HKEY_CURRENT_USER\\" + QByteArray(257, 'k') + "]\n"
        << "t.reg, line 3: the key \"HKEY_CURRENT_USER\\kkk";
    // 16,384 characters is one more than the longest value name accepted in
    // namesAtWinesLimitsAreImported.
    QTest::newRow("value name of 16,384 characters")
        << key + "\"" + QByteArray(16384, 'v') + "\"=\"x\"\n"
        << "t.reg, line 4: the value name \"vvv";
    QTest::newRow("NUL in a key name")
        << "REGEDIT4\n[HKEY_CURRENT_USER\\a" + QByteArray(1, '\0') + "b]\n"
        << "t.reg, line 2: the key \"HKEY_CURRENT_USER\\a";
    // The message shows the NUL as \0.
    QTest::newRow("NUL in a value name") << key + "\"a" + QByteArray(1, '\0') + "b\"=\"x\"\n"
                                         << "t.reg, line 4: the value name \"a\\0b\" holds a NUL";
    // A key part of ".." or "." is refused with a message that names the part.
    QTest::newRow("key named ..")
        << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\..\\X]\n")
        << "t.reg, line 2: the key \"HKEY_CURRENT_USER\\Software\\..\\X\" "
           "has a part \"..\", which names no key";
    QTest::newRow("key named .")
        << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\.]\n")
        << "t.reg, line 2: the key \"HKEY_CURRENT_USER\\.\" has a part \".\"";
}

// Parsing must fail, and the message must start with the row's text; only a prefix is checked, so
// the tail of long messages stays free.
void TestRegFile::reportsBadLines() {
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QString message;
    QVERIFY(!RegFile::parse(text, QStringLiteral("t.reg"), &message));
    QVERIFY2(message.startsWith(error), qPrintable(message));
}

// The file deletes a value, adds one, deletes a key that has a subkey, creates a key two levels
// below an existing one, and sets an expandable value in the user hive.
void TestRegFile::importsIntoBothHives() {
    TempPrefix prefix(kSystemBody, kUserBody);
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("in.reg"),
                                   "REGEDIT4\r\n\r\n"
                                   "[HKEY_LOCAL_MACHINE\\Software\\Foo]\r\n"
                                   "\"Gone\"=-\r\n"
                                   "\"New\"=dword:00000002\r\n"
                                   "[-HKEY_LOCAL_MACHINE\\Software\\Foo\\Old]\r\n"
                                   "[HKEY_LOCAL_MACHINE\\Software\\Foo\\Made\\Deeper]\r\n"
                                   "@=\"d\"\r\n"
                                   "[HKEY_CURRENT_USER\\Environment]\r\n"
                                   "\"TMP\"=hex(2):43,3a,5c,54,00\r\n");
    // The import works on this HiveFiles, while the checks use fresh so that they read what was
    // saved to disk.
    HiveFiles hives(prefix.dir());
    QString error;
    QVERIFY2(ImportRegFile(hives, file, &error), qPrintable(error));

    HiveFiles fresh(prefix.dir());
    WineHive* system = fresh.hive(HiveId::LocalMachine, &error);
    QVERIFY2(system, qPrintable(error));
    QVERIFY(!system->value("Software\\Foo", "Gone"));
    QCOMPARE(system->value("Software\\Foo", "Keep")->data, RegData::fromText("kept"));
    QCOMPARE(system->value("Software\\Foo", "New")->data, RegData::fromDword(2));
    QVERIFY(!system->hasKey("Software\\Foo\\Old"));
    // Deleting Old also removed Deep, the key below it.
    QVERIFY(!system->hasKey("Software\\Foo\\Old\\Deep"));
    // The intermediate key Made was created along the way.
    QCOMPARE(system->value("Software\\Foo\\Made\\Deeper", "")->data, RegData::fromText("d"));
    WineHive* user = fresh.hive(HiveId::CurrentUser, &error);
    QVERIFY2(user, qPrintable(error));
    QCOMPARE(user->value("Environment", "TMP")->type, RegType::ExpandSz);
    // The bytes 43 3a 5c 54 00 read as "C:\T" with its terminator, stored as ExpandSz.
    QCOMPARE(user->value("Environment", "TMP")->data, RegData::fromText("C:\\T"));
}

void TestRegFile::badLineAppliesNothing() {
    TempPrefix prefix(kSystemBody, kUserBody);
    const QByteArray system = prefix.read("system.reg");
    const QByteArray user = prefix.read("user.reg");
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("bad.reg"),
                                   "REGEDIT4\r\n\r\n"
                                   "[HKEY_CURRENT_USER\\Environment]\r\n"
                                   "\"TEMP\"=-\r\n"
                                   "[-HKEY_LOCAL_MACHINE\\Software\\Foo]\r\n"
                                   "[HKEY_LOCAL_MACHINE\\Software\\Bar]\r\n"
                                   "\"ok\"=dword:00000001\r\n"
                                   "\"broken\"=hex:00,01,zz\r\n");
    HiveFiles hives(prefix.dir());
    QString error;
    QVERIFY(!ImportRegFile(hives, file, &error));
    // The message names the file by the full path it was given.
    QCOMPARE(error, file + ", line 8: bad hex byte \"zz\"");
    QCOMPARE(prefix.read("system.reg"), system);
    QCOMPARE(prefix.read("user.reg"), user);
    QVERIFY(hives.hive(HiveId::LocalMachine)->hasKey("Software\\Foo"));
}

// The user hive's key header lacks its closing bracket, so loading user.reg fails. The system
// hive, which the file would change as well, must stay as it was.
void TestRegFile::unreadableHiveAppliesNothing() {
    TempPrefix prefix(kSystemBody, "\n[Environment 1700000000\n");
    const QByteArray system = prefix.read("system.reg");
    const QByteArray user = prefix.read("user.reg");
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("both.reg"),
                                   "REGEDIT4\r\n\r\n"
                                   "[HKEY_LOCAL_MACHINE\\Software\\Foo]\r\n\"New\"=\"x\"\r\n"
                                   "[HKEY_CURRENT_USER\\Software]\r\n");
    HiveFiles hives(prefix.dir());
    QString error;
    QVERIFY(!ImportRegFile(hives, file, &error));
    // The message names the hive file and the line that failed to load.
    QVERIFY2(error.contains(prefix.path("user.reg") + ", line 6"), qPrintable(error));
    QCOMPARE(prefix.read("system.reg"), system);
    QCOMPARE(prefix.read("user.reg"), user);
}

// While a FakeWineServer runs on the prefix, the import is refused with advice to close Wine, and
// neither the file nor the loaded hive changes.
void TestRegFile::refusedWhileWineRuns() {
    TempPrefix prefix(kSystemBody, kUserBody);
    const QByteArray system = prefix.read("system.reg");
    QTemporaryDir dir;
    const QString file =
        writeFile(dir, QStringLiteral("in.reg"),
                  "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Foo]\r\n\"New\"=dword:00000001\r\n");
    FakeWineServer server(prefix.dir());
    QVERIFY(server.start());
    HiveFiles hives(prefix.dir());
    QString error;
    QVERIFY(!ImportRegFile(hives, file, &error));
    QCOMPARE(error, QStringLiteral("Could not import %1: Wine is running on %2: close its "
                                   "programs (or run `wineserver -k`) and try again")
                        .arg(file, prefix.dir()));
    QCOMPARE(prefix.read("system.reg"), system);
    QVERIFY(!hives.hive(HiveId::LocalMachine)->value("Software\\Foo", "New"));
}

// The system hive is saved first, then the save of the user hive fails. The import must restore
// system.reg, leave no temporary files behind, and undo the machine hive change in memory.
void TestRegFile::laterFailedSavePutsEarlierHiveBack() {
    TempPrefix prefix(kSystemBody, kUserBody);
    const QByteArray system = prefix.read("system.reg");
    const QByteArray user = prefix.read("user.reg");
    QTemporaryDir dir;
    const QString file =
        writeFile(dir, QStringLiteral("both.reg"),
                  "REGEDIT4\r\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\Foo]\r\n\"New\"=dword:00000001\r\n"
                  "[HKEY_CURRENT_USER\\Environment]\r\n\"TEMP\"=-\r\n");
    HiveFiles hives(prefix.dir());
    // The disk fills up while the user hive is written, after the system hive was saved.
    hives.setWriteFunction([](int fd, const char* data, qint64 size) -> qint64 {
        // Finds the file behind the descriptor through the /proc/self/fd link. readlink does not
        // add a terminating NUL, so only the first n bytes are used.
        char target[4096];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        // Fails every write to a path that contains user.reg with ENOSPC and passes all other
        // writes to ::write.
        if (n > 0 && QByteArray(target, n).contains("user.reg")) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    });
    QString error;
    QVERIFY(!ImportRegFile(hives, file, &error));
    QCOMPARE(error, QStringLiteral("Could not save %1: %2 (%3 was put back as it was: no hive "
                                   "changed)")
                        .arg(prefix.path("user.reg"), QString::fromLocal8Bit(std::strerror(ENOSPC)),
                             prefix.path("system.reg")));
    QCOMPARE(prefix.read("system.reg"), system);
    QCOMPARE(prefix.read("user.reg"), user);
    // No hidden files matching .*.reg.* are left in the prefix.
    QCOMPARE(QDir(prefix.dir()).entryList({".*.reg.*"}, QDir::Files | QDir::Hidden), {});
    // The change that could not be saved is not left in memory as if it were on disk.
    QVERIFY(!hives.hive(HiveId::LocalMachine)->value("Software\\Foo", "New"));
    // TEMP is still present, so the user hive's deletion is undone in memory as well.
    QVERIFY(hives.hive(HiveId::CurrentUser)->value("Environment", "TEMP"));
}

// user.reg is made read-only, and the import runs inside RunAsOrdinaryUser, whose lambda returns
// "imported" or the error text. The message carries no put-back note, and system.reg is unchanged,
// so the import stopped before saving either hive.
void TestRegFile::unwritableHiveStopsImportBeforeAnySave() {
    TempPrefix prefix(kSystemBody, kUserBody);
    const QByteArray system = prefix.read("system.reg");
    const QByteArray user = prefix.read("user.reg");
    const QString file = prefix.path("both.reg");
    prefix.write("both.reg",
                 "REGEDIT4\r\n"
                 "[HKEY_LOCAL_MACHINE\\Software\\Foo]\r\n\"New\"=dword:00000001\r\n"
                 "[HKEY_CURRENT_USER\\Environment]\r\n\"TEMP\"=-\r\n");
    // Mode 0444 lets anyone read the file but no one write it. Root ignores these bits, which is
    // why the import runs as an ordinary user.
    QCOMPARE(::chmod(QFile::encodeName(prefix.path("user.reg")).constData(), 0444), 0);
    const QByteArray error = RunAsOrdinaryUser({prefix.dir()}, [&] {
        HiveFiles hives(prefix.dir());
        QString why;
        return ImportRegFile(hives, file, &why) ? QByteArray("imported") : why.toUtf8();
    });
    QCOMPARE(QString::fromUtf8(error),
             QStringLiteral("Could not save %1: %2")
                 .arg(prefix.path("user.reg"), QString::fromLocal8Bit(std::strerror(EACCES))));
    QCOMPARE(prefix.read("system.reg"), system);
    QCOMPARE(prefix.read("user.reg"), user);
}

// A 256-character key part and a 16,383-character value name are both imported, and both can be
// read back after the hives are reopened.
void TestRegFile::namesAtWinesLimitsAreImported() {
    // The longest names Wine 8 keeps; one more is refused (reportsBadLines).
    const QString keyName(256, QLatin1Char('k'));
    // These lengths are one below those of the refused rows in reportsBadLines_data.
    const QString valueName(16383, QLatin1Char('v'));
    TempPrefix prefix(kSystemBody, kUserBody);
    QTemporaryDir dir;
    const QString file =
        writeFile(dir, QStringLiteral("long.reg"),
                  "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\" + keyName.toLatin1() +
                      "]\r\n\"" + valueName.toLatin1() + "\"=\"x\"\r\n");
    HiveFiles hives(prefix.dir());
    QString error;
    QVERIFY2(ImportRegFile(hives, file, &error), qPrintable(error));
    HiveFiles reread(prefix.dir());
    const WineHive* hive = reread.hive(HiveId::CurrentUser, &error);
    QVERIFY2(hive, qPrintable(error));
    // The long key is the only subkey of Software.
    QCOMPARE(hive->subkeys(QStringLiteral("Software")), QStringList{keyName});
    QCOMPARE(hive->value(QStringLiteral("Software\\") + keyName, valueName)->data,
             RegData::fromText("x"));
}

// levels counts the "\a" parts after the root: 512 are accepted and 513 are refused.
void TestRegFile::keysDeeperThanWindowsAllowsAreRefused_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("512 levels") << "HKEY_LOCAL_MACHINE" << 512 << true;
    QTest::newRow("513 levels") << "HKEY_LOCAL_MACHINE" << 513 << false;
    QTest::newRow("8,000 levels") << "HKEY_LOCAL_MACHINE" << 8000 << false;
    // HKEY_CLASSES_ROOT is two levels down in the machine's hive.
    QTest::newRow("510 levels of classes") << "HKEY_CLASSES_ROOT" << 510 << true;
    // HKCR stands for Software\Classes, so 510 parts below it make 512 in the hive and 511 make
    // 513.
    QTest::newRow("511 levels of classes") << "HKEY_CLASSES_ROOT" << 511 << false;
}

// Builds root\a\a... with the given number of parts, writes one value under it and imports it.
void TestRegFile::keysDeeperThanWindowsAllowsAreRefused() {
    QFETCH(QString, root);
    QFETCH(int, levels);
    QFETCH(bool, accepted);
    QByteArray key = root.toLatin1();
    for (int i = 0; i < levels; ++i) key += "\\a";
    TempPrefix prefix(kSystemBody, kUserBody);
    const QByteArray system = prefix.read("system.reg");
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("deep.reg"),
                                   "REGEDIT4\r\n\r\n[" + key + "]\r\n\"v\"=\"x\"\r\n");
    HiveFiles hives(prefix.dir());
    QString error;
    QCOMPARE(ImportRegFile(hives, file, &error), accepted);
    if (!accepted) {
        QVERIFY2(error.startsWith(file + ", line 3: the key \"" + root + "\\a\\a\\a"),
                 qPrintable(error));
        QVERIFY2(error.endsWith("...\" is more than 512 levels deep, deeper than Windows allows"),
                 qPrintable(error));
        // The message stays within 200 characters beyond the file name, so a path of 8,000 parts
        // is cut off with "..." instead of being quoted whole; the system hive is checked
        // unchanged.
        QVERIFY(error.size() < file.size() + 200);
        QCOMPARE(prefix.read("system.reg"), system);
        return;
    }
    HiveFiles reread(prefix.dir());
    const WineHive* hive = reread.hive(HiveId::LocalMachine, &error);
    QVERIFY2(hive, qPrintable(error));
    // RegKeyPath::parse turns the root and parts into a path inside the hive, which for
    // HKEY_CLASSES_ROOT begins with Software\Classes.
    const QString path = RegKeyPath::parse(QString::fromLatin1(key), &error)->path;
    QCOMPARE(hive->value(path, "v")->data, RegData::fromText("x"));
}

// Writes a 4 MiB binary value wrapped the way regedit wraps it, and checks that every byte comes
// back.
void TestRegFile::longWrappedHexValueIsReadWhole() {
    // 4 MB, wrapped as regedit wraps it: 25 bytes a line after a backslash.
    QByteArray expected(4 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<char>(i * 7 + i / 251);
    QByteArray text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Big]\r\n\"Blob\"=hex:";
    // Each byte takes 3 characters, and every 25 bytes add 5 more for the wrap, about 3.2
    // characters a byte, so reserving 4 per byte is enough.
    text.reserve(expected.size() * 4);
    static constexpr char kDigits[] = "0123456789abcdef";
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const auto byte = static_cast<unsigned char>(expected[i]);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
        // The last byte gets no comma and no wrap after it.
        if (i + 1 == expected.size()) break;
        text += ',';
        // After bytes 24, 49, 74 and so on: a backslash, CRLF and two spaces of indent.
        if (i % 25 == 24) text += "\\\r\n  ";
    }
    text += "\r\n";
    const QList<RegOperation> ops = parseOk(text);
    QCOMPARE(ops.size(), 2);
    QCOMPARE(ops[1].value.type, RegType::Binary);
    QVERIFY(ops[1].value.data == expected);
}

namespace {

// Peak resident memory since the last reset, in bytes (Linux's VmHWM).
qint64 peakMemory() {
    // Reads the VmHWM line, given in kB, and returns it in bytes; for example, "VmHWM:  12345 kB"
    // gives 12345*1024. It returns -1 if the file cannot be read or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// On Linux, writing "5" to clear_refs resets the process's peak resident size. Failure means the
// reset is not possible here, and the test is then skipped.
bool resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

}  // namespace

// The peak is reset after the text is built, so the measured growth covers only the parsing, which
// must stay under four times the size of the text.
void TestRegFile::hugeLineCostsASmallMultipleOfItsSize() {
    // One line of 16 MB: "hex:" and 5.6 million bytes.
    QByteArray text = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Big]\r\n\"Blob\"=hex:";
    // 16 MiB / 3 gives 5,592,405 bytes; at three characters each ("5a,"), the line comes to about
    // 16 MiB.
    const qsizetype count = 16 * 1024 * 1024 / 3;
    // count-1 copies of "5a," and then a final "5a" with no comma.
    text += QByteArray("5a,").repeated(count - 1) + "5a\r\n";
    if (!resetPeakMemory()) QSKIP("the peak memory of a process cannot be reset here");
    const qint64 before = peakMemory();
    {
        const QList<RegOperation> ops = parseOk(text);
        QCOMPARE(ops.size(), 2);
        QCOMPARE(ops[1].value.data.size(), count);
    }
    const qint64 used = peakMemory() - before;
    QVERIFY2(used < 4 * text.size(),
             qPrintable(QStringLiteral("%1 bytes for a %2-byte line").arg(used).arg(text.size())));

    // A bad line of that size is quoted in a message of readable length.
    text[text.size() - 4] = 'x';
    QString error;
    QVERIFY(!RegFile::parse(text, QStringLiteral("t.reg"), &error));
    QCOMPARE(error, QStringLiteral("t.reg, line 3: bad hex byte \"xa\""));
    const QByteArray key = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Big]\r\n";
    // Three 1 MiB bad lines: one hex run of a single digit, a value of unknown kind, and stray
    // text. Each message must stay under 150 characters, so the bad text is shortened when quoted.
    for (const QByteArray& line :
         {"\"Blob\"=hex:" + QByteArray(1 << 20, '5'), "\"Blob\"=" + QByteArray(1 << 20, 'q'),
          QByteArray(1 << 20, 'q')}) {
        QVERIFY(!RegFile::parse(key + line + "\r\n", QStringLiteral("t.reg"), &error));
        // On failure, only the first 300 characters of the message are printed.
        QVERIFY2(error.size() < 150, qPrintable(error.left(300)));
    }
}

namespace {

// Values of every form a .reg file writes differently, and text Windows-1252 has.
const QByteArray kExportBody =
    "\n[Software\\\\Foo] 1700000000\n"
    "@=\"top\"\n"
    "\"Path\"=\"C:\\\\Program Files\\\\\\\"x\\\"\"\n"
    "\"Count\"=dword:0000000a\n"
    "\"Odd\"=hex(4):01,02\n"
    "\"Exp\"=str(2):\"%windir%\\\\x\"\n"
    "\"Short\"=hex(1):32,00,30,00\n"
    "\"Euro\"=\"\\x20ac \\x00fc\"\n"
    "\"Bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,19,"
    "1a,1b,1c,1d,1e,1f\n"
    "\n[Software\\\\Foo\\\\Sub] 1700000000\n"
    "\"None\"=hex(0):\n";

// Loads body as the machine hive of a new prefix and exports Software\Foo, named here in lower
// case. The expected output uses the stored spelling. It returns an empty array when the hive
// cannot be loaded or the export fails, with the reason in *error.
QByteArray exported(const QByteArray& body, RegFile::Format format, QString* error = nullptr) {
    TempPrefix prefix(body);
    HiveFiles hives(prefix.dir());
    WineHive* hive = hives.hive(HiveId::LocalMachine, error);
    if (!hive) return {};
    return RegFile::exportTree(*hive, {HiveId::LocalMachine, "software\\foo"}, format, error)
        .value_or(QByteArray());
}

}  // namespace

// str(2) text is written as single-byte hex(2) with a 00 terminator. hex(1) data 32,00,30,00 is
// narrowed to 32,30. € and ü become the Windows-1252 bytes 80 and FC. A two-byte hex(4) stays hex
// rather than dword.
void TestRegFile::exportsRegeditFormat() {
    QString error;
    const QByteArray text = exported(kExportBody, RegFile::Format::Regedit4, &error);
    const QByteArray expected =
        "REGEDIT4\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Foo]\r\n"
        "@=\"top\"\r\n"
        "\"Path\"=\"C:\\\\Program Files\\\\\\\"x\\\"\"\r\n"
        "\"Count\"=dword:0000000a\r\n"
        "\"Odd\"=hex(4):01,02\r\n"
        "\"Exp\"=hex(2):25,77,69,6e,64,69,72,25,5c,78,00\r\n"
        "\"Short\"=hex(1):32,30\r\n"
        "\"Euro\"=\"\x80 \xfc\"\r\n"
        "\"Bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
        "  17,18,19,1a,1b,1c,1d,1e,1f\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Foo\\Sub]\r\n"
        "\"None\"=hex(0):\r\n"
        "\r\n";
    QCOMPARE(error, QString());
    QCOMPARE(text, expected);
    // Splitting on \n leaves the \r at each line's end, so 81 allows 80 visible characters. The
    // first "Bin" line is 10 + 23×3 + 1 = 80: the hex wraps after 23 bytes.
    for (const QByteArray& line : text.split('\n')) QVERIFY(line.size() <= 81);
}

// Compared with REGEDIT4, hex(2) and hex(1) text stay UTF-16LE with their 00 bytes, and € and the
// Greek value are written as characters.
void TestRegFile::exportsVersion5Format() {
    // As Windows' reg export writes it: UTF-16LE with its byte-order mark, text types other than
    // a plain string as their UTF-16LE bytes. (The last key gets the text Windows-1252 lacks.)
    const QByteArray body = kExportBody + "\"Greek\"=\"Gr\\x00fc\\x00dfe \\x2713\"\n";
    const QString expected = QString::fromUtf8(
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Foo]\r\n"
        "@=\"top\"\r\n"
        "\"Path\"=\"C:\\\\Program Files\\\\\\\"x\\\"\"\r\n"
        "\"Count\"=dword:0000000a\r\n"
        "\"Odd\"=hex(4):01,02\r\n"
        "\"Exp\"=hex(2):25,00,77,00,69,00,6e,00,64,00,69,00,72,00,25,00,5c,00,78,00,00,00\r\n"
        "\"Short\"=hex(1):32,00,30,00\r\n"
        "\"Euro\"=\"\u20ac \u00fc\"\r\n"
        "\"Bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
        "  17,18,19,1a,1b,1c,1d,1e,1f\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Foo\\Sub]\r\n"
        "\"None\"=hex(0):\r\n"
        "\"Greek\"=\"Gr\u00fc\u00dfe \u2713\"\r\n"
        "\r\n");
    QString error;
    const QByteArray text = exported(body, RegFile::Format::Version5, &error);
    QCOMPARE(error, QString());
    QVERIFY(text.startsWith("\xFF\xFE"));
    // Decodes the UTF-16LE after the two-byte mark and compares line by line, so a mismatch points
    // at the line. It then compares the bytes to check the exact encoding.
    const QString got = QString::fromUtf16(reinterpret_cast<const char16_t*>(text.constData() + 2),
                                           (text.size() - 2) / 2);
    QCOMPARE(got.split(QStringLiteral("\r\n")), expected.split(QStringLiteral("\r\n")));
    QCOMPARE(text, utf16(expected));
}

void TestRegFile::regedit4RefusesTextItCannotHold_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    // Plain holds é, which Windows-1252 can hold, so each refusal comes only from the row's own
    // text.
    const QByteArray key = "\n[Software\\\\Foo] 1700000000\n\"Plain\"=\"caf\\x00e9\"\n";
    QTest::newRow("string") << key + "\"Greeting\"=\"Gr\\x00fc\\x00dfe \\x2713\"\n"
                            << QString::fromUtf8(
                                   "the value \"Greeting\" of HKEY_LOCAL_MACHINE\\Software\\Foo "
                                   "holds \"\u2713\" (U+2713), which a REGEDIT4 file cannot hold: "
                                   "export it as Windows Registry Editor Version 5.00 instead");
    // The message quotes the character and its code point, here Ω as U+03a9.
    QTest::newRow("default value") << key + "@=\"\\x03a9\"\n"
                                   << QString::fromUtf8(
                                          "the default value of HKEY_LOCAL_MACHINE\\Software\\Foo "
                                          "holds \"\u03a9\" (U+03a9)");
    QTest::newRow("expandable text")
        << key + "\"P\"=str(2):\"%x%\\x2713\"\n"
        << "the value \"P\" of HKEY_LOCAL_MACHINE\\Software\\Foo holds";
    QTest::newRow("text list") << key + "\"M\"=str(7):\"a\\0\\x2713\\0\"\n"
                               << "the value \"M\" of HKEY_LOCAL_MACHINE\\Software\\Foo holds";
    // The surrogate pair d83d de00 is reported as the one character U+1f600.
    QTest::newRow("character beyond 16 bits")
        << key + "\"E\"=\"\\xd83d\\xde00\"\n"
        << QString::fromUtf8(
               "the value \"E\" of HKEY_LOCAL_MACHINE\\Software\\Foo holds \"\U0001F600\" "
               "(U+1f600)");
    // Three bytes of hex(1) text cannot be read as UTF-16.
    QTest::newRow("odd number of bytes")
        << key + "\"S\"=hex(1):41,00,42\n"
        << "the value \"S\" of HKEY_LOCAL_MACHINE\\Software\\Foo is text of an odd number of bytes";
    QTest::newRow("value name") << key + "\"\\x2713\"=dword:00000001\n"
                                << QString::fromUtf8(
                                       "the name of the value \"\u2713\" of "
                                       "HKEY_LOCAL_MACHINE\\Software\\Foo holds");
    // A key name holding ✓ is refused as well, not only values.
    QTest::newRow("key name")
        << key + "\n[Software\\\\Foo\\\\\\x2713] 1700000000\n"
        << QString::fromUtf8("the key name HKEY_LOCAL_MACHINE\\Software\\Foo\\\u2713 holds");
}

// Each row must fail as REGEDIT4 with empty output, and then export without error as version 5.00.
void TestRegFile::regedit4RefusesTextItCannotHold() {
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QString message;
    QCOMPARE(exported(body, RegFile::Format::Regedit4, &message), QByteArray());
    QVERIFY2(message.startsWith(error), qPrintable(message));
    // The same key as version 5.00 keeps everything.
    message.clear();
    QVERIFY(!exported(body, RegFile::Format::Version5, &message).isEmpty());
    QCOMPARE(message, QString());
}

// The REGEDIT4 row uses only €, ü and ß, which Windows-1252 holds. The version 5.00 row adds ✓ in
// both a value and a value name.
void TestRegFile::exportThenImportRoundTrips_data() {
    QTest::addColumn<RegFile::Format>("format");
    QTest::addColumn<QByteArray>("extra");
    QTest::newRow("version 5.00")
        << RegFile::Format::Version5
        << QByteArray("\"Greeting\"=\"Gr\\x00fc\\x00dfe \\x2713\"\n\"\\x2713\"=\"name\"\n");
    QTest::newRow("REGEDIT4") << RegFile::Format::Regedit4
                              << QByteArray("\"Greeting\"=\"Gr\\x00fc\\x00dfe \\x20ac\"\n");
}

// The source holds the value forms most likely to change on the way through: quotes, a ';' inside
// text, a newline, the largest dword, a list, expandable text, two-byte hex(1), type 5 and a
// 300-byte binary long enough to wrap.
void TestRegFile::exportThenImportRoundTrips() {
    QFETCH(RegFile::Format, format);
    QFETCH(QByteArray, extra);
    QByteArray body = "\n[Software\\\\Src] 1700000000\n" + extra +
                      "@=\"default\"\n"
                      "\"Text\"=\"a \\\"quoted\\\" C:\\\\path; not a comment\"\n"
                      "\"Lines\"=\"one\\ntwo\"\n"
                      "\"Count\"=dword:ffffffff\n"
                      "\"Multi\"=str(7):\"a\\0b\\0\\0\"\n"
                      "\"Exp\"=str(2):\"%TEMP%\"\n"
                      "\"Short\"=hex(1):32,00\n"
                      "\"Big\"=hex(5):00,00,00,01\n"
                      "\"Long\"=hex:";
    // i % 256 gives the bytes 00 to ff and then 00 to 2b, each as two hex digits, with commas
    // between them and a newline after the last.
    for (int i = 0; i < 300; ++i)
        body += QByteArray::number(i % 256, 16).rightJustified(2, '0') + (i < 299 ? "," : "\n");
    body +=
        "\n[Software\\\\Src\\\\Child] 1700000000\n\"v\"=\"w\"\n"
        "\n[Software\\\\Src\\\\Child\\\\Grand] 1700000000\n";
    TempPrefix source(body);
    HiveFiles sourceHives(source.dir());
    QTemporaryDir dir;
    const QString file = dir.filePath("out.reg");
    QString error;
    QVERIFY2(
        ExportRegFile(sourceHives, {HiveId::LocalMachine, "Software\\Src"}, file, format, &error),
        qPrintable(error));

    // The target prefix starts with no content from these tests.
    TempPrefix target;
    HiveFiles targetHives(target.dir());
    QVERIFY2(ImportRegFile(targetHives, file, &error), qPrintable(error));
    WineHive* from = sourceHives.hive(HiveId::LocalMachine);
    HiveFiles reread(target.dir());
    WineHive* to = reread.hive(HiveId::LocalMachine, &error);
    QVERIFY2(to, qPrintable(error));
    const QStringList keys = {"Software\\Src", "Software\\Src\\Child",
                              "Software\\Src\\Child\\Grand"};
    for (const QString& key : keys) {
        QVERIFY(to->hasKey(key));
        // New values are kept in name order, as Wine keeps them.
        const QList<HiveValue> want = byName(from->values(key));
        const QList<HiveValue> got = byName(to->values(key));
        QCOMPARE(got.size(), want.size());
        for (int i = 0; i < want.size(); ++i) {
            QCOMPARE(got[i].name, want[i].name);
            QCOMPARE(got[i].type, want[i].type);
            QCOMPARE(got[i].data.toHex(','), want[i].data.toHex(','));
        }
    }
    // Child is Src's only subkey; Grand was already checked with hasKey.
    QCOMPARE(to->subkeys("Software\\Src"), QStringList{"Child"});
}

// Exports the whole machine hive of a wine8 fixture (an empty path under LocalMachine) as version
// 5.00, imports it into an empty prefix and exports it again. The two files must match byte for
// byte.
void TestRegFile::wineHiveRoundTripsThroughRegFile() {
    QFile fixture(testDataDir() + "/platform/fixtures/wine8/system.reg");
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    TempPrefix source;
    source.write("system.reg", fixture.readAll());
    TempPrefix target;
    QTemporaryDir dir;
    const QString first = dir.filePath("first.reg");
    const QString second = dir.filePath("second.reg");
    const RegKeyPath root{HiveId::LocalMachine, QString()};
    QString error;
    HiveFiles sourceHives(source.dir());
    QVERIFY2(ExportRegFile(sourceHives, root, first, RegFile::Format::Version5, &error),
             qPrintable(error));
    HiveFiles targetHives(target.dir());
    QVERIFY2(ImportRegFile(targetHives, first, &error), qPrintable(error));
    HiveFiles reread(target.dir());
    QVERIFY2(ExportRegFile(reread, root, second, RegFile::Format::Version5, &error),
             qPrintable(error));
    QFile a(first);
    QFile b(second);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray exported = a.readAll();
    // More than a million bytes, so an export that stopped early does not pass.
    QVERIFY(exported.size() > 1000000);
    QVERIFY(exported == b.readAll());
}

// Supplies main() without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRegFile)
#include "tst_regfile.moc"
