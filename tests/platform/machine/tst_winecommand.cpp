/*
 * Checks how WineCommand turns a command line taken from a Windows machine's registry into a
 * program file and an argument list, and when it starts Wine on the result. Each test builds a
 * fresh Machine: a temporary prefix whose drive folders, drive links and PATH are laid out so that
 * each resolve row hits one lookup rule or one refusal. Resolve is checked for the split program
 * name, the found file, the remaining arguments and the error text, and it never starts anything.
 * Start is checked with FakeWine or NoWine in place, and FakeWine's HasRun and Ran show whether
 * Wine was launched and with what.
 */
#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/machine/WineCommand.h"
#include "support/core/FakeWine.h"
#include "support/core/TempPrefix.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray kEnvironment =
    "\n[System\\\\CurrentControlSet\\\\Control\\\\Session Manager\\\\Environment] 1700000000\n"
    "\"PATH\"=str(2):\"%windir%;C:\\\\Tools;Z:\\\\usr\\\\bin\"\n"
    "\"windir\"=\"C:\\\\WINDOWS\"\n";

// A machine with programs in the places Windows looks for them, a drive D: inside its folder,
// and Z: on a folder that stands for the host's root, with a Linux program in it.
class Machine {
public:
    // Members are built in declaration order, and host comes before temp, so the host directory
    // already exists when the constructor links z: to it.
    Machine() : temp(kEnvironment), prefix(temp.dir()), environment(temp.dir()) {
        // Files holding MZ are the ones the resolve rows expect to find as Windows programs; their
        // lowercase names let rows written as RunDll32, CUNUNINS.EXE or UNINS000 show that lookup
        // ignores case.
        for (const char* file :
             {"drive_c/windows/rundll32.exe", "drive_c/windows/system/cununins.exe",
              "drive_c/Tools/tool.exe", "drive_c/Program Files/App/unins000.exe",
              "drive_c/Program Files/App/readme.txt", "drive_d/Setup/uninst.exe"})
            temp.write(QLatin1String(file), "MZ");
        // elf.exe and script.exe lie inside the machine but hold something other than a Windows
        // program, so the rows that name them expect a refusal rather than a file.
        temp.write(QStringLiteral("drive_c/Tools/elf.exe"),
                   "\x7f"
                   "ELF\x02\x01\x01");
        temp.write(QStringLiteral("drive_c/Tools/script.exe"), "#!/bin/sh\ntouch x\n");
        // D: is linked relative to dosdevices to a folder inside the prefix, so D:\SETUP\UNINST
        // resolves into drive_d.
        temp.link(QStringLiteral("dosdevices/d:"), QStringLiteral("../drive_d"));
        // Z: points outside the prefix to the host directory; anything reached through it must be
        // refused as lying outside the machine's folder.
        temp.link(QStringLiteral("dosdevices/z:"), host.path());
        QDir().mkpath(host.filePath(QStringLiteral("usr/bin")));
        QFile python(host.filePath(QStringLiteral("usr/bin/python3.11")));
        if (python.open(QIODevice::WriteOnly))
            python.write(
                "\x7f"
                "ELF\x02\x01\x01");
        python.close();
        // A path that lies on C: yet ends at the host program, so a check on the name alone would
        // let it through.
        temp.link(QStringLiteral("drive_c/Tools/linked.exe"), python.fileName());
    }
    WineCommand command() const { return WineCommand(prefix, environment); }

    QTemporaryDir host;
    TempPrefix temp;
    Prefix prefix;
    MachineEnvironment environment;
};

}  // namespace

class tst_WineCommand : public QObject {
    Q_OBJECT

private slots:
    void splitArguments_data();
    void splitArguments();
    void resolve_data();
    void resolve();
    void startsWineWithArgumentListForThePrefix();
    void withoutWineNothingStarts();
    void missingProgramIsNotStarted();
    void programOfThisComputerIsNotStarted();
    void wineThatCannotRunIsReported();
};

void tst_WineCommand::splitArguments_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("blanks and tabs separate") << " a  b\tc " << QStringList{"a", "b", "c"};
    QTest::newRow("quotes group") << "\"a b\" c" << QStringList{"a b", "c"};
    QTest::newRow("quotes inside a word") << "x\"a b\"y" << QStringList{"xa by"};
    QTest::newRow("backslashes before other text stay")
        << "C:\\a\\\\b" << QStringList{"C:\\a\\\\b"};
    QTest::newRow("backslash escapes a quote") << "a\\\"b" << QStringList{"a\"b"};
    QTest::newRow("three backslashes and a quote") << "a\\\\\\\"b" << QStringList{"a\\\"b"};
    QTest::newRow("two backslashes end a quoted part")
        << "\"C:\\dir\\\\\" x" << QStringList{"C:\\dir\\", "x"};
    QTest::newRow("doubled quote inside quotes") << "\"a\"\"b\"" << QStringList{"a\"b"};
    QTest::newRow("empty quoted argument") << "\"\" x" << QStringList{"", "x"};
    QTest::newRow("unclosed quote runs to the end") << "\"a b" << QStringList{"a b"};
    // No shell runs the line: $( ), ;, | and backticks are ordinary characters, and only the
    // blanks split.
    QTest::newRow("shell characters are text")
        << "$(rm -rf /);|&`x`" << QStringList{"$(rm", "-rf", "/);|&`x`"};
    // Blank-only text gives an empty list, not one empty argument; only a quoted "" makes an empty
    // argument.
    QTest::newRow("nothing") << "   " << QStringList{};
}

void tst_WineCommand::splitArguments() {
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);
    QCOMPARE(WineCommand::SplitArguments(text), arguments);
}

// file is compared after canonicalizing both sides, so differences of case or links in the prefix
// path don't count. program, file and arguments stay empty whenever error is set.
void tst_WineCommand::resolve_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("file");  // relative to the prefix; empty when not found
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    // No extension is given, so .exe is added and the Windows folder is searched; everything after
    // the first blank becomes arguments, commas included.
    QTest::newRow("Windows folder, .exe added")
        << "RunDll32 advpack.dll,LaunchINFSection C:\\WINDOWS\\INF\\CUN.INF,DefaultUninstall"
        << "RunDll32"
        << "drive_c/windows/rundll32.exe"
        << QStringList{"advpack.dll,LaunchINFSection", "C:\\WINDOWS\\INF\\CUN.INF,DefaultUninstall"}
        << "";
    // The system folder is searched, so CUNUNINS.EXE is found there even though it is in no PATH
    // entry.
    QTest::newRow("system folder first")
        << "CUNUNINS.EXE /u"
        << "CUNUNINS.EXE"
        << "drive_c/windows/system/cununins.exe" << QStringList{"/u"} << "";
    QTest::newRow("PATH of the machine") << "tool"
                                         << "tool"
                                         << "drive_c/Tools/tool.exe" << QStringList{} << "";
    QTest::newRow("quoted path with blanks")
        << "\"C:\\Program Files\\App\\unins000.exe\" /SILENT"
        << "C:\\Program Files\\App\\unins000.exe"
        << "drive_c/Program Files/App/unins000.exe" << QStringList{"/SILENT"} << "";
    // Leading blanks are skipped, and the name grows one blank-separated piece at a time:
    // C:\PROGRAM names nothing, C:\PROGRAM FILES\APP\UNINS000 plus .exe names unins000.exe, and
    // /SILENT and the quoted a b become the arguments.
    QTest::newRow("unquoted path with blanks, tried piece by piece")
        << "  C:\\PROGRAM FILES\\APP\\UNINS000 /SILENT \"a b\""
        << "C:\\PROGRAM FILES\\APP\\UNINS000"
        << "drive_c/Program Files/App/unins000.exe" << QStringList{"/SILENT", "a b"} << "";
    QTest::newRow("a name with an extension gets no .exe")
        << "C:\\Program Files\\App\\readme.txt"
        << "C:\\Program Files\\App\\readme.txt"
        << "drive_c/Program Files/App/readme.txt" << QStringList{} << "";
    QTest::newRow("missing program")
        << "C:\\Gone\\uninst.exe /u"
        << ""
        << "" << QStringList{} << "C:\\Gone\\uninst.exe was not found on the Windows machine";
    QTest::newRow("missing quoted program")
        << "\"C:\\Program Files\\Gone\\x.exe\" /u"
        << ""
        << "" << QStringList{}
        << "C:\\Program Files\\Gone\\x.exe was not found on the Windows machine";
    // C:\Tools exists, but as a folder, so it is reported exactly like a missing program.
    QTest::newRow("a folder is no program")
        << "C:\\Tools /u"
        << ""
        << "" << QStringList{} << "C:\\Tools was not found on the Windows machine";
    QTest::newRow("empty") << " \t"
                           << ""
                           << "" << QStringList{} << "the command line is empty";
    QTest::newRow("a drive that maps into the machine")
        << "D:\\SETUP\\UNINST /x"
        << "D:\\SETUP\\UNINST"
        << "drive_d/Setup/uninst.exe" << QStringList{"/x"} << "";
    // %1: the machine's folder
    QTest::newRow("a host program on Z:")
        << "Z:\\usr\\bin\\python3.11 -c \"import os; os.system('id')\""
        << ""
        << "" << QStringList{}
        << "Z:\\usr\\bin\\python3.11 lies outside the Windows machine's folder %1";
    // Going through PATH ends in the same refusal as the explicit Z: path, and the error names the
    // program as it was written.
    QTest::newRow("a host program found through PATH")
        << "python3.11 -c x"
        << ""
        << "" << QStringList{} << "python3.11 lies outside the Windows machine's folder %1";
    // The link's target is what counts: the name lies on C:, but it points into the host
    // directory.
    QTest::newRow("a link on C: to a host program")
        << "\"C:\\Tools\\linked.exe\" -c x"
        << ""
        << "" << QStringList{}
        << "C:\\Tools\\linked.exe lies outside the Windows machine's folder %1";
    QTest::newRow("a Linux program inside the machine")
        << "C:\\Tools\\elf"
        << ""
        << "" << QStringList{}
        << "C:\\Tools\\elf is a program of this computer, not a Windows program";
    // The .exe name does not make it a Windows program; its content begins a shell script, and
    // that is what gets it refused.
    QTest::newRow("a script inside the machine")
        << "C:\\Tools\\script.exe /u"
        << ""
        << "" << QStringList{}
        << "C:\\Tools\\script.exe is a program of this computer, not a Windows program";
}

// The %1 in an expected error is filled with the prefix's canonical path, because the error
// reports the folder with its links resolved. Resolve must leave started false on every row.
void tst_WineCommand::resolve() {
    QFETCH(QString, line);
    QFETCH(QString, program);
    QFETCH(QString, file);
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    Machine m;
    const WineCommand::Result r = m.command().Resolve(line);
    QCOMPARE(r.error, QString(error).replace(QStringLiteral("%1"),
                                             QFileInfo(m.temp.dir()).canonicalFilePath()));
    QCOMPARE(r.program, program);
    QCOMPARE(r.arguments, arguments);
    QCOMPARE(QFileInfo(r.programFile).canonicalFilePath(),
             file.isEmpty() ? QString() : QFileInfo(m.temp.path(file)).canonicalFilePath());
    QVERIFY(!r.started);
}

// Ran must hold the prefix folder, the folder of the program file, then the program as written and
// each argument on its own. The quoted a;b and the $(touch x) pieces reach Wine as plain text,
// with no shell in between. QTRY_VERIFY polls with a timeout, so a launch that finishes after
// Start returns still passes.
void tst_WineCommand::startsWineWithArgumentListForThePrefix() {
    Machine m;
    FakeWine wine;
    const WineCommand::Result r =
        m.command().Start(QStringLiteral("\"C:\\Program Files\\App\\unins000.exe\" /SILENT "
                                         "\"C:\\My Documents\\a;b\" $(touch x)"));
    QVERIFY2(r.started, qPrintable(r.error));
    QVERIFY(r.error.isEmpty());
    QTRY_VERIFY(wine.HasRun());
    QCOMPARE(
        wine.Ran(),
        (QStringList{
            m.temp.dir(),
            QFileInfo(m.temp.path(QStringLiteral("drive_c/Program Files/App/unins000.exe"))).path(),
            "C:\\Program Files\\App\\unins000.exe", "/SILENT", "C:\\My Documents\\a;b", "$(touch",
            "x)"}));
}

// Without a Wine to run, Start reports it and leaves started false.
void tst_WineCommand::withoutWineNothingStarts() {
    Machine m;
    NoWine none;
    const WineCommand::Result r = m.command().Start(QStringLiteral("RunDll32 x"));
    QVERIFY(!r.started);
    QCOMPARE(r.error, QStringLiteral("Wine is not installed"));
}

// The 100 ms wait gives a Wine that was started by mistake time to show up in HasRun before the
// check that it never ran.
void tst_WineCommand::missingProgramIsNotStarted() {
    Machine m;
    FakeWine wine;
    const WineCommand::Result r = m.command().Start(QStringLiteral("C:\\Gone\\uninst.exe /u"));
    QVERIFY(!r.started);
    QCOMPARE(r.error, QStringLiteral("C:\\Gone\\uninst.exe was not found on the Windows machine"));
    QTest::qWait(100);
    QVERIFY(!wine.HasRun());
}

// A registry value must not run whatever program of this computer it names.
void tst_WineCommand::programOfThisComputerIsNotStarted() {
    Machine m;
    FakeWine wine;
    const WineCommand::Result r =
        m.command().Start(QStringLiteral("Z:\\usr\\bin\\python3.11 -c \"print(1)\""));
    QVERIFY(!r.started);
    QCOMPARE(r.error, QStringLiteral("Z:\\usr\\bin\\python3.11 lies outside the Windows machine's "
                                     "folder %1")
                          .arg(QFileInfo(m.temp.dir()).canonicalFilePath()));
    QTest::qWait(100);
    QVERIFY(!wine.HasRun());
}

void tst_WineCommand::wineThatCannotRunIsReported() {
    Machine m;
    // The FakeWine is given an interpreter that does not exist, so the launch itself fails; only
    // the fixed part of the message is checked.
    FakeWine wine("/nonexistent/interpreter");
    const WineCommand::Result r = m.command().Start(QStringLiteral("RunDll32 x"));
    QVERIFY(!r.started);
    QVERIFY2(r.error.contains(QStringLiteral("could not be started")), qPrintable(r.error));
}

QTEST_GUILESS_MAIN(tst_WineCommand)
#include "tst_winecommand.moc"
