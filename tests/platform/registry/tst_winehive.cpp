/*
 * Exercises WineHive, the reader and writer of Wine's text registry files, against Wine-written
 * fixtures and against hives built by hand. The tests require that parsing and serialize()
 * reproduce unchanged input byte for byte. setValue, createKey, deleteKey, deleteValue and
 * deleteValues must change only the lines they touch and place new keys in Wine's depth-first,
 * case-insensitive order. Malformed, cut-short, oversized and too-deep files must be refused with
 * an error that names the file and line. The namespace helpers give independent views of a hive:
 * line diffs, key line paths, a plain Model and an order-free canonical text, which the random
 * tests compare after batches of changes.
 */
#include "platform/registry/WineHive.h"
#include "support/core/TestPaths.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QtTest>

#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Reads from the wine8 fixture folder under testDataDir(). It returns an empty array if the file
// cannot be opened, and callers check for that with isEmpty.
QByteArray fixture(const QString& name) {
    QFile file(testDataDir() + QStringLiteral("/platform/fixtures/wine8/") + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

const QByteArray kHeader =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";

// A parse failure aborts the whole run with qFatal and the parse message instead of failing one
// test, so callers use the result directly. The hive is moved out of the optional.
WineHive parsed(const QByteArray& text) {
    QString error;
    std::optional<WineHive> hive = WineHive::parse(text, QStringLiteral("test.reg"), &error);
    if (!hive) qFatal("%s", qPrintable(error));
    return std::move(*hive);
}

// Little-endian UTF-16 of the text plus the two-byte terminator, which is how the hive's REG_SZ
// data is compared here.
QByteArray utf16z(const QString& text) {
    QByteArray out;
    for (QChar c : text) {
        out += static_cast<char>(c.unicode() & 0xFF);
        out += static_cast<char>(c.unicode() >> 8);
    }
    return out + QByteArray(2, '\0');
}

// Lines of after that are not in before, and of before that are not in after (as multisets).
QPair<QByteArrayList, QByteArrayList> lineChanges(const QByteArray& before,
                                                  const QByteArray& after) {
    // Counts how many times each line of before occurs. Each matching line of after uses up one
    // count, and unmatched lines are added. For example, before "a\nb\na" and after "a\nc" give
    // added {c} and removed {a, b}. Removed follows hash order, so callers compare it as a set.
    QHash<QByteArray, int> count;
    for (const QByteArray& line : before.split('\n')) ++count[line];
    QByteArrayList added;
    for (const QByteArray& line : after.split('\n')) {
        if (count.value(line) > 0)
            --count[line];
        else
            added.append(line);
    }
    QByteArrayList removed;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        for (int i = 0; i < it.value(); ++i) removed.append(it.key());
    return {added, removed};
}

// Every value of the key and its subkeys, written as Wine writes values, in file order.
void formatTree(const WineHive& hive, const QString& path, QByteArray* out) {
    // Values come before subkeys and the recursion goes depth first. Paths are joined with a
    // single backslash, and the root is the empty path, so top-level children use their bare name.
    for (const HiveValue& value : hive.values(path)) *out += WineHive::formatValue(value) + '\n';
    for (const QString& child : hive.subkeys(path))
        formatTree(hive, path.isEmpty() ? child : path + QLatin1Char('\\') + child, out);
}

// The key paths of a hive text's key lines, in file order, unescaped as far as the names that
// tests write need: "\\" between names, "\[", "\]" and "\x" escapes.
QStringList keyLinePaths(const QByteArray& text) {
    // Only lines starting with '[' count. The scan stops at the first unescaped ']', so the key
    // time after "] " is left out, while an escaped "\]" is consumed by the escape branch and
    // stays in the name.
    QStringList out;
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith('[')) continue;
        QString path;
        for (qsizetype i = 1; i < line.size() && line[i] != ']'; ++i) {
            // A backslash that is the line's last byte is kept as a literal character.
            if (line[i] != '\\' || i + 1 >= line.size()) {
                path += QLatin1Char(line[i]);
                continue;
            }
            // The file's doubled backslash arrives here as an escaped '\', so it becomes the
            // single separator of the API's paths.
            const char escaped = line[++i];
            if (escaped != 'x') {
                path += QLatin1Char(escaped);
                continue;
            }
            // Takes at most four hex digits after \x, so both "\xc4" and "\x00c4" give U+00C4, and
            // a fifth hex digit would stay literal.
            qsizetype digits = 0;
            while (digits < 4 && i + 1 + digits < line.size() &&
                   std::isxdigit(static_cast<unsigned char>(line[i + 1 + digits])))
                ++digits;
            path += QChar(static_cast<char16_t>(line.mid(i + 1, digits).toUInt(nullptr, 16)));
            i += digits;
        }
        out.append(path);
    }
    return out;
}

// Wine's order of keys: depth first, siblings by their lower-case names.
bool keySortsBefore(const QString& a, const QString& b) {
    // The paths are compared name by name, so a parent, being a prefix, sorts before its children.
    // This differs from a plain string compare: "a\x" sorts before "a b\x" because "a" is shorter
    // than "a b", whereas comparing whole strings puts the space (0x20) before the backslash.
    // Equal paths return false, so requiring it for each neighbouring pair also proves that no key
    // line repeats.
    const QStringList x = a.toLower().split(QLatin1Char('\\'));
    const QStringList y = b.toLower().split(QLatin1Char('\\'));
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

// What a hive should hold after a series of changes, kept the plain way: keys by their
// lower-case paths, values by their lower-case names.
struct Model {
    // Maps each lower-case key path to its values, keyed by lower-case name. Each HiveValue keeps
    // its own spelling. QMap keeps both levels sorted, which canonical relies on.
    QMap<QString, QMap<QString, HiveValue>> keys;  // "" is the root

    // "a\b\c" gives "a\b", and a single name gives the empty root path.
    static QString parentOf(const QString& path) {
        const qsizetype cut = path.lastIndexOf(QLatin1Char('\\'));
        return cut < 0 ? QString() : path.left(cut);
    }
    // Inserts the path and then each missing ancestor, stopping at the first one already present.
    // The root, inserted by the random test, ends the climb.
    void addKey(const QString& path) {
        QString lower = path.toLower();
        while (!keys.contains(lower)) {
            // operator[] inserts an empty value map for the key.
            keys[lower];
            lower = parentOf(lower);
        }
    }
    // Erases the key and every key that starts with it plus a backslash, so removing "a" leaves
    // "ab" alone.
    void removeKey(const QString& path) {
        const QString lower = path.toLower();
        for (auto it = keys.begin(); it != keys.end();) {
            if (it.key() == lower || it.key().startsWith(lower + QLatin1Char('\\')))
                it = keys.erase(it);
            else
                ++it;
        }
    }
    // Returns the direct children of the path, leaving out the root, as lower-case names in map
    // order. The caller lower-cases and sorts the hive's list to match.
    QStringList subkeys(const QString& path) const {
        const QString lower = path.toLower();
        QStringList out;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            if (!it.key().isEmpty() && parentOf(it.key()) == lower) out.append(it.key());
        // Cuts off the parent path and its backslash; at the root there is nothing to cut.
        for (QString& key : out) key = key.mid(lower.isEmpty() ? 0 : lower.size() + 1);
        return out;
    }
};

// The hive's keys and values in a form that does not depend on their order or letter case.
QByteArray canonical(const WineHive& hive) {
    // The hive is walked breadth first from the root. Each key becomes "[lower-case path]"
    // followed by its values, with names lower-cased and sorted and each value written by
    // formatValue. The key texts are then sorted before joining, so neither key order nor letter
    // case affects the result.
    QByteArrayList keys;
    QStringList pending{QString()};
    while (!pending.isEmpty()) {
        const QString path = pending.takeFirst();
        QList<HiveValue> values = hive.values(path);
        for (HiveValue& value : values) value.name = value.name.toLower();
        std::sort(values.begin(), values.end(),
                  [](const HiveValue& a, const HiveValue& b) { return a.name < b.name; });
        QByteArray key = '[' + path.toLower().toUtf8() + "]\n";
        for (const HiveValue& value : values) key += WineHive::formatValue(value) + '\n';
        keys.append(key);
        for (const QString& child : hive.subkeys(path))
            pending.append(path.isEmpty() ? child : path + QLatin1Char('\\') + child);
    }
    std::sort(keys.begin(), keys.end());
    return keys.join();
}

// Values already come in map order by lower-case name, which is the same order the hive version
// gets by sorting. The two texts are therefore equal whenever the content is equal.
QByteArray canonical(const Model& model) {
    QByteArrayList keys;
    for (auto it = model.keys.cbegin(); it != model.keys.cend(); ++it) {
        QByteArray key = '[' + it.key().toUtf8() + "]\n";
        for (const HiveValue& value : it.value()) {
            HiveValue lower = value;
            lower.name = lower.name.toLower();
            key += WineHive::formatValue(lower) + '\n';
        }
        keys.append(key);
    }
    std::sort(keys.begin(), keys.end());
    return keys.join();
}

// A key name as Wine writes it on a key line.
QByteArray escapedKeyName(const QString& name) {
    // Brackets get a backslash in front. Characters from 0x80 upward become \x and unpadded
    // lower-case hex, so "é" is written "\xe9". The file's own separators are added by the caller.
    QByteArray out;
    for (const QChar c : name) {
        if (c == QLatin1Char('[') || c == QLatin1Char(']')) out += '\\';
        if (c.unicode() < 0x80)
            out += static_cast<char>(c.unicode());
        else
            out += "\\x" + QByteArray::number(c.unicode(), 16);
    }
    return out;
}
}  // namespace

class TestWineHive : public QObject {
    Q_OBJECT

private slots:
    void wineFixtureRoundTripsByteForByte_data();
    void wineFixtureRoundTripsByteForByte();
    void changedValueTouchesOnlyItsLinesAndKeyTimes_data();
    void changedValueTouchesOnlyItsLinesAndKeyTimes();
    void valueFormsParseAndWriteAsWineDoes_data();
    void valueFormsParseAndWriteAsWineDoes();
    void otherSpellingsOfValuesParse_data();
    void otherSpellingsOfValuesParse();
    void malformedHiveIsRefusedWithLine_data();
    void malformedHiveIsRefusedWithLine();
    void keysCompareWithoutLetterCase();
    void newKeyGoesWhereWineWouldWriteIt();
    void manyNewKeysKeepWineOrder();
    void manyNewKeysAtOnePlaceKeepWineOrder();
    void thousandsOfKeysAtOnePlaceKeepWineOrder();
    void newKeyUnderDifferentlyCasedPathJoinsExistingParent();
    void newKeyInUnsortedSiblingsGoesBeforeFirstLaterOne();
    void keysAreFoundAmongSortedAndUnsortedSiblings();
    void deletedKeyTakesItsSubtreeAndKeepsParent();
    void valueOfKeyWithoutOwnBlockGetsOne();
    void settingSameDataChangesNothing();
    void emptyHiveGainsKeys();
    void crLfHiveKeepsItsLineEnds();
    void cutHiveIsRefusedAsDamaged_data();
    void cutHiveIsRefusedAsDamaged();
    void randomCutsAreRefusedUnlessAtALineEnd();
    void hiveOfFourGigabytesIsRefused();
    void keysDeeperThanWindowsAllowsAreRefused_data();
    void keysDeeperThanWindowsAllowsAreRefused();
    void keyTooDeepIsNotCreated();
    void commentsAndRepeatedKeysAreKept();
    void valuesAmongCommentsReadAndChangeInPlace();
    void keyNamesWithBracketsAreEscaped();
    void manyValuesDeletedInOnePass();
    void randomChangesKeepTheHiveTrue_data();
    void randomChangesKeepTheHiveTrue();
};

void TestWineHive::wineFixtureRoundTripsByteForByte_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("system.reg") << QStringLiteral("system.reg");
    QTest::newRow("user.reg") << QStringLiteral("user.reg");
}

void TestWineHive::wineFixtureRoundTripsByteForByte() {
    QFETCH(QString, file);
    const QByteArray text = fixture(file);
    QVERIFY(!text.isEmpty());
    const WineHive hive = parsed(text);
    // The freshly parsed hive must reproduce the fixture exactly and count as unmodified.
    QVERIFY(hive.serialize() == text);
    QVERIFY(!hive.isModified());

    // Each value, written again from what was parsed, is the text Wine wrote for it.
    QByteArray expected;
    // Value lines start with '"', or with '@' for the default value, and continuation lines start
    // with two spaces. formatTree must therefore break long hex data exactly where Wine did.
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith('"') || line.startsWith('@') || line.startsWith("  "))
            expected += line + '\n';
    QByteArray formatted;
    formatTree(hive, QString(), &formatted);
    QCOMPARE(formatted, expected);
}

void TestWineHive::changedValueTouchesOnlyItsLinesAndKeyTimes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("oldLine");
    QTest::addColumn<QByteArray>("newLine");
    // The stored line for CommonFilesDir in the fixture, with its doubled backslashes. The first
    // two rows replace it.
    const QByteArray old = "\"CommonFilesDir\"=\"C:\\\\Program Files\\\\Common Files\"";
    QTest::newRow("text") << QStringLiteral("CommonFilesDir") << 1u
                          << utf16z(QStringLiteral("D:\\Common")) << old
                          << QByteArray("\"CommonFilesDir\"=\"D:\\\\Common\"");
    // The name is given in lower case with type 4. The written line keeps the stored spelling and
    // becomes a dword line.
    QTest::newRow("name in other case keeps stored name")
        << QStringLiteral("commonfilesdir") << 4u << QByteArray("\x0a\0\0\0", 4) << old
        << QByteArray("\"CommonFilesDir\"=dword:0000000a");
    // A name the key lacks, so no old value line goes and the new line is added.
    QTest::newRow("new value") << QStringLiteral("Veltrane") << 3u << QByteArray("\1\2\3\4", 4)
                               << QByteArray() << QByteArray("\"Veltrane\"=hex:01,02,03,04");
}

void TestWineHive::changedValueTouchesOnlyItsLinesAndKeyTimes() {
    QFETCH(QString, name);
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, oldLine);
    QFETCH(QByteArray, newLine);
    const QString key = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");
    const QByteArray text = fixture(QStringLiteral("system.reg"));
    WineHive hive = parsed(text);
    QVERIFY(hive.setValue(key, {name, type, data}));
    QVERIFY(hive.isModified());
    const QByteArray after = hive.serialize();

    // The leading newline and the trailing "] " make this match only the key's own line, not a
    // subkey such as "...CurrentVersion\\...".
    const qsizetype keyAt = text.indexOf("\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] ");
    QVERIFY(keyAt > 0);
    const QByteArrayList lines = text.mid(keyAt + 1).split('\n');
    // The key line with its time, and the line after it, are both expected to be rewritten with
    // new times. For the first two rows the old value line is removed as well.
    QByteArrayList expectedRemoved{lines[0], lines[1]};
    if (!oldLine.isEmpty()) expectedRemoved.append(oldLine);
    const auto [added, removed] = lineChanges(text, after);
    QCOMPARE(QSet<QByteArray>(removed.begin(), removed.end()),
             QSet<QByteArray>(expectedRemoved.begin(), expectedRemoved.end()));
    // Exactly a new key line, a new time line and the new or changed value line. Any other added
    // line means the change spread further.
    QCOMPARE(added.size(), 3);
    QVERIFY(added.contains(newLine));
    QVERIFY(std::any_of(added.begin(), added.end(), [](const QByteArray& l) {
        return l.startsWith("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] ");
    }));
    // Both lines tell the same moment: the key line in seconds since 1970, the time line in
    // 100 nanoseconds since 1601, in hex, the low 32 bits in eight digits.
    const auto keyLine = std::find_if(added.begin(), added.end(), [](const QByteArray& l) {
        return l.startsWith("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] ");
    });
    const auto timeLine = std::find_if(added.begin(), added.end(),
                                       [](const QByteArray& l) { return l.startsWith("#time="); });
    QVERIFY(keyLine != added.end() && timeLine != added.end());
    // Skips the six characters of "#time=".
    const QByteArray ticks = timeLine->mid(6);
    QCOMPARE(ticks.size(), 15);  // seven digits for the high half in this era, eight for the low
    const quint64 fileTime = ticks.toULongLong(nullptr, 16);
    // The ticks are divided by 10^7 to get seconds since 1601, and the gap to 1970 is taken off.
    // The result must equal the seconds written after "] " on the key line.
    QCOMPARE(fileTime / 10000000 - 11644473600ULL,
             keyLine->mid(keyLine->indexOf("] ") + 2).toULongLong());

    // Parsing the changed text again checks that the written line reads back as the value that was
    // set.
    const std::optional<HiveValue> read = parsed(after).value(key, name);
    QVERIFY(read);
    QCOMPARE(read->type, type);
    QCOMPARE(read->data, data);
}

void TestWineHive::valueFormsParseAndWriteAsWineDoes_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");
    // REG_SZ data as the hive stores it: UTF-16 with its terminator.
    const auto sz = [](const QString& s) { return utf16z(s); };
    QTest::newRow("REG_SZ") << QByteArray("\"Name\"=\"text\"") << QStringLiteral("Name") << 1u
                            << sz(QStringLiteral("text"));
    QTest::newRow("default value")
        << QByteArray("@=\"chm.file\"") << QString() << 1u << sz(QStringLiteral("chm.file"));
    QTest::newRow("empty text") << QByteArray("@=\"\"") << QString() << 1u << sz(QString());
    QTest::newRow("REG_EXPAND_SZ")
        << QByteArray("\"P\"=str(2):\"%ProgramFiles%\\\\x\"") << QStringLiteral("P") << 2u
        << sz(QStringLiteral("%ProgramFiles%\\x"));
    // The escaped zeros become zero units in the data, and utf16z then adds the final terminator,
    // giving one, zero, two, zero, zero.
    QTest::newRow("REG_MULTI_SZ") << QByteArray("\"M\"=str(7):\"one\\0two\\0\"")
                                  << QStringLiteral("M") << 7u
                                  << sz(QStringLiteral("one") + QChar(0) + QStringLiteral("two") +
                                        QChar(0));
    QTest::newRow("REG_DWORD") << QByteArray("\"Count\"=dword:0000000a") << QStringLiteral("Count")
                               << 4u << QByteArray("\x0a\0\0\0", 4);
    QTest::newRow("REG_BINARY") << QByteArray("\"B\"=hex:21,81,7c,23") << QStringLiteral("B") << 3u
                                << QByteArray("\x21\x81\x7c\x23", 4);
    // Text without its terminator cannot be written in quotes, so it is written as hex(1) bytes
    // and must read back the same way.
    QTest::newRow("REG_SZ without its zero")
        << QByteArray("\"N\"=hex(1):32,00,30,00,30,00,30,00") << QStringLiteral("N") << 1u
        << QByteArray(
               "2\0"
               "0\0"
               "0\0"
               "0\0",
               8);
    // A dword that is not four bytes long is written as a hex(4) byte list.
    QTest::newRow("REG_DWORD of 2 bytes")
        << QByteArray("\"W\"=hex(4):01,02") << QStringLiteral("W") << 4u << QByteArray("\1\2");
    // Empty data gives nothing after the colon.
    QTest::newRow("REG_NONE empty")
        << QByteArray("\"Z\"=hex(0):") << QStringLiteral("Z") << 0u << QByteArray();
    // Type numbers up to 32 bits are written in hex inside hex(...).
    QTest::newRow("wide type number") << QByteArray("@=hex(ffff0007):03,00,00,00") << QString()
                                      << 0xffff0007u << QByteArray("\3\0\0\0", 4);
    // Covers escaped quote and backslash, \t, \n and \r, and \e, which gives character 27.
    QTest::newRow("quotes, backslash, C escapes")
        << QByteArray("\"say \\\"hi\\\"\"=\"a\\\\b\\tc\\nd\\re\\ef\"")
        << QStringLiteral("say \"hi\"") << 1u
        << sz(QStringLiteral("a\\b\tc\nd\re") + QChar(27) + QStringLiteral("f"));
    // \x takes up to four hex digits. "\xe9" is é, "\x00e91" is é followed by a literal '1', and a
    // character beyond the BMP is written as two escaped surrogates.
    QTest::newRow("non-ASCII") << QByteArray("\"\\x20acuro\"=\"caf\\xe9 \\x00e91 \\xd83c\\xdf0e\"")
                               << QStringLiteral("\u20acuro") << 1u
                               << sz(QStringLiteral("caf\u00e9 \u00e91 \U0001F30E"));
    // Octal escapes take up to three digits. "\1x" gives U+0001 then 'x', and "\0015" gives U+0001
    // then a literal '5'.
    QTest::newRow("octal controls")
        << QByteArray("\"C\"=\"\\1x\\0015\"") << QStringLiteral("C") << 1u
        << sz(QString(QChar(1)) + QStringLiteral("x") + QChar(1) + QStringLiteral("5"));
    QByteArray longData;
    for (int i = 0; i < 40; ++i) longData += static_cast<char>(i);
    // In this text the first line holds bytes 00 to 15 before the backslash and newline, and the
    // continuation starts with two spaces. formatValue must wrap at that same point.
    QTest::newRow("long hex continues")
        << QByteArray(
               "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,"
               "15,\\\n  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27")
        << QStringLiteral("Long") << 3u << longData;
}

void TestWineHive::valueFormsParseAndWriteAsWineDoes() {
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);
    // A key line with its time, a #time= line, then the single value line under test.
    const QByteArray text =
        kHeader + "\n[Software\\\\Test] 1797185148\n#time=1dd8b2c94ea13ea\n" + line + "\n";
    const WineHive hive = parsed(text);
    const QList<HiveValue> values = hive.values(QStringLiteral("Software\\Test"));
    QCOMPARE(values.size(), 1);
    QCOMPARE(values[0].name, name);
    QCOMPARE(values[0].type, type);
    QCOMPARE(values[0].data, data);
    // The parsed value must be written again as exactly the input line, so each row tests both
    // directions.
    QCOMPARE(WineHive::formatValue(values[0]), line);
    QVERIFY(hive.serialize() == text);
}

void TestWineHive::otherSpellingsOfValuesParse_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("str:") << QByteArray("\"A\"=str:\"x\"") << QByteArray("\"A\"=\"x\"");
    QTest::newRow("raw UTF-8") << QByteArray("\"A\"=\"\xe2\x82\xac\"")
                               << QByteArray("\"A\"=\"\\x20ac\"");
    // Accepts spaces around '=' and inside the hex list, upper-case hex digits, and a continuation
    // that starts with a tab; all are written in the plain lower-case form.
    QTest::newRow("spaces and upper case")
        << QByteArray("\"A\" = hex:0A, 0b ,\\\n\t0C") << QByteArray("\"A\"=hex:0a,0b,0c");
    // A dword of fewer than eight digits is padded to eight when written.
    QTest::newRow("short dword") << QByteArray("\"A\"=dword:1")
                                 << QByteArray("\"A\"=dword:00000001");
    // Unknown escapes keep just the letter, and "\x" followed by no hex digit gives 'x'.
    QTest::newRow("unknown escape") << QByteArray("\"A\"=\"\\q\\x\"") << QByteArray("\"A\"=\"qx\"");
}

void TestWineHive::otherSpellingsOfValuesParse() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, written);
    const WineHive hive = parsed(kHeader + "\n[K] 1\n" + line + "\n");
    // The value is looked up as "a" although it was written as "A".
    const std::optional<HiveValue> value = hive.value(QStringLiteral("K"), QStringLiteral("a"));
    QVERIFY(value);
    QCOMPARE(WineHive::formatValue(*value), written);
}

void TestWineHive::malformedHiveIsRefusedWithLine_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    const QByteArray key = "\n[Software\\\\Test] 1797185148\n";  // lines 5 and 6
    QTest::newRow("empty file") << QByteArray() << 1;
    QTest::newRow("other signature") << QByteArray("WINE REGISTRY Version 1\n") << 1;
    QTest::newRow("REGEDIT4 file") << QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\X]\n") << 1;
    QTest::newRow("value before any key") << kHeader + "\"A\"=\"x\"\n" << 5;
    QTest::newRow("unknown architecture")
        << QByteArray("WINE REGISTRY Version 2\n#arch=win16\n") << 2;
    QTest::newRow("key without bracket") << kHeader + "\n[Software\\\\Test 1797185148\n" << 6;
    // The key time must be all digits, so "17x" is rejected.
    QTest::newRow("key with trailing text") << kHeader + "\n[Software] 17x\n" << 6;
    QTest::newRow("unterminated name") << kHeader + key + "\"A=\"x\"\n" << 7;
    QTest::newRow("no equals sign") << kHeader + key + "\"A\" \"x\"\n" << 7;
    QTest::newRow("unknown type") << kHeader + key + "\"A\"=text:\"x\"\n" << 7;
    QTest::newRow("unterminated text") << kHeader + key + "\"A\"=\"x\n" << 7;
    QTest::newRow("text then garbage") << kHeader + key + "\"A\"=\"x\" y\n" << 7;
    QTest::newRow("bad dword") << kHeader + key + "\"A\"=dword:xyz\n" << 7;
    // Nine hex digits are one too many for a dword.
    QTest::newRow("dword too long") << kHeader + key + "\"A\"=dword:123456789\n" << 7;
    QTest::newRow("bad hex digit") << kHeader + key + "\"A\"=hex:0g\n" << 7;
    QTest::newRow("hex byte too wide") << kHeader + key + "\"A\"=hex:123\n" << 7;
    QTest::newRow("bad hex type") << kHeader + key + "\"A\"=hex(z):00\n" << 7;
    QTest::newRow("continuation at end") << kHeader + key + "\"A\"=hex:00,\\\n" << 7;
    // An invalid continuation is reported on its own line, 8, not on the line where the value
    // starts.
    QTest::newRow("bad continued line") << kHeader + key + "\"A\"=hex:00,\\\n  zz\n" << 8;
    QTest::newRow("stray line") << kHeader + key + "garbage\n" << 7;
}

void TestWineHive::malformedHiveIsRefusedWithLine() {
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QString error;
    QVERIFY(!WineHive::parse(text, QStringLiteral("/p/system.reg"), &error));
    // Every error starts with the file name as given, then ", line N: ".
    QVERIFY2(error.startsWith(QStringLiteral("/p/system.reg, line %1: ").arg(line)),
             qPrintable(error));
}

void TestWineHive::keysCompareWithoutLetterCase() {
    WineHive hive = parsed(kHeader +
                           "\n[Software\\\\Veltrane\\\\Sub] 1\n\"Value\"=\"x\"\n"
                           "\n[Software\\\\Zeta] 1\n");
    // Software\Veltrane has no block of its own, only a subkey, yet it counts as a key in any
    // letter case.
    QVERIFY(hive.hasKey(QStringLiteral("SOFTWARE\\veltrane")));
    QVERIFY(hive.hasKey(QStringLiteral("software")));
    // The empty path is the root and always exists.
    QVERIFY(hive.hasKey(QString()));
    // A name that only begins another name does not match it.
    QVERIFY(!hive.hasKey(QStringLiteral("Software\\Velt")));
    // Subkeys are listed once each, in their stored spelling, whatever case was asked for.
    QCOMPARE(hive.subkeys(QStringLiteral("SOFTWARE")),
             QStringList({QStringLiteral("Veltrane"), QStringLiteral("Zeta")}));
    QVERIFY(hive.value(QStringLiteral("software\\VELTRANE\\sub"), QStringLiteral("VALUE")));
    QVERIFY(hive.deleteValue(QStringLiteral("software\\veltrane\\SUB"), QStringLiteral("value")));
    QVERIFY(hive.values(QStringLiteral("Software\\Veltrane\\Sub")).isEmpty());
    // setValue does not create a missing key; it returns false.
    QVERIFY(!hive.setValue(QStringLiteral("Software\\Missing"), {QStringLiteral("A"), 4, {}}));
    QVERIFY(!hive.deleteValue(QStringLiteral("Software\\Zeta"), QStringLiteral("A")));
}

void TestWineHive::newKeyGoesWhereWineWouldWriteIt() {
    WineHive hive = parsed(kHeader +
                           "\n[Software\\\\Alpha] 1\n\"A\"=\"1\"\n"
                           "\n[Software\\\\Alpha\\\\Deep] 1\n"
                           "\n[Software\\\\Gamma] 1\n");
    // The lower-case "software" must join the existing Software key, and the implied Beta must get
    // a key line of its own.
    hive.createKey(QStringLiteral("software\\Beta\\Inner"));
    hive.createKey(QStringLiteral("Software\\Zulu"));
    QVERIFY(hive.isModified());
    const QByteArray text = hive.serialize();
    // The expected order is depth first, with siblings sorted by lower-case name.
    const QList<qsizetype> positions = {
        text.indexOf("[Software\\\\Alpha] "), text.indexOf("[Software\\\\Alpha\\\\Deep] "),
        text.indexOf("[Software\\\\Beta] "),  text.indexOf("[Software\\\\Beta\\\\Inner] "),
        text.indexOf("[Software\\\\Gamma] "), text.indexOf("[Software\\\\Zulu] ")};
    // Each position must be found, which means after the header so above zero, and be later than
    // the one before.
    for (qsizetype i = 0; i < positions.size(); ++i) {
        QVERIFY2(positions[i] > 0, qPrintable(QString::number(i)));
        if (i) QVERIFY(positions[i] > positions[i - 1]);
    }
    // A new block is separated by a blank line, as Wine writes it.
    QVERIFY(text.contains("\n\n[Software\\\\Beta\\\\Inner] "));
    QCOMPARE(hive.subkeys(QStringLiteral("Software")),
             QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"),
                          QStringLiteral("Zulu")}));

    // The text written for the new keys reads back as the same tree.
    const WineHive again = parsed(text);
    QVERIFY(again.hasKey(QStringLiteral("Software\\Beta\\Inner")));
    QVERIFY(again.hasKey(QStringLiteral("Software\\Zulu")));
}

void TestWineHive::manyNewKeysKeepWineOrder() {
    WineHive hive = parsed(kHeader +
                           "\n[Software\\\\Group3] 1\n\"A\"=\"1\"\n"
                           "\n[Software\\\\Group3\\\\Item10] 1\n"
                           "\n[System\\\\Group1] 1\n");
    // The fixed seed makes the 400 steps the same on every run.
    QRandomGenerator random(20261213);
    QStringList created;
    for (int i = 0; i < 400; ++i) {
        // "SYSTEM" must join the stored "System" instead of starting a second top-level key.
        const QString root =
            random.bounded(2) ? QStringLiteral("Software") : QStringLiteral("SYSTEM");
        QString path = root + QStringLiteral("\\Group%1").arg(random.bounded(6));
        if (random.bounded(3)) path += QStringLiteral("\\Item%1").arg(random.bounded(40));
        if (random.bounded(4) == 0) path += QStringLiteral("\\Leaf");
        hive.createKey(path);
        created.append(path);
        // Now and then a subtree goes, and some of its keys come back later.
        const QString victim = created[random.bounded(created.size())];
        // On every 37th step a key picked from those created so far is deleted with its subtree,
        // if it has an Item part and still exists. Later steps may create it again.
        if (i % 37 == 36 && victim.contains(QLatin1String("Item")) && hive.hasKey(victim))
            QVERIFY(hive.deleteKey(victim));
    }
    const QByteArray text = hive.serialize();
    const QStringList paths = keyLinePaths(text);
    // Ensures the ordering check below covers well over a hundred key lines.
    QVERIFY(paths.size() > 100);
    // The strict order also proves that no key line is written twice.
    for (qsizetype i = 1; i < paths.size(); ++i)
        QVERIFY2(keySortsBefore(paths[i - 1], paths[i]),
                 qPrintable(paths[i - 1] + QStringLiteral(" / ") + paths[i]));
    for (const QString& path : paths) QVERIFY2(hive.hasKey(path), qPrintable(path));

    const WineHive again = parsed(text);
    // Each created path must exist after reparsing exactly when it exists in the edited hive.
    for (const QString& path : created) QCOMPARE(again.hasKey(path), hive.hasKey(path));
    QStringList groups = again.subkeys(QStringLiteral("Software"));
    QVERIFY(std::is_sorted(groups.begin(), groups.end(), [](const QString& a, const QString& b) {
        return a.toLower() < b.toLower();
    }));
    // The value of the original Software\Group3 block survives the many creations.
    QCOMPARE(again.values(QStringLiteral("software\\group3")).size(), 1);
}

void TestWineHive::manyNewKeysAtOnePlaceKeepWineOrder() {
    // Each new key goes just before the same later sibling, between it and the one made before.
    WineHive hive = parsed(kHeader + "\n[K\\\\A] 1\n\n[K\\\\Z] 1\n\n[L] 1\n");
    QStringList expected = {QStringLiteral("K\\A")};
    for (int i = 0; i < 150; ++i) {
        // Three zero-padded digits make the string order the same as the number order.
        const QString path = QStringLiteral("K\\M%1").arg(i, 3, 10, QLatin1Char('0'));
        // Odd steps create the key itself. Even steps create its Sub, which brings the key along,
        // so both are expected.
        hive.createKey(i % 2 ? path : path + QStringLiteral("\\Sub"));
        expected.append(path);
        if (i % 2 == 0) expected.append(path + QStringLiteral("\\Sub"));
    }
    QVERIFY(hive.deleteKey(QStringLiteral("K\\M010")));
    // "m0105" sorts after "m009" and before "m011", because '0' is less than '1' at the fourth
    // character. So it takes the place of the deleted M010.
    hive.createKey(QStringLiteral("K\\M0105"));
    // The lower-case spelling joins the existing K\M149, which keeps its stored spelling; only the
    // new name Sub is added.
    hive.createKey(QStringLiteral("k\\m149\\Sub"));
    expected.removeAll(QStringLiteral("K\\M010"));
    expected.removeAll(QStringLiteral("K\\M010\\Sub"));
    expected.insert(expected.indexOf(QStringLiteral("K\\M011")), QStringLiteral("K\\M0105"));
    expected.append(QStringLiteral("K\\M149\\Sub"));
    // The neighbours that were already there stay after all the new keys.
    expected.append({QStringLiteral("K\\Z"), QStringLiteral("L")});
    QCOMPARE(keyLinePaths(hive.serialize()), expected);
}

void TestWineHive::thousandsOfKeysAtOnePlaceKeepWineOrder() {
    // As a long site list makes them: thousands of keys between two neighbours, some in rising
    // order, some falling, some at a second place, with the room between blocks running out
    // again and again.
    WineHive hive = parsed(kHeader + "\n[K\\\\A] 1\n\n[K\\\\Z] 1\n\n[L\\\\A] 1\n\n[M] 1\n");
    QStringList expected = {QStringLiteral("K\\A"), QStringLiteral("K\\Z"), QStringLiteral("L\\A"),
                            QStringLiteral("M")};
    for (int i = 0; i < 3000; ++i) {
        const QString rising = QStringLiteral("K\\R%1").arg(i, 5, 10, QLatin1Char('0'));
        // The falling numbers run from 3000 down to 1, so each of these keys goes before those
        // made just before it.
        const QString falling = QStringLiteral("K\\F%1").arg(3000 - i, 5, 10, QLatin1Char('0'));
        const QString other = QStringLiteral("L\\B%1").arg(i, 5, 10, QLatin1Char('0'));
        for (const QString& path : {rising, falling, other}) {
            hive.createKey(path);
            expected.append(path);
        }
    }
    // Sorting by keySortsBefore gives the expected file order: K\A, every K\F, every K\R, K\Z,
    // L\A, every L\B, then M.
    std::sort(expected.begin(), expected.end(), keySortsBefore);
    QCOMPARE(keyLinePaths(hive.serialize()), expected);
}

void TestWineHive::newKeyUnderDifferentlyCasedPathJoinsExistingParent() {
    WineHive hive = parsed(kHeader + "\n[Software\\\\Vendor] 1\n\"A\"=\"1\"\n");
    // Existing parts keep their stored spelling, and the new names New and Deeper are written as
    // given.
    hive.createKey(QStringLiteral("SOFTWARE\\vendor\\New\\Deeper"));
    const QByteArray text = hive.serialize();
    QCOMPARE(keyLinePaths(text), QStringList({QStringLiteral("Software\\Vendor"),
                                              QStringLiteral("Software\\Vendor\\New"),
                                              QStringLiteral("Software\\Vendor\\New\\Deeper")}));
    // The root still has only one subkey; "SOFTWARE" did not add a second.
    QCOMPARE(hive.subkeys(QString()), QStringList({QStringLiteral("Software")}));
    QCOMPARE(hive.subkeys(QStringLiteral("software")), QStringList({QStringLiteral("Vendor")}));
    QVERIFY(hive.hasKey(QStringLiteral("software\\VENDOR\\new\\deeper")));
    QVERIFY(hive.value(QStringLiteral("Software\\Vendor"), QStringLiteral("a")));
}

void TestWineHive::newKeyInUnsortedSiblingsGoesBeforeFirstLaterOne() {
    // A hive edited by hand need not keep Wine's order; what it has stays where it is.
    WineHive hive = parsed(kHeader +
                           "\n[K\\\\B] 1\n"
                           "\n[K\\\\A] 1\n"
                           "\n[K\\\\D] 1\n");
    // C goes before D, its first later sibling; the hand-made B before A is left as it is.
    hive.createKey(QStringLiteral("K\\C"));
    // "0" is lower than every sibling, so it goes before the first one, B.
    hive.createKey(QStringLiteral("K\\0"));
    // No sibling sorts after E, so it goes last.
    hive.createKey(QStringLiteral("K\\E"));
    const QStringList expected = {QStringLiteral("0"), QStringLiteral("B"), QStringLiteral("A"),
                                  QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")};
    QCOMPARE(hive.subkeys(QStringLiteral("K")), expected);
    QStringList written;
    for (const QString& path : keyLinePaths(hive.serialize())) written.append(path.mid(2));
    QCOMPARE(written, expected);
}

void TestWineHive::keysAreFoundAmongSortedAndUnsortedSiblings() {
    // S keeps Wine's order, U does not; a key repeated later in the file is the same key.
    WineHive hive = parsed(kHeader +
                           "\n[S\\\\a] 1\n\n[S\\\\B] 1\n\n[S\\\\b\\\\x] 1\n\n[S\\\\\\x00c4] 1\n"
                           "\n[U\\\\m] 1\n\n[U\\\\K] 1\n\n[U\\\\\\x00e4] 1\n\n[U\\\\k\\\\y] 1\n"
                           "\n[S\\\\A] 1\n\"late\"=\"1\"\n");
    // Lookups must match in any case, including the case pairs Ä and ä.
    for (const char* path :
         {"s\\A", "S\\b", "S\\B\\X", "S\\\u00e4", "u\\M", "U\\k", "U\\\u00c4", "U\\K\\Y"})
        QVERIFY2(hive.hasKey(QString::fromUtf8(path)), path);
    for (const char* path : {"S\\c", "S\\A\\x", "U\\a", "U\\z", "U\\k\\x"})
        QVERIFY2(!hive.hasKey(QString::fromUtf8(path)), path);
    // Each sibling is listed once, in the spelling of its first key line: "a" rather than "A" and
    // "B" rather than "b".
    QCOMPARE(hive.subkeys(QStringLiteral("S")),
             QStringList({"a", "B", QString::fromUtf8("\u00c4")}));
    // The value from the later [S\A] block belongs to S\a.
    QVERIFY(hive.value(QStringLiteral("S\\a"), QStringLiteral("late")));

    // Keys made and deleted afterwards are found, or not, the same way.
    for (const char* parent : {"S", "U"}) {
        const QString p = QString::fromLatin1(parent);
        // Creation and deletion work in both the sorted and the unsorted parent. "0" sorts before
        // every existing sibling, and deleting "new" takes New\Deeper with it.
        QVERIFY(hive.createKey(p + QStringLiteral("\\New\\Deeper")));
        QVERIFY(hive.hasKey(p + QStringLiteral("\\NEW\\deeper")));
        QVERIFY(hive.createKey(p + QStringLiteral("\\0")));
        QVERIFY(hive.hasKey(p + QStringLiteral("\\0")));
        QVERIFY(hive.deleteKey(p + QStringLiteral("\\new")));
        QVERIFY(!hive.hasKey(p + QStringLiteral("\\New\\Deeper")));
        QVERIFY(!hive.hasKey(p + QStringLiteral("\\New")));
    }
    // Keys next to the created and deleted ones are untouched.
    QVERIFY(hive.hasKey(QStringLiteral("U\\m")));
    QVERIFY(hive.hasKey(QStringLiteral("S\\b\\x")));
}

void TestWineHive::deletedKeyTakesItsSubtreeAndKeepsParent() {
    WineHive hive = parsed(kHeader +
                           "\n[Software\\\\Vendor\\\\App] 1\n\"A\"=\"1\"\n"
                           "\n[Software\\\\Vendor\\\\App\\\\Sub] 1\n\"B\"=\"2\"\n"
                           "\n[Software\\\\Vendor\\\\Application] 1\n");
    // Deleting in another case removes App and App\Sub but not Application, whose name only begins
    // with App.
    QVERIFY(hive.deleteKey(QStringLiteral("SOFTWARE\\vendor\\app")));
    QVERIFY(!hive.hasKey(QStringLiteral("Software\\Vendor\\App")));
    // Gone under the very spelling it was last found by, too.
    QVERIFY(!hive.hasKey(QStringLiteral("SOFTWARE\\vendor\\app")));
    QVERIFY(!hive.setValue(QStringLiteral("SOFTWARE\\vendor\\app"),
                           {QStringLiteral("A"), 1, utf16z(QStringLiteral("2"))}));
    QVERIFY(!hive.hasKey(QStringLiteral("Software\\Vendor\\App\\Sub")));
    QVERIFY(hive.hasKey(QStringLiteral("Software\\Vendor\\Application")));
    QVERIFY(!hive.deleteKey(QStringLiteral("Software\\Vendor\\App")));
    // The root cannot be deleted.
    QVERIFY(!hive.deleteKey(QString()));

    // The last subkey of a key written only through its subkeys: the key itself stays.
    QVERIFY(hive.deleteKey(QStringLiteral("Software\\Vendor\\Application")));
    QVERIFY(hive.hasKey(QStringLiteral("Software\\Vendor")));
    const WineHive again = parsed(hive.serialize());
    QVERIFY(again.hasKey(QStringLiteral("Software\\Vendor")));
    QVERIFY(again.subkeys(QStringLiteral("Software\\Vendor")).isEmpty());
    QVERIFY(!hive.serialize().contains("\"A\"="));
}

void TestWineHive::valueOfKeyWithoutOwnBlockGetsOne() {
    WineHive hive = parsed(kHeader + "\n[Software\\\\Vendor\\\\App] 1\n\"A\"=\"1\"\n");
    // The key exists only as a parent, so it gets a block of its own, written before the block of
    // its subkey.
    QVERIFY(hive.setValue(QStringLiteral("Software\\Vendor"),
                          {QStringLiteral("V"), 4, QByteArray("\1\0\0\0", 4)}));
    const QByteArray text = hive.serialize();
    QVERIFY(text.indexOf("[Software\\\\Vendor] ") < text.indexOf("[Software\\\\Vendor\\\\App] "));
    QVERIFY(text.contains("\"V\"=dword:00000001\n"));
    QCOMPARE(parsed(text).value(QStringLiteral("Software\\Vendor"), QStringLiteral("v"))->data,
             QByteArray("\1\0\0\0", 4));
}

void TestWineHive::settingSameDataChangesNothing() {
    const QByteArray text = kHeader + "\n[K] 1\n#time=1\n\"A\"=dword:00000001\n";
    WineHive hive = parsed(text);
    // The same type and data under the name in another case count as no change, so the hive stays
    // unmodified and keeps even its #time line.
    QVERIFY(
        hive.setValue(QStringLiteral("K"), {QStringLiteral("a"), 4, QByteArray("\1\0\0\0", 4)}));
    QVERIFY(!hive.isModified());
    QVERIFY(hive.serialize() == text);
}

void TestWineHive::emptyHiveGainsKeys() {
    WineHive hive = WineHive::empty(QStringLiteral("REGISTRY\\\\Machine"), QStringLiteral("win64"));
    // An empty hive with the machine root and win64 is written exactly as kHeader.
    QVERIFY(hive.serialize() == kHeader);
    hive.createKey(QStringLiteral("Software\\Veltrane"));
    // A null name sets the default value.
    QVERIFY(hive.setValue(QStringLiteral("Software\\Veltrane"),
                          {QString(), 1, utf16z(QStringLiteral("x"))}));
    const WineHive again = parsed(hive.serialize());
    QCOMPARE(again.value(QStringLiteral("Software\\Veltrane"), QString())->data,
             utf16z(QStringLiteral("x")));
}

void TestWineHive::crLfHiveKeepsItsLineEnds() {
    QByteArray text = kHeader + "\n[K] 1\n#time=1\n\"A\"=\"x\"\n";
    text.replace("\n", "\r\n");
    WineHive hive = parsed(text);
    QVERIFY(hive.serialize() == text);
    QVERIFY(hive.setValue(QStringLiteral("K"), {QStringLiteral("B"), 3, QByteArray(30, '\1')}));
    hive.createKey(QStringLiteral("L"));
    const QByteArray after = hive.serialize();
    // Every newline in the changed text, including those in the new blocks and the continued hex
    // line, must follow a carriage return.
    QCOMPARE(after.count('\n'), after.count("\r\n"));
    QVERIFY(parsed(after).value(QStringLiteral("K"), QStringLiteral("B")));
}

void TestWineHive::cutHiveIsRefusedAsDamaged_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    const QByteArray key = kHeader + "\n[Software\\\\Vendor] 1700000000\n";  // lines 5 and 6
    const QByteArray whole = key + "#time=1d9a0b0c0d0e0f0\n\"A\"=dword:00000001\n";
    QTest::newRow("in the signature") << QByteArray("WINE REGISTRY Version 2") << 1;
    QTest::newRow("in a key time") << kHeader + "\n[Software\\\\Vendor] 17000" << 6;
    // A key line cut right after its time is still refused, because its line end is missing.
    QTest::newRow("after a key line's time") << kHeader + "\n[Software\\\\Vendor] 1700000000" << 6;
    QTest::newRow("in #time=") << key + "#time=1d9a0b0" << 7;
    QTest::newRow("in a dword") << whole + "\"B\"=dword:0000" << 9;
    QTest::newRow("in a hex list") << whole + "\"B\"=hex:01,02,0" << 9;
    QTest::newRow("in a continued hex line") << whole + "\"B\"=hex:01,02,\\\n  03,0" << 10;
    QTest::newRow("between CR and LF") << QByteArray(whole).replace("\n", "\r\n").chopped(1) << 8;
}

void TestWineHive::cutHiveIsRefusedAsDamaged() {
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QString error;
    QVERIFY(!WineHive::parse(text, QStringLiteral("/p/system.reg"), &error));
    // The message must be exactly this, for every place a cut can fall.
    QCOMPARE(error, QStringLiteral("/p/system.reg, line %1: the file is cut short (its last line "
                                   "has no line end)")
                        .arg(line));
}

void TestWineHive::randomCutsAreRefusedUnlessAtALineEnd() {
    const QByteArray text = fixture(QStringLiteral("system.reg"));
    QVERIFY(!text.isEmpty());
    QRandomGenerator random(20240917);
    int cutInLine = 0;
    for (int i = 0; i < 200; ++i) {
        // Cut points range over 0 to size - 1, so the last byte is always lost.
        const qsizetype cut = random.bounded(text.size());
        const QByteArray shortened = text.left(cut);
        QString error;
        const bool accepted =
            WineHive::parse(shortened, QStringLiteral("system.reg"), &error).has_value();
        // A cut right after a line end leaves a shorter hive that is whole in itself.
        if (shortened.endsWith('\n')) continue;
        ++cutInLine;
        QVERIFY2(!accepted, qPrintable(QStringLiteral("cut at %1 accepted").arg(cut)));
        QVERIFY2(error.contains(QStringLiteral("cut short")), qPrintable(error));
    }
    // Ensures that more than 150 of the 200 cuts fell inside a line and were checked.
    QVERIFY(cutInLine > 150);
}

void TestWineHive::hiveOfFourGigabytesIsRefused() {
    // Mapped, not allocated: only the page with the first line is ever touched.
    const qsizetype size = qsizetype(1) << 32;
    // The anonymous private mapping reads as zeros and, with MAP_NORESERVE, needs no memory behind
    // it. Only the header is written into it.
    void* memory = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) QSKIP("no room for 4 GB of address space");
    const QByteArray header = "WINE REGISTRY Version 2\n";
    std::memcpy(memory, header.constData(), header.size());
    QString error;
    // fromRawData wraps the mapping without copying it, so parse sees a 4 GB array.
    const bool refused =
        !WineHive::parse(QByteArray::fromRawData(static_cast<const char*>(memory), size),
                         QStringLiteral("big.reg"), &error);
    ::munmap(memory, static_cast<size_t>(size));
    QVERIFY(refused);
    QCOMPARE(error, QStringLiteral("big.reg, line 1: the file is 4 GB or larger, far more than any "
                                   "registry holds"));
}

void TestWineHive::keysDeeperThanWindowsAllowsAreRefused_data() {
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("512 levels") << 512 << true;
    QTest::newRow("513 levels") << 513 << false;
    QTest::newRow("200,000 levels") << 200000 << false;
    QTest::newRow("1,000,000 levels") << 1000000 << false;
}

void TestWineHive::keysDeeperThanWindowsAllowsAreRefused() {
    QFETCH(int, levels);
    QFETCH(bool, accepted);
    QByteArray path = "k";
    // Reserves three bytes per level, room for each escaped separator and its "k".
    path.reserve(levels * 3);
    for (int i = 1; i < levels; ++i) path += "\\\\k";
    const QByteArray text = kHeader + "\n[Software] 1700000000\n\n[" + path +
                            "] 1700000000\n#time=1d9a0b0c0d0e0f0\n\"A\"=\"x\"\n";
    QString error;
    std::optional<WineHive> hive = WineHive::parse(text, QStringLiteral("/p/system.reg"), &error);
    QCOMPARE(hive.has_value(), accepted);
    if (!accepted) {
        QCOMPARE(error, QStringLiteral("/p/system.reg, line 8: the key is more than 512 levels "
                                       "deep, deeper than Windows allows"));
        return;
    }
    QVERIFY(hive->serialize() == text);
    // The file's doubled separators become single ones for the API path.
    const QString deepest = QString::fromLatin1(path).replace(QStringLiteral("\\\\"), "\\");
    QCOMPARE(hive->value(deepest, QStringLiteral("A"))->data, utf16z(QStringLiteral("x")));
    // Deleting the top "k" removes the whole 512-level chain and leaves Software.
    QVERIFY(hive->deleteKey(QStringLiteral("k")));
    QVERIFY(hive->hasKey(QStringLiteral("Software")));
}

void TestWineHive::keyTooDeepIsNotCreated() {
    const QByteArray text = kHeader + "\n[Software] 1700000000\n";
    WineHive hive = parsed(text);
    QString path = QStringLiteral("Software");
    // "Software" plus 511 more names makes a path 512 levels deep.
    for (int i = 1; i < 512; ++i) path += QStringLiteral("\\k");
    // A 513th level is refused, and the hive stays unchanged and unmodified.
    QVERIFY(!hive.createKey(path + QStringLiteral("\\k")));
    QVERIFY(!hive.isModified());
    QVERIFY(hive.serialize() == text);
    QVERIFY(hive.createKey(path));
    QVERIFY(hive.hasKey(path));
}

void TestWineHive::commentsAndRepeatedKeysAreKept() {
    // A comment before the key line, a comment inside the block, and K repeated with a second text
    // for A.
    const QByteArray text = kHeader +
                            "\n;; a comment of our own\n[K] 1\n\"A\"=\"first\"\n; inside\n"
                            "\"B\"=\"b\"\n\n[K] 2\n\"A\"=\"second\"\n";
    WineHive hive = parsed(text);
    QVERIFY(hive.serialize() == text);
    // As when Wine loads it, the later text of a value wins.
    QCOMPARE(hive.value(QStringLiteral("K"), QStringLiteral("A"))->data,
             utf16z(QStringLiteral("second")));
    // A counts once, so K has A and B.
    QCOMPARE(hive.values(QStringLiteral("K")).size(), 2);
    QVERIFY(hive.setValue(QStringLiteral("K"), {QStringLiteral("C"), 4, QByteArray(4, '\0')}));
    const QByteArray after = hive.serialize();
    // Setting C leaves both comments where they were.
    QVERIFY(after.contains(";; a comment of our own\n[K] "));
    QVERIFY(after.contains("\n; inside\n"));
    QVERIFY(hive.deleteValue(QStringLiteral("K"), QStringLiteral("a")));
    // Deleting "a" leaves no text for A in any block of K.
    QVERIFY(!parsed(hive.serialize()).value(QStringLiteral("K"), QStringLiteral("A")));
}

void TestWineHive::valuesAmongCommentsReadAndChangeInPlace() {
    const QByteArray other = "\n[L] 1\n\"Z\"=\"z\"\n; trailing\n\n";
    // K has a #time line, comments, A, Bin continued over two lines, a blank line, a repeated a
    // and a "#link" line. After it comes block L with a trailing comment.
    const QByteArray text = kHeader +
                            "\n[K] 1\n#time=1\n; lead\n\"A\"=\"1\"\n\"Bin\"=hex:01,02,\\\n  03\n"
                            "\n; mid\n\"a\"=\"2\"\n#link\n" +
                            other;
    WineHive hive = parsed(text);
    // A value repeated in one block reads as its last text, under its first name.
    QCOMPARE(hive.value(QStringLiteral("K"), QStringLiteral("A"))->data,
             utf16z(QStringLiteral("2")));
    const QList<HiveValue> values = hive.values(QStringLiteral("K"));
    QCOMPARE(values.size(), 2);
    QCOMPARE(values[0].name, QStringLiteral("A"));
    QCOMPARE(values[0].data, utf16z(QStringLiteral("2")));
    // The two lines of Bin read as three bytes.
    QCOMPARE(values[1].data, QByteArray("\1\2\3"));
    QCOMPARE(hive.value(QStringLiteral("L"), QStringLiteral("z"))->data,
             utf16z(QStringLiteral("z")));
    QVERIFY(hive.serialize() == text);

    // The change rewrites the last text of A, the lower-case "a" line, in place and with its
    // spelling. The earlier "A" line, the comments and the continued Bin stay untouched.
    QVERIFY(
        hive.setValue(QStringLiteral("K"), {QStringLiteral("A"), 1, utf16z(QStringLiteral("3"))}));
    QByteArray after = hive.serialize();
    QVERIFY(after.contains(
        "\n; lead\n\"A\"=\"1\"\n\"Bin\"=hex:01,02,\\\n  03\n\n; mid\n\"a\"=\"3\"\n#link\n"));
    QVERIFY(after.endsWith(other));
    // Deleting Bin removes both its lines, continuation included, and leaves the following block
    // as it was.
    QVERIFY(hive.deleteValue(QStringLiteral("K"), QStringLiteral("bin")));
    after = hive.serialize();
    QVERIFY(!after.contains("Bin") && !after.contains("  03\n"));
    QVERIFY(after.endsWith(other));
    QCOMPARE(parsed(after).values(QStringLiteral("K")).size(), 1);
}

void TestWineHive::keyNamesWithBracketsAreEscaped() {
    WineHive hive = WineHive::empty(QStringLiteral("REGISTRY\\\\Machine"));
    hive.createKey(QStringLiteral("Software\\App [1]\\\u00c4"));
    const QByteArray text = hive.serialize();
    QVERIFY(text.contains("\n[Software\\\\App \\[1\\]\\\\\\xc4] "));
    QCOMPARE(parsed(text).subkeys(QStringLiteral("Software")),
             QStringList(QStringLiteral("App [1]")));
    QVERIFY(parsed(text).hasKey(QStringLiteral("software\\app [1]\\\u00e4")));
}

void TestWineHive::manyValuesDeletedInOnePass() {
    const QByteArray text =
        kHeader +
        "\n[K] 1\n\"A\"=\"a\"\n; note\n\"B\"=dword:00000001\n\"C:\\\\x.dll\"=dword:"
        "00000002\n\"D\"=\"d\"\n\n[K] 2\n\"a\"=\"again\"\n\n[L] 3\n\"B\"=\"b\"\n";
    WineHive hive = parsed(text);
    // Returns false when no name matches, or when the key is missing, and then the text does not
    // change.
    QVERIFY(!hive.deleteValues(QStringLiteral("K"), {QStringLiteral("Missing")}));
    QVERIFY(!hive.deleteValues(QStringLiteral("Nowhere"), {QStringLiteral("A")}));
    QVERIFY(hive.serialize() == text);
    // Names match without regard to letter case, and in every block of the key.
    QVERIFY(
        hive.deleteValues(QStringLiteral("k"), {QStringLiteral("a"), QStringLiteral("c:\\X.DLL"),
                                                QStringLiteral("b"), QStringLiteral("Missing")}));
    const WineHive again = parsed(hive.serialize());
    QCOMPARE(again.values(QStringLiteral("K")).size(), 1);
    QCOMPARE(again.values(QStringLiteral("K")).first().name, QStringLiteral("D"));
    QCOMPARE(again.values(QStringLiteral("L")).size(), 1);
    // Comments among the deleted values remain.
    QVERIFY(hive.serialize().contains("; note\n"));
}

// Hives of random keys, in Wine's order or any order (keys repeated, parents after their
// subkeys), go through random changes: after each, the hive holds what a plain model of the
// changes holds, and what it writes parses back to the same keys and values.
void TestWineHive::randomChangesKeepTheHiveTrue_data() {
    // Odd seeds write keys in Wine's order. Seeds that are multiples of 3 add names that need
    // escaping. Seed 1 starts from a hive with no keys, and the other seeds start with 40 times
    // their number.
    QTest::addColumn<bool>("wineOrder");
    QTest::addColumn<bool>("plainNames");
    QTest::addColumn<int>("keyCount");
    for (int seed = 1; seed <= 6; ++seed) {
        const bool wineOrder = seed % 2 == 1;
        const bool plainNames = seed % 3 != 0;
        QTest::addRow("%s, %s names, seed %d", wineOrder ? "Wine's order" : "any order",
                      plainNames ? "plain" : "escaped", seed)
            << wineOrder << plainNames << (seed == 1 ? 0 : 40 * seed);
    }
}

void TestWineHive::randomChangesKeepTheHiveTrue() {
    QFETCH(bool, wineOrder);
    QFETCH(bool, plainNames);
    QFETCH(int, keyCount);
    // The first character of the tag, times 7919, plus keyCount. keyCount differs in every row, so
    // every row gets its own random sequence.
    QRandomGenerator random(static_cast<quint32>(QTest::currentDataTag()[0]) * 7919u +
                            static_cast<quint32>(keyCount));
    // The list includes names that begin other names, such as Alpha and alphabet or d and Delta,
    // and one with a space, to test matching of whole names.
    QStringList names{"Alpha", "beta", "Gamma", "d", "Delta", "alphabet", "Zeta", "a b"};
    if (!plainNames) names << QStringLiteral("[x]") << QStringLiteral("caf\u00e9");
    // Flips the case of about one character in three, so the same key turns up in mixed spellings.
    const auto anyCase = [&](QString name) {
        for (QChar& c : name)
            if (random.bounded(3) == 0) c = c.isUpper() ? c.toLower() : c.toUpper();
        return name;
    };
    // A path of 1 to maxDepth names from the list.
    const auto randomPath = [&](int maxDepth) {
        QStringList parts;
        for (int i = 1 + random.bounded(maxDepth); i > 0; --i)
            parts.append(anyCase(names[random.bounded(names.size())]));
        return parts.join(QLatin1Char('\\'));
    };
    // Either a dword of four equal bytes or a REG_SZ number. The name comes from the first three
    // names, so the same names recur often.
    const auto randomValue = [&] {
        const quint32 type = random.bounded(2) ? 4u : 1u;
        const QByteArray data = type == 4 ? QByteArray(4, char(random.bounded(256)))
                                          : utf16z(QString::number(random.bounded(1000)));
        return HiveValue{anyCase(names[random.bounded(3)]), type, data};
    };

    // The file: each key line with a value or two; in Wine's order each key once.
    Model model;
    // The root entry ends Model::addKey's climb and appears in canonical, as the hive's root does.
    model.keys[QString()];
    QStringList paths;
    for (int i = 0; i < keyCount; ++i) paths.append(randomPath(4));
    // keySortsBefore compares lower-case names, so case variants of one path end up next to each
    // other, and unique with a case-insensitive test keeps the first. In any order, repeats and
    // subkeys before their parents remain.
    if (wineOrder) {
        std::sort(paths.begin(), paths.end(), keySortsBefore);
        paths.erase(std::unique(paths.begin(), paths.end(),
                                [](const QString& a, const QString& b) {
                                    return a.compare(b, Qt::CaseInsensitive) == 0;
                                }),
                    paths.end());
    }
    QByteArray text = kHeader;
    for (const QString& path : paths) {
        QByteArrayList escaped;
        for (const QString& part : path.split(QLatin1Char('\\')))
            escaped.append(escapedKeyName(part));
        // The escaped names are joined by the file's doubled separator, and each key gets a time
        // and a #time line.
        text += "\n[" + escaped.join("\\\\") + "] 1700000000\n#time=1d9a0b0c0d0e0f0\n";
        model.addKey(path);
        for (int v = random.bounded(3); v > 0; --v) {
            const HiveValue value = randomValue();
            text += WineHive::formatValue(value) + '\n';
            // The model keeps the last value under each lower-case name. Its spelling can differ
            // from the hive's, but canonical lower-cases names, so this does not matter.
            model.keys[path.toLower()][value.name.toLower()] = value;
        }
    }
    WineHive hive = parsed(text);
    // The generated text must be written back unchanged before any change is made.
    QCOMPARE(hive.serialize(), text);
    QCOMPARE(canonical(hive), canonical(model));

    for (int step = 0; step < 300; ++step) {
        const QString path = randomPath(3);
        const QString lower = path.toLower();
        QString what;
        // Cases 0 to 5: create, delete, set (twice as likely as the others), delete value, and
        // look up.
        switch (random.bounded(6)) {
            case 0:
                what = QStringLiteral("create ") + path;
                // createKey succeeds for these paths, which are at most three levels deep.
                QVERIFY(hive.createKey(path));
                model.addKey(path);
                break;
            case 1:
                what = QStringLiteral("delete ") + path;
                // deleteKey returns true exactly when the model has the key.
                QCOMPARE(hive.deleteKey(path), model.keys.contains(lower));
                model.removeKey(path);
                break;
            case 2:
            case 3: {
                const HiveValue value = randomValue();
                what = QStringLiteral("set ") + path + QLatin1Char('@') + value.name;
                // setValue succeeds only on an existing key and does not create one.
                QCOMPARE(hive.setValue(path, value), model.keys.contains(lower));
                if (model.keys.contains(lower)) {
                    // A value set again keeps the letter case of its name.
                    QMap<QString, HiveValue>& values = model.keys[lower];
                    const auto stored = values.find(value.name.toLower());
                    if (stored == values.end())
                        values.insert(value.name.toLower(), value);
                    else
                        *stored = {stored->name, value.type, value.data};
                }
                break;
            }
            case 4: {
                // The name is used as listed, without case changes.
                const QString name = names[random.bounded(3)];
                what = QStringLiteral("delete value ") + path + QLatin1Char('@') + name;
                const bool had =
                    model.keys.contains(lower) && model.keys[lower].contains(name.toLower());
                // The result must be true exactly when the model holds the value.
                QCOMPARE(hive.deleteValue(path, name), had);
                if (had) model.keys[lower].remove(name.toLower());
                break;
            }
            default: {
                what = QStringLiteral("look at ") + path;
                QCOMPARE(hive.hasKey(path), model.keys.contains(lower));
                QStringList subkeys = hive.subkeys(path);
                for (QString& key : subkeys) key = key.toLower();
                std::sort(subkeys.begin(), subkeys.end());
                // Both lists are lower-case and sorted, so only the set of subkeys is compared.
                QCOMPARE(subkeys, model.subkeys(path));
                break;
            }
        }
        // The full check runs after every 20th step and after the last step.
        if (step % 20 != 19 && step != 299) continue;
        const QByteArray saved = hive.serialize();
        const WineHive again = parsed(saved);
        QVERIFY2(canonical(hive) == canonical(model), qPrintable(what));
        QVERIFY2(canonical(again) == canonical(model), qPrintable(what));
        // A parsed saved hive must write the same bytes again.
        QCOMPARE(again.serialize(), saved);
        // Keys are written depth first, as Wine writes them, whatever order they were read in.
        if (wineOrder) {
            const QStringList written = keyLinePaths(saved);
            QVERIFY2(std::is_sorted(written.begin(), written.end(), keySortsBefore),
                     qPrintable(what));
        }
    }
}

QTEST_GUILESS_MAIN(TestWineHive)
#include "tst_winehive.moc"
