/*
 * Writes registry hives as text into a TempPrefix and checks what MachineEnvironment derives from
 * them: the Windows version number, its name and the text it was read from, environment variables
 * with %name% references expanded, and profile folders. The key helper produces one hive section,
 * so each row is a concatenation of sections for the system and user hives. Version numbers follow
 * major*100+minor, so "4.10.2222" gives 410 and "6.1" gives 601. The last check expands arbitrary
 * text against a fixed machine environment.
 */
#include "platform/machine/MachineEnvironment.h"
#include "support/core/TempPrefix.h"
#include "support/core/TestPaths.h"

#include <QtTest>

namespace {

// Builds one hive section: the key path in brackets on its own line, then the given value lines.
// Paths are passed with doubled backslashes, as the hive text escapes them.
QByteArray key(const QByteArray& path, const QByteArray& values) {
    return "\n[" + path + "] 1797180000\n" + values;
}

// User-hive path of the per-user environment.
const QByteArray kUserEnvironment = "Environment";
// System-hive path of the machine-wide environment.
const QByteArray kMachineEnvironment =
    "System\\\\CurrentControlSet\\\\Control\\\\Session Manager\\\\Environment";

}  // namespace

class tst_MachineEnvironment : public QObject {
    Q_OBJECT

private slots:
    void windowsVersion_data();
    void windowsVersion();
    void versionNameAndWords_data();
    void versionNameAndWords();
    void value_data();
    void value();
    void selfReferenceEnds();
    void profileVariables_data();
    void profileVariables();
    void wineMadeMachine_data();
    void wineMadeMachine();
    void expand_data();
    void expand();
};

void tst_MachineEnvironment::windowsVersion_data() {
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<int>("expected");

    // Each Wine version name with the number it must give, such as winxp as 501 for 5.1 and win10
    // as 1000 for 10.0. The last pair checks that the name matches in any case.
    const struct {
        const char* wine;
        int number;
    } wineNames[] = {{"win95", 400}, {"win98", 410}, {"winme", 490},  {"nt40", 400},
                     {"win2k", 500}, {"winxp", 501}, {"vista", 600},  {"win7", 601},
                     {"win8", 602},  {"win81", 603}, {"win10", 1000}, {"WinME", 490}};
    // Wine's own setting is asked first, whatever the registry's version keys say.
    const QByteArray ntKey = key("Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion",
                                 "\"CurrentVersion\"=\"6.1\"\n");
    // Each row puts a 6.1 NT version in the system hive, so the expected number proves that Wine's
    // name is used instead.
    for (const auto& [wine, number] : wineNames)
        QTest::newRow(wine) << ntKey
                            << key("Software\\\\Wine", "\"Version\"=\"" + QByteArray(wine) + "\"\n")
                            << number;

    const QByteArray ninetyEight = key("Software\\\\Microsoft\\\\Windows\\\\CurrentVersion",
                                       "\"VersionNumber\"=\"4.10.2222\"\n");
    // With no Wine name, the NT CurrentVersion 6.1 wins over the 98 VersionNumber beside it and
    // gives 601.
    QTest::newRow("NT CurrentVersion when Wine names none")
        << ntKey + ninetyEight << QByteArray() << 601;
    // A Wine name outside the table is ignored, so NT 5.1 decides and gives 501.
    QTest::newRow("unknown Wine name falls back")
        << key("Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion",
               "\"CurrentVersion\"=\"5.1\"\n")
        << key("Software\\\\Wine", "\"Version\"=\"win31\"\n") << 501;
    // "4.10.2222" reads as major 4 and minor 10, so 4*100+10 gives 410.
    QTest::newRow("VersionNumber of Windows 98 SE") << ninetyEight << QByteArray() << 410;
    QTest::newRow("VersionNumber of Windows ME")
        << key("Software\\\\Microsoft\\\\Windows\\\\CurrentVersion",
               "\"VersionNumber\"=\"4.90.3000\"\n")
        << QByteArray() << 490;
    QTest::newRow("nothing readable") << QByteArray() << QByteArray() << 0;
    // A version that does not parse gives 0, as having no version at all does.
    QTest::newRow("garbage version")
        << key("Software\\\\Microsoft\\\\Windows\\\\CurrentVersion", "\"VersionNumber\"=\"four\"\n")
        << QByteArray() << 0;
}

void tst_MachineEnvironment::windowsVersion() {
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, user);
    QFETCH(int, expected);

    // The two byte arrays become the system and user hive files.
    TempPrefix machine(system, user);
    QCOMPARE(MachineEnvironment(machine.dir()).windowsVersion(), expected);
}

void tst_MachineEnvironment::versionNameAndWords_data() {
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");

    const QByteArray ntPath = "Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion";
    const QByteArray ninetyFivePath = "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion";
    const auto wine = [](const QByteArray& label) {
        return key("Software\\\\Wine", "\"Version\"=\"" + label + "\"\n");
    };
    // As Windows 10 keeps it: "6.3" for old programs, the real numbers beside it.
    const QByteArray windows10 = key(ntPath,
                                     "\"CurrentBuildNumber\"=\"19043\"\n"
                                     "\"CurrentMajorVersionNumber\"=dword:0000000a\n"
                                     "\"CurrentMinorVersionNumber\"=dword:00000000\n"
                                     "\"CurrentVersion\"=\"6.3\"\n");

    QTest::newRow("Wine's setting") << QByteArray() << wine("win10") << 1000 << "Windows 10"
                                    << "win10";
    QTest::newRow("Wine's setting, any case")
        << QByteArray() << wine("WinME") << 490 << "Windows ME"
        << "winme";
    QTest::newRow("Windows 7 by its number")
        << key(ntPath, "\"CurrentVersion\"=\"6.1\"\n") << QByteArray() << 601 << "Windows 7"
        << "6.1";
    // The number still comes from CurrentVersion, 603, but the name and found text come from the
    // major and minor DWORDs, 0xa and 0.
    QTest::newRow("Windows 10 behind 6.3") << windows10 << QByteArray() << 603 << "Windows 10"
                                           << "10.0";
    QByteArray wineWindows10 = windows10;
    wineWindows10.replace("\"CurrentVersion\"=\"6.3\"", "\"CurrentVersion\"=\"10.0\"");
    QTest::newRow("Windows 10 as winecfg writes it")
        << wineWindows10 << QByteArray() << 1000 << "Windows 10"
        << "10.0";
    QByteArray windows11 = windows10;
    windows11.replace("19043", "22000");
    // Only the build number changes, to 22000. That alone turns the name into Windows 11 while the
    // number stays 603.
    QTest::newRow("Windows 11 by its build") << windows11 << QByteArray() << 603 << "Windows 11"
                                             << "10.0";
    QTest::newRow("Windows 8.1") << key(ntPath, "\"CurrentVersion\"=\"6.3\"\n") << QByteArray()
                                 << 603 << "Windows 8.1"
                                 << "6.3";
    // 7.4 gives 704 with no name, and the text it was read from is still reported.
    QTest::newRow("an NT number without a name")
        << key(ntPath, "\"CurrentVersion\"=\"7.4\"\n") << QByteArray() << 704 << ""
        << "7.4";
    // The build part, 2222 here against 1998 below, tells the two Windows 98 names apart at the
    // same number 410.
    QTest::newRow("Windows 98 SE by its build")
        << key(ninetyFivePath, "\"VersionNumber\"=\"4.10.2222\"\n") << QByteArray() << 410
        << "Windows 98 SE"
        << "4.10.2222";
    QTest::newRow("first Windows 98") << key(ninetyFivePath, "\"VersionNumber\"=\"4.10.1998\"\n")
                                      << QByteArray() << 410 << "Windows 98"
                                      << "4.10.1998";
    QTest::newRow("Windows ME by its number")
        << key(ninetyFivePath, "\"VersionNumber\"=\"4.90.3000\"\n") << QByteArray() << 490
        << "Windows ME"
        << "4.90.3000";
    QTest::newRow("Windows 95 by its number")
        << key(ninetyFivePath, "\"VersionNumber\"=\"4.00.950\"\n") << QByteArray() << 400
        << "Windows 95"
        << "4.00.950";
    QTest::newRow("nothing readable") << QByteArray() << QByteArray() << 0 << ""
                                      << "";
}

void tst_MachineEnvironment::versionNameAndWords() {
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, user);
    QFETCH(int, number);
    QFETCH(QString, name);
    QFETCH(QString, found);

    TempPrefix machine(system, user);
    // found is the text the number was taken from, such as "winme" or "4.10.2222", and is empty
    // when nothing was found.
    const WindowsVersion version = MachineEnvironment(machine.dir()).windowsVersionFound();
    QCOMPARE(version.number, number);
    QCOMPARE(version.name, name);
    QCOMPARE(version.found, found);
}

void tst_MachineEnvironment::value_data() {
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // str(2) marks an expandable string in the hive text, so TEMP and windir hold %SystemRoot%
    // references to expand.
    const QByteArray machineEnv = key(kMachineEnvironment,
                                      "\"SystemRoot\"=\"D:\\\\WIN98\"\n"
                                      "\"TEMP\"=str(2):\"%SystemRoot%\\\\TEMP\"\n"
                                      "\"windir\"=str(2):\"%SystemRoot%\"\n"
                                      "\"USERPROFILE\"=\"D:\\\\WIN98\\\\Profiles\\\\Ann\"\n");
    const QByteArray userEnv = key(kUserEnvironment,
                                   "\"TMP\"=str(2):\"%USERPROFILE%\\\\Tmp\"\n"
                                   "\"TEMP\"=\"E:\\\\Scratch\"\n"
                                   "\"Odd\"=str(2):\"%NoSuchVar%\\\\%windir%\"\n");

    // The user environment's TEMP overrides the machine's.
    QTest::newRow("user environment first") << machineEnv << userEnv << "TEMP"
                                            << "E:\\Scratch";
    QTest::newRow("machine environment next, references expanded")
        << machineEnv << QByteArray() << "TEMP"
        << "D:\\WIN98\\TEMP";
    // A user value may refer to a machine value, so expansion looks in both hives.
    QTest::newRow("user value refers to machine value") << machineEnv << userEnv << "TMP"
                                                        << "D:\\WIN98\\Profiles\\Ann\\Tmp";
    QTest::newRow("names in any case") << machineEnv << userEnv << "WINDIR"
                                       << "D:\\WIN98";
    // %NoSuchVar% stays as written, while %windir% goes through %SystemRoot% to D:\WIN98.
    QTest::newRow("unknown reference kept") << machineEnv << userEnv << "odd"
                                            << "%NoSuchVar%\\D:\\WIN98";
    QTest::newRow("missing variable") << machineEnv << userEnv << "COMSPEC"
                                      << "";
    // With empty hives windir falls back to C:\WINDOWS, and TEMP and TMP to its TEMP folder.
    QTest::newRow("windir default") << QByteArray() << QByteArray() << "windir"
                                    << "C:\\WINDOWS";
    QTest::newRow("TEMP default") << QByteArray() << QByteArray() << "TEMP"
                                  << "C:\\WINDOWS\\TEMP";
    QTest::newRow("TMP default") << QByteArray() << QByteArray() << "tmp"
                                 << "C:\\WINDOWS\\TEMP";
    // windir refers to a SystemRoot the hives lack, so the default is used rather than the
    // unexpanded text.
    QTest::newRow("windir naming a SystemRoot the machine lacks")
        << key(kMachineEnvironment, "\"windir\"=str(2):\"%SystemRoot%\"\n") << QByteArray()
        << "windir"
        << "C:\\WINDOWS";
    // With no SystemRoot of its own, SystemRoot is taken from windir.
    QTest::newRow("SystemRoot names the Windows folder")
        << QByteArray() << key(kUserEnvironment, "\"windir\"=\"F:\\\\W\"\n") << "SystemRoot"
        << "F:\\W";
}

void tst_MachineEnvironment::value() {
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, user);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    TempPrefix machine(system, user);
    QCOMPARE(MachineEnvironment(machine.dir()).value(name), expected);
}

void tst_MachineEnvironment::selfReferenceEnds() {
    // Loop refers to itself. Expansion must stop, and only the prefix is checked, so any number of
    // further expansions is accepted.
    TempPrefix machine(key(kMachineEnvironment, "\"Loop\"=str(2):\"%Loop%x\"\n"));
    const QString value = MachineEnvironment(machine.dir()).value(QStringLiteral("loop"));
    QVERIFY2(value.startsWith(QLatin1String("%Loop%x")), qPrintable(value));
}

void tst_MachineEnvironment::profileVariables_data() {
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QByteArray>("userHeader");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // TempPrefix's user hive belongs to S-1-5-21-0-0-0-1000.
    const QByteArray header = TempPrefix::userHeader();
    const QByteArray list = "Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\ProfileList";
    // A ProfileList with ProgramData, a Public path that refers to %SystemDrive%, two user
    // profiles and SystemDrive set in the machine environment.
    const QByteArray profiles =
        key(list,
            "\"ProgramData\"=str(2):\"C:\\\\ProgramData\"\n"
            "\"Public\"=str(2):\"%SystemDrive%\\\\users\\\\Public\"\n") +
        key(list + "\\\\S-1-5-21-0-0-0-1000", "\"ProfileImagePath\"=\"C:\\\\users\\\\ann\"\n") +
        key(list + "\\\\S-1-5-21-0-0-0-1001", "\"ProfileImagePath\"=\"C:\\\\users\\\\bob\"\n") +
        key(kMachineEnvironment, "\"SystemDrive\"=\"C:\"\n");
    const QByteArray bob =
        key(list + "\\\\S-1-5-21-0-0-0-1001", "\"ProfileImagePath\"=\"C:\\\\users\\\\bob\"\n");
    // A user hive header that names no user.
    const QByteArray noSid = "WINE REGISTRY Version 2\n\n#arch=win32\n";

    QTest::newRow("the hive's own user") << profiles << header << QByteArray() << "USERPROFILE"
                                         << "C:\\users\\ann";
    // ALLUSERSPROFILE is taken from ProfileList's ProgramData value.
    QTest::newRow("all users") << profiles << header << QByteArray() << "ALLUSERSPROFILE"
                               << "C:\\ProgramData";
    QTest::newRow("program data") << profiles << header << QByteArray() << "programdata"
                                  << "C:\\ProgramData";
    QTest::newRow("public, expanded") << profiles << header << QByteArray() << "PUBLIC"
                                      << "C:\\users\\Public";
    // An environment value beats the profile list.
    QTest::newRow("environment wins")
        << profiles << header << key(kUserEnvironment, "\"USERPROFILE\"=\"D:\\\\Me\"\n")
        << "USERPROFILE"
        << "D:\\Me";
    // With no user named and one profile listed, that profile is used.
    QTest::newRow("hive names no user: the only profile")
        << bob << noSid << QByteArray() << "USERPROFILE"
        << "C:\\users\\bob";
    // With no user named and two profiles listed, no choice is made and the result is empty.
    QTest::newRow("hive names no user: several profiles")
        << profiles << noSid << QByteArray() << "USERPROFILE"
        << "";
    // Without a ProfileList, profile variables are empty.
    QTest::newRow("Windows 98 has none") << QByteArray() << header << QByteArray() << "USERPROFILE"
                                         << "";
}

void tst_MachineEnvironment::profileVariables() {
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, userHeader);
    QFETCH(QByteArray, user);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    // user.reg is then replaced with the row's header followed by its body.
    TempPrefix machine(system);
    machine.write(QStringLiteral("user.reg"), userHeader + user);
    QCOMPARE(MachineEnvironment(machine.dir()).value(name), expected);
}

void tst_MachineEnvironment::wineMadeMachine_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // windir is "%SystemRoot%", which Wine takes from the Windows NT version key.
    QTest::newRow("windir") << "windir"
                            << "C:\\windows";
    QTest::newRow("SystemRoot") << "SystemRoot"
                                << "C:\\windows";
    QTest::newRow("USERPROFILE") << "USERPROFILE"
                                 << "C:\\users\\root";
    QTest::newRow("PUBLIC") << "PUBLIC"
                            << "C:\\users\\Public";
    QTest::newRow("TEMP") << "TEMP"
                          << "C:\\users\\root\\Temp";
    QTest::newRow("ComSpec") << "ComSpec"
                             << "C:\\windows\\system32\\cmd.exe";
}

void tst_MachineEnvironment::wineMadeMachine() {
    QFETCH(QString, name);
    QFETCH(QString, expected);

    TempPrefix machine;
    for (const char* hive : {"system.reg", "user.reg"}) {
        // Hive files that a Wine 8 prefix wrote, read from the test data folder and copied into an
        // empty machine.
        QFile f(testDataDir() + QStringLiteral("/platform/fixtures/wine8/") + QLatin1String(hive));
        QVERIFY(f.open(QIODevice::ReadOnly));
        machine.write(QLatin1String(hive), f.readAll());
    }
    QCOMPARE(MachineEnvironment(machine.dir()).value(name), expected);
}

void tst_MachineEnvironment::expand_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no reference") << "C:\\WINDOWS\\Cookies"
                                  << "C:\\WINDOWS\\Cookies";
    QTest::newRow("one reference") << "%windir%\\Cookies"
                                   << "D:\\W98\\Cookies";
    // Cache refers to windir, so a second round of expansion is needed to reach D:\W98.
    QTest::newRow("nested reference") << "%Cache%"
                                      << "D:\\W98\\Temporary Internet Files";
    QTest::newRow("unknown stays") << "%Nope%\\x"
                                   << "%Nope%\\x";
    // A percent sign with no closing percent is left as it is.
    QTest::newRow("lone percent") << "100% sure"
                                  << "100% sure";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_MachineEnvironment::expand() {
    QFETCH(QString, text);
    QFETCH(QString, expected);

    TempPrefix machine(key(kMachineEnvironment,
                           "\"windir\"=\"D:\\\\W98\"\n"
                           "\"Cache\"=str(2):\"%windir%\\\\Temporary Internet Files\"\n"));
    QCOMPARE(MachineEnvironment(machine.dir()).expand(text), expected);
}

QTEST_GUILESS_MAIN(tst_MachineEnvironment)
#include "tst_machineenvironment.moc"
