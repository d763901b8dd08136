/*
 * Runs the veltrane-reg command-line tool as a child process against a temporary Wine prefix
 * seeded with machine and user hive text, then checks its stdout, stderr, exit code and the hive
 * files it leaves on disk. Machine owns the prefix, puts --prefix in front of every run, and
 * reopens the hives after each run so that checks see only what the tool saved. Every test builds
 * its own Machine, so no state carries between tests. The expected exit codes are 0 for success, 1
 * for a failure while working (missing key, no /f, Wine running, a bad hive or file) and 2 for
 * invalid syntax.
 */
#include "platform/registry/HiveFiles.h"
#include "platform/registry/RegData.h"
#include "platform/registry/WineHive.h"
#include "support/core/FakeWineServer.h"
#include "support/core/TempPrefix.h"
#include "support/core/TestPaths.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Machine hive body in Wine's text format: separators in key names are doubled, and each key
// header carries a timestamp and a #time line. Foo holds a default value and five named values,
// and it has subkeys Sub1 (with Inner and a child Deep) and Sub2, which has no values. As
// queryPrintsLikeReg shows, str(7) reads back as REG_MULTI_SZ and str(2) as REG_EXPAND_SZ.
const QByteArray kSystemBody =
    "\n[Software\\\\Foo] 1700000000\n#time=1d9a0b0c0d0e0f0\n"
    "@=\"def\"\n"
    "\"Name\"=\"data\"\n"
    "\"Count\"=dword:0000000a\n"
    "\"Bin\"=hex:01,ab\n"
    "\"Multi\"=str(7):\"a\\0b\\0\"\n"
    "\"Path\"=str(2):\"%windir%\\\\x\"\n"
    "\n[Software\\\\Foo\\\\Sub1] 1700000000\n#time=1d9a0b0c0d0e0f0\n\"Inner\"=dword:00000001\n"
    "\n[Software\\\\Foo\\\\Sub1\\\\Deep] 1700000000\n#time=1d9a0b0c0d0e0f0\n"
    "\"Name\"=\"deep\"\n"
    "\n[Software\\\\Foo\\\\Sub2] 1700000000\n#time=1d9a0b0c0d0e0f0\n";
// User hive body with one key holding one value. Tests compare user.reg byte for byte to prove
// that a change under HKLM leaves it untouched.
const QByteArray kUserBody =
    "\n[Software\\\\Bar] 1700000000\n#time=1d9a0b0c0d0e0f0\n\"Keep\"=\"k\"\n";

// Exact stdout of each successful add, delete, import and export.
const QString kSuccess = QStringLiteral("The operation completed successfully.\n");
// Start of stderr for a missing key or value; missingKeyOrValue expects " Not found: " and the
// detail after it.
const QString kNotFound =
    QStringLiteral("ERROR: The system was unable to find the specified registry key or value.");

// Outcome of one run. A crash yields code -1, which matches none of the codes the tests expect.
struct Result {
    int code = -1;
    QString out;
    QString err;
};

// Returns an empty array when the file cannot be opened, so a comparison with expected content
// fails instead of aborting the test.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the expected bytes of a UTF-16LE file: the byte-order mark, then each UTF-16 code unit
// low byte first. For example 'W' (U+0057) becomes 57 00, and a character outside the BMP is
// already two QChars, so both surrogates are written.
QByteArray toUtf16(const QString& text) {
    QByteArray out("\xFF\xFE");
    for (QChar ch : text) {
        out.append(static_cast<char>(ch.unicode() & 0xFF));
        out.append(static_cast<char>(ch.unicode() >> 8));
    }
    return out;
}

// Starts the binary that veltraneRegBinary names, with exactly the given environment, and waits up
// to 60 seconds. Both output streams are decoded as UTF-8.
Result runTool(const QStringList& args, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(veltraneRegBinary(), args);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// One fresh temporary prefix per test, built from the two hive bodies above. Its reading helpers
// open a new HiveFiles on each call, so they see the files the child process wrote, never state
// cached before a run.
class Machine {
public:
    Machine() : prefix(kSystemBody, kUserBody) {}

    Result run(QStringList args) const {
        // Two prepends put the directory in front and then the option before it, so {"query", K}
        // becomes {"--prefix", DIR, "query", K}.
        args.prepend(prefix.dir());
        args.prepend(QStringLiteral("--prefix"));
        return runTool(args, QProcessEnvironment::systemEnvironment());
    }

    // The value as the hive file on disk holds it now.
    std::optional<HiveValue> value(HiveId id, const QString& key, const QString& name) const {
        HiveFiles hives(prefix.dir());
        WineHive* hive = hives.hive(id);
        // A hive that HiveFiles does not give yields nullopt, so callers fail a check instead of
        // dereferencing null.
        return hive ? hive->value(key, name) : std::nullopt;
    }
    // Like value, reads the hive from disk at the time of the call.
    bool hasKey(HiveId id, const QString& key) const {
        HiveFiles hives(prefix.dir());
        WineHive* hive = hives.hive(id);
        return hive && hive->hasKey(key);
    }

    // Public so that tests can read and overwrite the raw hive files around a run.
    TempPrefix prefix;
};

}  // namespace

// Each slot ending in _data supplies the rows of the slot that has the same name without the
// suffix.
class TestVeltraneReg : public QObject {
    Q_OBJECT

private slots:
    void queryPrintsLikeReg();
    void queryTree();
    void queryOneValue_data();
    void queryOneValue();
    void addEachType_data();
    void addEachType();
    void addAsksForForceToReplace();
    void addCreatesKeys();
    void deletes_data();
    void deletes();
    void deleteAsksForForce();
    void missingKeyOrValue_data();
    void missingKeyOrValue();
    void badSyntax_data();
    void badSyntax();
    void helpAndVersion_data();
    void helpAndVersion();
    void importAndExport();
    void textOutsideWindows1252RoundTrips();
    void importReportsBadLine();
    void hiveProblemsAreReported();
    void wineUnderAnotherTmpDirIsSeen();
    void hiveWithTooDeepKeyIsRefusedByEveryCommand();
    void exportReplacesOnlyRegularFiles_data();
    void exportReplacesOnlyRegularFiles();
    void queriesTheDefaultMachine();
};

// The root abbreviation is matched without regard to case and printed in full, while the rest of
// the path keeps the case typed (SOFTWARE, not the stored Software). Values come in hive order. A
// DWORD is printed in lowercase hex without padding (10 gives 0xa), binary as uppercase hex with
// no separators, and strings of a multi-string are joined with a literal \0. Subkeys are listed
// only as paths, after a blank line, and are not descended.
void TestVeltraneReg::queryPrintsLikeReg() {
    Machine m;
    const Result r = m.run({"query", "hklm\\SOFTWARE\\Foo"});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("\n"
                                   "HKEY_LOCAL_MACHINE\\SOFTWARE\\Foo\n"
                                   "    (Default)    REG_SZ    def\n"
                                   "    Name    REG_SZ    data\n"
                                   "    Count    REG_DWORD    0xa\n"
                                   "    Bin    REG_BINARY    01AB\n"
                                   "    Multi    REG_MULTI_SZ    a\\0b\n"
                                   "    Path    REG_EXPAND_SZ    %windir%\\x\n"
                                   "\n"
                                   "HKEY_LOCAL_MACHINE\\SOFTWARE\\Foo\\Sub1\n"
                                   "HKEY_LOCAL_MACHINE\\SOFTWARE\\Foo\\Sub2\n"
                                   "\n"));
}

// With /s each key in the tree is printed with its values. Combining it with /v matches the name
// regardless of case ("name" finds "Name"), prints the stored name, and skips keys that lack the
// value, here Foo\Sub1 and Foo\Sub2.
void TestVeltraneReg::queryTree() {
    Machine m;
    Result r = m.run({"query", "HKEY_LOCAL_MACHINE\\Software\\Foo\\Sub1", "/s"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("\n"
                                   "HKEY_LOCAL_MACHINE\\Software\\Foo\\Sub1\n"
                                   "    Inner    REG_DWORD    0x1\n"
                                   "\n"
                                   "HKEY_LOCAL_MACHINE\\Software\\Foo\\Sub1\\Deep\n"
                                   "    Name    REG_SZ    deep\n"
                                   "\n"));
    r = m.run({"query", "HKLM\\Software\\Foo", "/v", "name", "/s"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("\n"
                                   "HKEY_LOCAL_MACHINE\\Software\\Foo\n"
                                   "    Name    REG_SZ    data\n"
                                   "\n"
                                   "HKEY_LOCAL_MACHINE\\Software\\Foo\\Sub1\\Deep\n"
                                   "    Name    REG_SZ    deep\n"
                                   "\n"));
}

// Command and switch letters are matched without regard to case (QUERY, -VE, /V), as is the value
// name. An unset default prints "(value not set)", and a matched value prints with its stored name
// ("keep" shows as Keep).
void TestVeltraneReg::queryOneValue_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("line");
    QTest::newRow("by name") << QStringList{"HKLM\\Software\\Foo", "/v", "Count"}
                             << "    Count    REG_DWORD    0xa";
    QTest::newRow("default") << QStringList{"HKLM\\Software\\Foo", "/ve"}
                             << "    (Default)    REG_SZ    def";
    QTest::newRow("unset default") << QStringList{"HKLM\\Software\\Foo\\Sub2", "-VE"}
                                   << "    (Default)    REG_SZ    (value not set)";
    QTest::newRow("user hive") << QStringList{"HKCU\\software\\bar", "/V", "keep"}
                               << "    Keep    REG_SZ    k";
}

void TestVeltraneReg::queryOneValue() {
    QFETCH(QStringList, args);
    QFETCH(QString, line);
    Machine m;
    const Result r = m.run(QStringList{"QUERY"} + args);
    QCOMPARE(r.code, 0);
    // mid(4) drops the four-letter root abbreviation and keeps the typed case, so
    // "HKCU\software\bar" becomes "HKEY_CURRENT_USER\software\bar". Every row starts with HKLM or
    // HKCU.
    const QString key = args[0].startsWith("HKLM") ? "HKEY_LOCAL_MACHINE" + args[0].mid(4)
                                                   : "HKEY_CURRENT_USER" + args[0].mid(4);
    QCOMPARE(r.out, "\n" + key + "\n" + line + "\n\n");
}

// Each row gives the switches after /v New, the expected stored type, the stored bytes built with
// RegData, and the text query prints after the name. With no /t or /d the value is an empty
// REG_SZ. REG_NONE data given with /d is stored as the bytes fromText gives and is shown as their
// hex.
void TestVeltraneReg::addEachType_data() {
    QTest::addColumn<QStringList>("typeAndData");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("default type") << QStringList{"/d", "hello world"} << RegType::Sz
                                  << RegData::fromText("hello world") << "REG_SZ    hello world";
    QTest::newRow("unicode text") << QStringList{"/t", "REG_SZ", "/d",
                                                 QString::fromUtf8("caf\u00e9 \u03a9")}
                                  << RegType::Sz
                                  << RegData::fromText(QString::fromUtf8("caf\u00e9 \u03a9"))
                                  << QString::fromUtf8("REG_SZ    caf\u00e9 \u03a9");
    QTest::newRow("empty text") << QStringList{} << RegType::Sz << RegData::fromText("")
                                << "REG_SZ    ";
    QTest::newRow("expand") << QStringList{"/t", "reg_expand_sz", "/d", "%TEMP%\\x"}
                            << RegType::ExpandSz << RegData::fromText("%TEMP%\\x")
                            << "REG_EXPAND_SZ    %TEMP%\\x";
    QTest::newRow("multi") << QStringList{"/t", "REG_MULTI_SZ", "/d", "one\\0two"}
                           << RegType::MultiSz << RegData::fromMulti({"one", "two"})
                           << "REG_MULTI_SZ    one\\0two";
    // 4294967295 is the largest 32-bit value; one more is rejected as syntax in badSyntax_data.
    QTest::newRow("dword decimal")
        << QStringList{"/t", "REG_DWORD", "/d", "4294967295"} << RegType::Dword
        << RegData::fromDword(0xFFFFFFFFu) << "REG_DWORD    0xffffffff";
    QTest::newRow("dword hex") << QStringList{"/t", "REG_DWORD", "/d", "0x1F"} << RegType::Dword
                               << RegData::fromDword(31) << "REG_DWORD    0x1f";
    QTest::newRow("binary") << QStringList{"/t", "REG_BINARY", "/d", "00ff10"} << RegType::Binary
                            << QByteArray("\x00\xff\x10", 3) << "REG_BINARY    00FF10";
    QTest::newRow("none") << QStringList{"/t", "REG_NONE", "/d", "x"} << RegType::None
                          << RegData::fromText("x") << "REG_NONE    78000000";
}

void TestVeltraneReg::addEachType() {
    QFETCH(QStringList, typeAndData);
    QFETCH(quint32, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    Machine m;
    // Taken before the run so that the check below proves an HKLM add leaves user.reg byte for
    // byte the same.
    const QByteArray userBefore = m.prefix.read("user.reg");
    Result r = m.run(QStringList{"add", "HKLM\\Software\\Foo", "/v", "New"} + typeAndData);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, kSuccess);
    const std::optional<HiveValue> value = m.value(HiveId::LocalMachine, "Software\\Foo", "New");
    QVERIFY(value);
    QCOMPARE(value->type, type);
    QCOMPARE(value->data.toHex(','), bytes.toHex(','));
    // The existing value Name survives, so add merges the new value into the key instead of
    // rewriting the key.
    QCOMPARE(m.value(HiveId::LocalMachine, "Software\\Foo", "Name")->data,
             RegData::fromText("data"));
    QCOMPARE(m.prefix.read("user.reg"), userBefore);

    // Reading back through the tool checks how the stored type and bytes are rendered, not just
    // how they are stored.
    r = m.run({"query", "HKLM\\Software\\Foo", "/v", "New"});
    QCOMPARE(r.out, "\nHKEY_LOCAL_MACHINE\\Software\\Foo\n    New    " + shown + "\n\n");
}

// Replacing an existing value without /f exits 1, prints nothing to stdout, gives an error that
// mentions /f and leaves system.reg unchanged. With /f both the default value (/ve, read here with
// the name "") and a named value are replaced.
void TestVeltraneReg::addAsksForForceToReplace() {
    Machine m;
    const QByteArray before = m.prefix.read("system.reg");
    Result r = m.run({"add", "HKLM\\Software\\Foo", "/v", "Name", "/d", "other"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith("ERROR: ") && r.err.contains("/f"), qPrintable(r.err));
    QCOMPARE(m.prefix.read("system.reg"), before);

    r = m.run({"add", "HKLM\\Software\\Foo", "/ve", "/d", "new default", "/f"});
    QCOMPARE(r.code, 0);
    r = m.run({"add", "HKLM\\Software\\Foo", "/v", "Name", "/d", "other", "/f"});
    QCOMPARE(r.code, 0);
    QCOMPARE(m.value(HiveId::LocalMachine, "Software\\Foo", "Name")->data,
             RegData::fromText("other"));
    QCOMPARE(m.value(HiveId::LocalMachine, "Software\\Foo", "")->data,
             RegData::fromText("new default"));
}

// Adding only a key creates each missing level, New and Deeper. HKCR maps to Software\Classes in
// the machine hive, and setting a default on a new key needs no /f.
void TestVeltraneReg::addCreatesKeys() {
    Machine m;
    Result r = m.run({"add", "HKCU\\Software\\New\\Deeper"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, kSuccess);
    QVERIFY(m.hasKey(HiveId::CurrentUser, "Software\\New\\Deeper"));
    r = m.run({"add", "HKCR\\.xyz", "/ve", "/d", "xyzfile"});
    QCOMPARE(r.code, 0);
    QCOMPARE(m.value(HiveId::LocalMachine, "Software\\Classes\\.xyz", "")->data,
             RegData::fromText("xyzfile"));
}

// goneValues and keptValues are value names checked on Software\Foo, with "" naming the default
// value. keyGone says whether Foo and its descendant Deep should be gone. /va empties Foo's own
// values but keeps its subkeys, while deleting the key removes the whole tree.
void TestVeltraneReg::deletes_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("goneValues");
    QTest::addColumn<QStringList>("keptValues");
    QTest::addColumn<bool>("keyGone");

    QTest::newRow("value") << QStringList{"HKLM\\Software\\Foo", "/v", "Count", "/f"}
                           << QStringList{"Count"} << QStringList{"Name", "", "Bin"} << false;
    QTest::newRow("default value") << QStringList{"HKLM\\Software\\Foo", "/ve", "/f"}
                                   << QStringList{""} << QStringList{"Name", "Count"} << false;
    QTest::newRow("all values") << QStringList{"HKLM\\Software\\Foo", "/va", "/f"}
                                << QStringList{"", "Name", "Count", "Bin", "Multi", "Path"}
                                << QStringList{} << false;
    QTest::newRow("key tree") << QStringList{"HKLM\\Software\\Foo", "/f"} << QStringList{}
                              << QStringList{} << true;
}

void TestVeltraneReg::deletes() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, goneValues);
    QFETCH(QStringList, keptValues);
    QFETCH(bool, keyGone);
    Machine m;
    const Result r = m.run(QStringList{"delete"} + args);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, kSuccess);
    QCOMPARE(m.hasKey(HiveId::LocalMachine, "Software\\Foo"), !keyGone);
    // Deep is two levels down, so it shows that deleting a key is recursive and that deleting
    // values never removes subkeys.
    QCOMPARE(m.hasKey(HiveId::LocalMachine, "Software\\Foo\\Sub1\\Deep"), !keyGone);
    for (const QString& name : goneValues)
        QVERIFY(!m.value(HiveId::LocalMachine, "Software\\Foo", name));
    for (const QString& name : keptValues)
        QVERIFY(m.value(HiveId::LocalMachine, "Software\\Foo", name));
    // Deleting values touches Foo only: Sub1's own value must remain.
    if (!keyGone) QVERIFY(m.value(HiveId::LocalMachine, "Software\\Foo\\Sub1", "Inner"));
}

// Deleting a key or a value without /f exits 1 with an error that names /f. Neither attempt writes
// system.reg.
void TestVeltraneReg::deleteAsksForForce() {
    Machine m;
    const QByteArray before = m.prefix.read("system.reg");
    for (const QStringList& args : {QStringList{"delete", "HKLM\\Software\\Foo"},
                                    QStringList{"delete", "HKLM\\Software\\Foo", "/v", "Name"}}) {
        const Result r = m.run(args);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith("ERROR: ") && r.err.contains("/f"), qPrintable(r.err));
    }
    QCOMPARE(m.prefix.read("system.reg"), before);
}

// The detail after "Not found:" depends on the form of the command: a bare key path; "the value
// "X" of KEY"; the same with " or its subkeys" under /s; or "the default value of KEY" for /ve.
// Exporting a missing key reports it like a key lookup does.
void TestVeltraneReg::missingKeyOrValue_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("missing");
    QTest::newRow("query key") << QStringList{"query", "HKLM\\Software\\Nope"}
                               << "HKEY_LOCAL_MACHINE\\Software\\Nope";
    QTest::newRow("query value") << QStringList{"query", "HKLM\\Software\\Foo", "/v", "Nope"}
                                 << "the value \"Nope\" of HKEY_LOCAL_MACHINE\\Software\\Foo";
    QTest::newRow("query value in tree")
        << QStringList{"query", "HKLM\\Software\\Foo", "/v", "Nope", "/s"}
        << "the value \"Nope\" of HKEY_LOCAL_MACHINE\\Software\\Foo or its subkeys";
    QTest::newRow("delete key") << QStringList{"delete", "HKCU\\Software\\Nope", "/f"}
                                << "HKEY_CURRENT_USER\\Software\\Nope";
    QTest::newRow("delete value") << QStringList{"delete", "HKCU\\Software\\Bar", "/v", "x", "/f"}
                                  << "the value \"x\" of HKEY_CURRENT_USER\\Software\\Bar";
    QTest::newRow("delete default value")
        << QStringList{"delete", "HKCU\\Software\\Bar", "/ve", "/f"}
        << "the default value of HKEY_CURRENT_USER\\Software\\Bar";
    QTest::newRow("export") << QStringList{"export", "HKCU\\Nope", "/tmp/unused-nope.reg"}
                            << "HKEY_CURRENT_USER\\Nope";
}

// A missing key or value is a failure while working (1), not a syntax error (2), and nothing
// reaches stdout.
void TestVeltraneReg::missingKeyOrValue() {
    QFETCH(QStringList, args);
    QFETCH(QString, missing);
    Machine m;
    const Result r = m.run(args);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QString());
    // The system's own text, then what was missing.
    QCOMPARE(r.err, kNotFound + " Not found: " + missing + "\n");
}

// Every row must exit 2 and leave system.reg alone. HKEY_USERS is not an accepted root. /f and /a
// are switches of other commands, so query rejects them. 4294967296 is one past the 32-bit
// maximum, "abc" has an odd number of hex digits, and "HKLM" plus 513 copies of "\k" is 513 levels
// below the root. This is caught as syntax here, while a hive already holding a key that deep
// fails with 1.
void TestVeltraneReg::badSyntax_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"copy", "HKLM\\A"};
    QTest::newRow("missing key") << QStringList{"query"};
    QTest::newRow("two keys") << QStringList{"query", "HKLM\\A", "HKLM\\B"};
    QTest::newRow("unknown switch") << QStringList{"query", "HKLM\\A", "/x"};
    QTest::newRow("switch of another command") << QStringList{"query", "HKLM\\A", "/f"};
    QTest::newRow("v without name") << QStringList{"query", "HKLM\\A", "/v"};
    QTest::newRow("v and ve") << QStringList{"add", "HKLM\\A", "/v", "x", "/ve"};
    QTest::newRow("d without v") << QStringList{"add", "HKLM\\A", "/d", "x"};
    QTest::newRow("unknown root") << QStringList{"query", "HKEY_USERS\\.Default"};
    QTest::newRow("unknown type") << QStringList{"add", "HKLM\\A", "/v", "x", "/t", "REG_FOO"};
    QTest::newRow("bad dword") << QStringList{"add", "HKLM\\A",   "/v", "x",
                                              "/t",  "REG_DWORD", "/d", "12abc"};
    QTest::newRow("dword too big")
        << QStringList{"add", "HKLM\\A", "/v", "x", "/t", "REG_DWORD", "/d", "4294967296"};
    QTest::newRow("odd binary") << QStringList{"add", "HKLM\\A",    "/v", "x",
                                               "/t",  "REG_BINARY", "/d", "abc"};
    QTest::newRow("root deleted") << QStringList{"delete", "HKCU", "/f"};
    QTest::newRow("classes root deleted") << QStringList{"delete", "HKCR", "/f"};
    QTest::newRow("value added to a root") << QStringList{"add", "HKLM", "/v", "x"};
    QTest::newRow("export without file") << QStringList{"export", "HKLM\\A"};
    QTest::newRow("key deeper than Windows allows")
        << QStringList{"add", "HKLM" + QString("\\k").repeated(513), "/v", "x"};
    QTest::newRow("unknown option") << QStringList{"--verbose", "query", "HKLM\\A"};
    QTest::newRow("empty prefix") << QStringList{"--prefix", "", "query", "HKLM\\A"};
    QTest::newRow("empty prefix after =") << QStringList{"--prefix=", "query", "HKLM\\A"};
    QTest::newRow("regedit4 switch of another command") << QStringList{"query", "HKLM\\A", "/a"};
    QTest::newRow("key name of 257 characters")
        << QStringList{"add", "HKLM\\Software\\" + QString(257, 'k'), "/f"};
    QTest::newRow("key named ..") << QStringList{"add", "HKCU\\Software\\..\\X", "/f"};
}

// A row for add must also fail before anything is written, which the final comparison of
// system.reg checks.
void TestVeltraneReg::badSyntax() {
    QFETCH(QStringList, args);
    Machine m;
    const QByteArray before = m.prefix.read("system.reg");
    const Result r = m.run(args);
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QString());
    // One line that names the mistake and points at the usage, which it does not repeat.
    QVERIFY2(r.err.startsWith("ERROR: Invalid syntax: "), qPrintable(r.err));
    QVERIFY2(r.err.endsWith(". Type \"veltrane-reg --help\" for usage.\n"), qPrintable(r.err));
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(r.err.size() < 250, qPrintable(r.err));
    QCOMPARE(m.prefix.read("system.reg"), before);
}

// The short and long forms must print the same first line. Only the start of stdout is compared,
// so the rest of the usage text can change without breaking the test.
void TestVeltraneReg::helpAndVersion_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    QTest::newRow("--version") << "--version"
                               << "veltrane-reg 1.2\n";
    QTest::newRow("-v") << "-v"
                        << "veltrane-reg 1.2\n";
    QTest::newRow("--help") << "--help"
                            << "Usage: veltrane-reg [--prefix DIR] COMMAND\n";
    QTest::newRow("-h") << "-h"
                        << "Usage: veltrane-reg [--prefix DIR] COMMAND\n";
}

void TestVeltraneReg::helpAndVersion() {
    QFETCH(QString, option);
    QFETCH(QString, expected);
    // Neither needs a machine.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // WINEPREFIX names a directory that does not exist, and the run must still exit 0 with empty
    // stderr.
    env.insert(QStringLiteral("WINEPREFIX"), QStringLiteral("/nonexistent"));
    const Result r = runTool({option}, env);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith(expected), qPrintable(r.out));
    QCOMPARE(r.err, QString());
}

// Exporting Sub1 writes Sub1 and its child Deep, with CRLF line ends and a blank line after each
// key. /a writes the same text under a REGEDIT4 header as 8-bit bytes. Writing over an existing
// file needs /y; without it the tool exits 1 and mentions /y. Finally Foo is deleted and the full
// export is imported, restoring the tree.
void TestVeltraneReg::importAndExport() {
    Machine m;
    QTemporaryDir dir;
    const QString file = dir.filePath("foo.reg");
    Result r = m.run({"export", "HKLM\\Software\\Foo\\Sub1", file});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, kSuccess);
    const QString text = QStringLiteral(
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Foo\\Sub1]\r\n"
        "\"Inner\"=dword:00000001\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Foo\\Sub1\\Deep]\r\n"
        "\"Name\"=\"deep\"\r\n\r\n");
    // As Windows' reg export writes it: version 5.00 in UTF-16LE with its byte-order mark.
    QCOMPARE(readFile(file), toUtf16("Windows Registry Editor Version 5.00\r\n" + text));
    // REGEDIT4 on request.
    r = m.run({"export", "HKLM\\Software\\Foo\\Sub1", file, "/y", "/a"});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    QCOMPARE(readFile(file), ("REGEDIT4\r\n" + text).toLatin1());

    r = m.run({"export", "HKLM\\Software\\Foo", file});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("/y"), qPrintable(r.err));
    r = m.run({"export", "HKLM\\Software\\Foo", file, "/y"});
    QCOMPARE(r.code, 0);

    r = m.run({"delete", "HKLM\\Software\\Foo", "/f"});
    QCOMPARE(r.code, 0);
    QVERIFY(!m.hasKey(HiveId::LocalMachine, "Software\\Foo"));
    // Importing restores values of every type and also Sub2, which has no values, so the export
    // must write keys that hold nothing.
    r = m.run({"import", file});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, kSuccess);
    QCOMPARE(m.value(HiveId::LocalMachine, "Software\\Foo", "Multi")->data,
             RegData::fromMulti({"a", "b"}));
    QCOMPARE(m.value(HiveId::LocalMachine, "Software\\Foo\\Sub1\\Deep", "Name")->data,
             RegData::fromText("deep"));
    QVERIFY(m.hasKey(HiveId::LocalMachine, "Software\\Foo\\Sub2"));
}

// The greeting mixes ü and ß with a check mark (U+2713). A Version 5.00 export holds all of it,
// and after delete and import the stored bytes and the printed query match the original. A
// REGEDIT4 export cannot hold the check mark.
void TestVeltraneReg::textOutsideWindows1252RoundTrips() {
    Machine m;
    const QString greeting = QString::fromUtf8("Gr\u00fc\u00dfe \u2713");
    // Greeting does not exist yet under Bar, so the add needs no /f.
    Result r = m.run({"add", "HKCU\\Software\\Bar", "/v", "Greeting", "/d", greeting});
    QCOMPARE(r.code, 0);
    QTemporaryDir dir;
    const QString file = dir.filePath("bar.reg");
    r = m.run({"export", "HKCU\\Software\\Bar", file});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    r = m.run({"delete", "HKCU\\Software\\Bar", "/f"});
    QCOMPARE(r.code, 0);
    r = m.run({"import", file});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    QCOMPARE(m.value(HiveId::CurrentUser, "Software\\Bar", "Greeting")->data,
             RegData::fromText(greeting));
    r = m.run({"query", "HKCU\\Software\\Bar", "/v", "Greeting"});
    QCOMPARE(r.out,
             "\nHKEY_CURRENT_USER\\Software\\Bar\n    Greeting    REG_SZ    " + greeting + "\n\n");

    // REGEDIT4 cannot hold the check mark: refused, naming the value, and no file is written.
    const QString old = dir.filePath("old.reg");
    r = m.run({"export", "HKCU\\Software\\Bar", old, "/a"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, QString::fromUtf8("ERROR: Could not write %1: the value \"Greeting\" of "
                                      "HKEY_CURRENT_USER\\Software\\Bar holds \"\u2713\" (U+2713), "
                                      "which a REGEDIT4 file cannot hold: export it as Windows "
                                      "Registry Editor Version 5.00 instead\n")
                        .arg(old));
    QVERIFY(!QFileInfo::exists(old));
}

void TestVeltraneReg::importReportsBadLine() {
    Machine m;
    const QByteArray system = m.prefix.read("system.reg");
    const QByteArray user = m.prefix.read("user.reg");
    QTemporaryDir dir;
    const QString file = dir.filePath("bad.reg");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Bar]\r\n\"Keep\"=-\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Foo]\r\n\"Count\"=dword:1x\r\n");
    f.close();
    const Result r = m.run({"import", file});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith("ERROR: " + file + ", line 6: bad dword value"), qPrintable(r.err));
    QCOMPARE(m.prefix.read("system.reg"), system);
    QCOMPARE(m.prefix.read("user.reg"), user);

    // An import file that does not exist exits 1 with "Could not read" and its path.
    const Result missing = m.run({"import", dir.filePath("none.reg")});
    QCOMPARE(missing.code, 1);
    QVERIFY2(missing.err.startsWith("ERROR: Could not read " + dir.filePath("none.reg")),
             qPrintable(missing.err));
}

void TestVeltraneReg::hiveProblemsAreReported() {
    Machine m;
    FakeWineServer server(m.prefix.dir());
    QVERIFY(server.start());
    const QByteArray before = m.prefix.read("system.reg");
    Result r = m.run({"add", "HKLM\\Software\\Foo", "/v", "New", "/d", "x"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, QStringLiteral("ERROR: Could not save %1: Wine is running on %2: close its "
                                   "programs (or run `wineserver -k`) and try again\n")
                        .arg(m.prefix.path("system.reg"), m.prefix.dir()));
    QCOMPARE(m.prefix.read("system.reg"), before);
    r = m.run({"query", "HKLM\\Software\\Foo", "/v", "Name"});
    QCOMPARE(r.code, 0);  // reading is harmless while Wine runs
    server.stop();

    m.prefix.write("user.reg", TempPrefix::userHeader() + "\n[Software\\\\Bar 1700000000\n");
    const QByteArray user = m.prefix.read("user.reg");
    for (const QStringList& args : {QStringList{"query", "HKCU\\Software\\Bar"},
                                    QStringList{"add", "HKCU\\Software\\Bar", "/v", "a", "/f"}}) {
        r = m.run(args);
        QCOMPARE(r.code, 1);
        QVERIFY2(
            r.err.startsWith("ERROR: ") && r.err.contains(m.prefix.path("user.reg") + ", line 6"),
            qPrintable(r.err));
    }
    QCOMPARE(m.prefix.read("user.reg"), user);
}

// The same refusal to save must hold when the fake server uses its DebianOtherTmpDir layout.
void TestVeltraneReg::wineUnderAnotherTmpDirIsSeen() {
    Machine m;
    const QByteArray before = m.prefix.read("system.reg");
    FakeWineServer server(m.prefix.dir(), FakeWineServer::Layout::DebianOtherTmpDir);
    QVERIFY(server.start());
    const Result r = m.run({"add", "HKLM\\Software\\Foo", "/v", "A", "/d", "1", "/f"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err, QStringLiteral("ERROR: Could not save %1: Wine is running on %2: close its "
                                   "programs (or run `wineserver -k`) and try again\n")
                        .arg(m.prefix.path("system.reg"), m.prefix.dir()));
    QCOMPARE(m.prefix.read("system.reg"), before);
}

void TestVeltraneReg::hiveWithTooDeepKeyIsRefusedByEveryCommand() {
    Machine m;
    QByteArray path = "k";
    for (int i = 1; i < 1000000; ++i) path += "\\\\k";
    m.prefix.write("system.reg", TempPrefix::systemHeader() + "\n[" + path + "] 1700000000\n");
    const QByteArray before = m.prefix.read("system.reg");
    for (const QStringList& args :
         {QStringList{"query", "HKLM\\k"}, QStringList{"add", "HKLM\\Software\\X", "/v", "a", "/f"},
          QStringList{"delete", "HKLM\\k", "/f"}}) {
        const Result r = m.run(args);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("ERROR: %1, line 6: the key is more than 512 levels deep, "
                                       "deeper than Windows allows\n")
                            .arg(m.prefix.path("system.reg")));
    }
    QCOMPARE(m.prefix.read("system.reg"), before);
}

// kind is the word the error message must use. The link row expects "a device", so the tool
// describes what the link points at, not the link itself.
void TestVeltraneReg::exportReplacesOnlyRegularFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "a named pipe";
    QTest::newRow("socket") << "a socket";
    QTest::newRow("folder") << "a folder";
    QTest::newRow("device") << "a device";
    QTest::newRow("link to a device") << "a device";
}

// The data tag picks which non-regular entry to create at the target path; each creating call
// returns 0 on success, which made collects.
void TestVeltraneReg::exportReplacesOnlyRegularFiles() {
    QFETCH(QString, kind);
    Machine m;
    QTemporaryDir dir;
    QString file = dir.filePath("target");
    const QByteArray path = QFile::encodeName(file);
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    int made = 0;
    if (row == "named pipe") {
        made = ::mkfifo(path.constData(), 0644);
    } else if (row == "socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // bind leaves a socket file at the path, and closing the descriptor afterwards does not
        // remove it. qstrncpy stops at the size of sun_path.
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::close(fd);
    } else if (row == "folder") {
        made = ::mkdir(path.constData(), 0755);
    } else {
        // A device node of our own (the one /dev/full is), never a real one of the system.
        QByteArray node = QFile::encodeName(dir.filePath("device"));
        // When mknod fails, the device row is skipped and the link row points at /dev/full
        // instead.
        if (::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
            // Only root makes device nodes; a link can still point at the system's /dev/full,
            // which no write could harm.
            if (row == "device") QSKIP("only root can make a device node");
            node = "/dev/full";
        }
        // The device row moves the node itself onto the target, while the link row leaves the node
        // where it is and makes the target a symbolic link to it.
        made = row == "device" ? ::rename(node.constData(), path.constData())
                               : ::symlink(node.constData(), path.constData());
    }
    QCOMPARE(made, 0);
    struct stat before;
    // lstat records the entry itself, not what a link points at. Matching mode and inode after the
    // run show the entry was neither replaced nor removed, and the unchanged listing shows nothing
    // else was left in the directory.
    QCOMPARE(::lstat(path.constData(), &before), 0);
    const auto entries = [&] {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList entriesBefore = entries();

    // /y is given, so the refusal comes from the kind of entry, not from the file already
    // existing.
    const Result r = m.run({"export", "HKLM\\Software\\Foo", file, "/y"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, QStringLiteral("ERROR: Could not write %1: it is %2, not a regular file\n")
                        .arg(file, kind));
    struct stat after;
    QCOMPARE(::lstat(path.constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(entries(), entriesBefore);
}

// Runs with no WINEPREFIX and no --prefix, with HOME and XDG_DATA_HOME inside a temporary
// directory and VELTRANE_APP_DIR at the build's app directory. The query must be answered from the
// default machine, and afterwards a system.reg must exist under XDG_DATA_HOME in veltrane/machine.
// The test is skipped when the build tree has no template.
void TestVeltraneReg::queriesTheDefaultMachine() {
    if (!QFile::exists(buildAppDir() + "/machine/system.reg"))
        QSKIP("the default machine's template is not in the build tree");
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("WINEPREFIX");
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("VELTRANE_APP_DIR", buildAppDir());
    const Result r = runTool(
        {"query", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion", "/v", "VersionNumber"},
        env);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("\nHKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\"
                                   "CurrentVersion\n    VersionNumber    REG_SZ    4.10.2222\n\n"));
    QVERIFY(QFile::exists(home.filePath("data/veltrane/machine/system.reg")));
}

// The test class is declared in this .cpp file with Q_OBJECT, so its moc output is included here.
// No GUI application object is created.
QTEST_GUILESS_MAIN(TestVeltraneReg)
#include "tst_veltranereg.moc"
