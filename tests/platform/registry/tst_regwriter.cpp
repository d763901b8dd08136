/*
 * Checks that what RegWriter produces parses back through RegFile::parse into the expected
 * operations, and that each written value, applied to an empty WineHive, returns with the same
 * name, type and data bytes. Each test calls key, value, comment, blankLine, deletedKey or
 * deletedValue in order on a fresh writer, then reads writer.bytes(). The round-trip test takes
 * one HiveValue per data row, so each string, number and binary edge case runs on its own. The
 * last test pins the exact bytes: a UTF-16 byte order mark, the version header and CRLF line ends.
 */
#include "platform/registry/RegData.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/RegWriter.h"
#include "platform/registry/WineHive.h"

#include <QtTest>

// Registered so HiveValue can serve as a QTest data column type in addColumn and QFETCH.
Q_DECLARE_METATYPE(HiveValue)

namespace {

// Emits each QChar as two bytes, low byte first. A character outside the BMP passes through as its
// two surrogate units. For example, "400" gives 34 00 30 00 30 00 followed by the two zero bytes
// of the terminator; with terminated false those last two bytes are left off.
QByteArray utf16(const QString& text, bool terminated = true) {
    QByteArray out;
    for (QChar c : text) {
        out += static_cast<char>(c.unicode() & 0xFF);
        out += static_cast<char>(c.unicode() >> 8);
    }
    return terminated ? out + QByteArray(2, '\0') : out;
}

// Every key in these tests is built with the trailing flag false.
RegKeyPath Key(HiveId hive, const QString& path) {
    return {hive, path, false};
}

}  // namespace

class TestRegWriter : public QObject {
    Q_OBJECT

private slots:
    void everyValueReadsBackByteForByte_data();
    void everyValueReadsBackByteForByte();
    void deletionsAndCommentsReadBackAsSteps();
    void fileIsUtf16WithByteOrderMarkAndCrLf();
};

void TestRegWriter::everyValueReadsBackByteForByte_data() {
    QTest::addColumn<HiveValue>("value");
    // Each call adds one data row named by tag, whose single column is the HiveValue.
    const auto row = [](const char* tag, const QString& name, quint32 type, const QByteArray& d) {
        QTest::newRow(tag) << HiveValue{name, type, d};
    };
    row("plain text", QStringLiteral("MenuShowDelay"), RegType::Sz, utf16(QStringLiteral("400")));
    row("empty text", QStringLiteral("RegisteredOrganization"), RegType::Sz, utf16({}));
    row("quotes and backslashes", QStringLiteral("Path \"x\""), RegType::Sz,
        utf16(QStringLiteral("C:\\Program Files\\\"quoted\"\\")));
    row("beyond Windows-1252", QStringLiteral("RegisteredOwner"), RegType::Sz,
        utf16(QStringLiteral("Łukasz Żółć 日本語 ✓")));
    // String data without its two-byte terminator; the round trip must return exactly these bytes,
    // with no terminator added.
    row("text without its zero", QStringLiteral("WaitToKillAppTimeout"), RegType::Sz,
        utf16(QStringLiteral("2000"), false));
    row("text with a line break", QStringLiteral("Note"), RegType::Sz,
        utf16(QStringLiteral("one\r\ntwo")));
    // Two terminated strings back to back, so the data holds a zero unit in the middle and more
    // text after it.
    row("text with a zero inside", QStringLiteral("Odd"), RegType::Sz,
        utf16(QStringLiteral("a")) + utf16(QStringLiteral("b")));
    // Three bytes, which is not a whole number of UTF-16 units.
    row("odd byte count", QStringLiteral("Cut"), RegType::Sz, QByteArray("A\0B", 3));
    row("expandable text", QStringLiteral("Cache"), RegType::ExpandSz,
        utf16(QStringLiteral("%USERPROFILE%\\Temporary Internet Files")));
    // Each string keeps its own terminator, and two more zero bytes close the list.
    row("multi text", QStringLiteral("List"), RegType::MultiSz,
        utf16(QStringLiteral("a")) + utf16(QStringLiteral("ü")) + QByteArray(2, '\0'));
    row("dword", QStringLiteral("NukeOnDelete"), RegType::Dword, RegData::fromDword(0xFFFFFFFF));
    row("short dword", QStringLiteral("Short"), RegType::Dword, QByteArray("\x01\x02\x03", 3));
    row("4-byte binary", QStringLiteral("CacheSize"), RegType::Binary,
        QByteArray("\xEF\x05\x00\x00", 4));
    QByteArray longBinary;
    // i * 7 wraps modulo 256 when cast to char, giving 300 varied bytes, enough for the row's
    // several-line case.
    for (int i = 0; i < 300; ++i) longBinary += static_cast<char>(i * 7);
    row("long binary over several lines", QStringLiteral("Blob"), RegType::Binary, longBinary);
    row("empty binary", QStringLiteral("Nothing"), RegType::Binary, {});
    row("qword", QStringLiteral("Big"), RegType::Qword, QByteArray("\1\2\3\4\5\6\7\x08", 8));
    // 0x20 matches none of the RegType constants used in the other rows.
    row("unknown type", QStringLiteral("Custom"), 0x20, QByteArray("\xAB\xCD", 2));
    // A null name stands for the key's default value.
    row("default value", QString(), RegType::Sz, utf16(QStringLiteral("Scheduled Tasks")));
}

void TestRegWriter::everyValueReadsBackByteForByte() {
    QFETCH(HiveValue, value);
    RegWriter writer;
    writer.key(Key(HiveId::LocalMachine, QStringLiteral("Software\\Test")));
    writer.value(value);
    QString error;
    const auto operations = RegFile::parse(writer.bytes(), QStringLiteral("test.reg"), &error);
    QVERIFY2(operations, qPrintable(error));
    // One operation comes from key() and one from value(); anything else would mean the writer
    // split or merged them.
    QCOMPARE(operations->size(), 2);

    // apply takes the machine hive first and the user hive second. Because the key names
    // HiveId::LocalMachine, the value should land in hive.
    WineHive hive = WineHive::empty(QStringLiteral("REGISTRY\\\\Machine"));
    WineHive user = WineHive::empty(QStringLiteral("REGISTRY\\\\User"));
    RegFile::apply(*operations, &hive, &user);
    const std::optional<HiveValue> back = hive.value(QStringLiteral("Software\\Test"), value.name);
    QVERIFY(back);
    QCOMPARE(back->name, value.name);
    QCOMPARE(back->type, value.type);
    QCOMPARE(back->data, value.data);
}

void TestRegWriter::deletionsAndCommentsReadBackAsSteps() {
    RegWriter writer;
    // The comment spans two lines, and together with the blank line it must yield no operations,
    // so only the four checked below remain.
    writer.comment(QStringLiteral("first line\nsecond line"));
    writer.blankLine();
    writer.deletedKey(Key(HiveId::CurrentUser, QStringLiteral("Software\\Gone")));
    writer.key(Key(HiveId::LocalMachine, QStringLiteral("Software\\Kept")));
    // Value deletions attach to the most recent key() call, Software\Kept, whose CreateKey is
    // operation 1.
    writer.deletedValue(QStringLiteral("Added \"later\""));
    // An empty name deletes the default value and must come back as an empty name.
    writer.deletedValue(QString());
    QString error;
    const auto operations = RegFile::parse(writer.bytes(), QStringLiteral("test.reg"), &error);
    QVERIFY2(operations, qPrintable(error));
    QCOMPARE(operations->size(), 4);
    QCOMPARE(operations->at(0).kind, RegOperation::DeleteKey);
    QCOMPARE(operations->at(0).key.hive, HiveId::CurrentUser);
    QCOMPARE(operations->at(0).key.path, QStringLiteral("Software\\Gone"));
    QCOMPARE(operations->at(1).kind, RegOperation::CreateKey);
    QCOMPARE(operations->at(2).kind, RegOperation::DeleteValue);
    QCOMPARE(operations->at(2).value.name, QStringLiteral("Added \"later\""));
    QCOMPARE(operations->at(3).kind, RegOperation::DeleteValue);
    QCOMPARE(operations->at(3).value.name, QString());
}

void TestRegWriter::fileIsUtf16WithByteOrderMarkAndCrLf() {
    RegWriter writer;
    writer.key(Key(HiveId::LocalMachine, QStringLiteral("Software")));
    const QByteArray bytes = writer.bytes();
    // FF FE is the little-endian UTF-16 byte order mark.
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    // Skips the two mark bytes and halves the rest to get the count of UTF-16 units.
    const QString text = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    QCOMPARE(text, QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                  "[HKEY_LOCAL_MACHINE\\Software]\r\n"));
}

QTEST_GUILESS_MAIN(TestRegWriter)
#include "tst_regwriter.moc"
