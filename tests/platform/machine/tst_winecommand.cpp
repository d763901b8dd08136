#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/machine/WineCommand.h"
#include "support/core/FakeWine.h"
#include "support/core/TempPrefix.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray kEnvironment =
    "\n[System\\\\CurrentControlSet\\\\Control\\\\Session Manager\\\\Environment] 1700000000\n"
    "\"PATH\"=str(2):\"%windir%;C:\\\\Tools\"\n"
    "\"windir\"=\"C:\\\\WINDOWS\"\n";

// A machine with programs in the places Windows looks for them.
class Machine {
public:
    Machine() : temp(kEnvironment), prefix(temp.dir()), environment(temp.dir()) {
        for (const char* file :
             {"drive_c/windows/rundll32.exe", "drive_c/windows/system/cununins.exe",
              "drive_c/Tools/tool.exe", "drive_c/Program Files/App/unins000.exe",
              "drive_c/Program Files/App/readme.txt"})
            temp.write(QLatin1String(file), "MZ");
    }
    WineCommand command() const { return WineCommand(prefix, environment); }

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
    QTest::newRow("shell characters are text")
        << "$(rm -rf /);|&`x`" << QStringList{"$(rm", "-rf", "/);|&`x`"};
    QTest::newRow("nothing") << "   " << QStringList{};
}

void tst_WineCommand::splitArguments() {
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);
    QCOMPARE(WineCommand::SplitArguments(text), arguments);
}

void tst_WineCommand::resolve_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("file");  // relative to the prefix; empty when not found
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("Windows folder, .exe added")
        << "RunDll32 advpack.dll,LaunchINFSection C:\\WINDOWS\\INF\\CUN.INF,DefaultUninstall"
        << "RunDll32"
        << "drive_c/windows/rundll32.exe"
        << QStringList{"advpack.dll,LaunchINFSection", "C:\\WINDOWS\\INF\\CUN.INF,DefaultUninstall"}
        << "";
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
    QTest::newRow("a folder is no program")
        << "C:\\Tools /u"
        << ""
        << "" << QStringList{} << "C:\\Tools was not found on the Windows machine";
    QTest::newRow("empty") << " \t"
                           << ""
                           << "" << QStringList{} << "the command line is empty";
}

void tst_WineCommand::resolve() {
    QFETCH(QString, line);
    QFETCH(QString, program);
    QFETCH(QString, file);
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    Machine m;
    const WineCommand::Result r = m.command().Resolve(line);
    QCOMPARE(r.error, error);
    QCOMPARE(r.program, program);
    QCOMPARE(r.arguments, arguments);
    QCOMPARE(QFileInfo(r.programFile).canonicalFilePath(),
             file.isEmpty() ? QString() : QFileInfo(m.temp.path(file)).canonicalFilePath());
    QVERIFY(!r.started);
}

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

void tst_WineCommand::withoutWineNothingStarts() {
    Machine m;
    NoWine none;
    const WineCommand::Result r = m.command().Start(QStringLiteral("RunDll32 x"));
    QVERIFY(!r.started);
    QCOMPARE(r.error, QStringLiteral("Wine is not installed"));
}

void tst_WineCommand::missingProgramIsNotStarted() {
    Machine m;
    FakeWine wine;
    const WineCommand::Result r = m.command().Start(QStringLiteral("C:\\Gone\\uninst.exe /u"));
    QVERIFY(!r.started);
    QCOMPARE(r.error, QStringLiteral("C:\\Gone\\uninst.exe was not found on the Windows machine"));
    QTest::qWait(100);
    QVERIFY(!wine.HasRun());
}

void tst_WineCommand::wineThatCannotRunIsReported() {
    Machine m;
    FakeWine wine("/nonexistent/interpreter");
    const WineCommand::Result r = m.command().Start(QStringLiteral("RunDll32 x"));
    QVERIFY(!r.started);
    QVERIFY2(r.error.contains(QStringLiteral("could not be started")), qPrintable(r.error));
}

QTEST_GUILESS_MAIN(tst_WineCommand)
#include "tst_winecommand.moc"
