/*
 * Starts the built veltrane against a home holding two Windows 10 prefixes, ~/.wine and ~/other,
 * and follows its standard error to see which machine it opens and whether it refuses it. Start
 * keeps the process alive while the test polls its lines and kills it when it goes out of scope.
 * init rebuilds both prefixes before each test and cleanup wipes the root after it. The tests
 * cover the choice between the tool's own machine, WINEPREFIX and --prefix, check that a refused
 * prefix's hive is left untouched, and check that the command printed with the refusal makes the
 * prefix open.
 */
#include "support/core/TempPrefix.h"
#include "support/core/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One start of the built veltrane in a home folder of the test's own, watched through its
// standard error. It keeps running (a window or the refusal waits for the user) until the test
// has seen enough; then it is stopped.
class Start {
public:
    // Always offscreen, so the window and the refusal's box can open without a screen; WINEPREFIX
    // is set only when the test names one.
    Start(const QString& home, const QStringList& arguments, const QString& winePrefix = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"WINEPREFIX", "XDG_DATA_HOME", "VELTRANE_APP_DIR"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!winePrefix.isEmpty()) environment.insert(QStringLiteral("WINEPREFIX"), winePrefix);
        m_process.setProcessEnvironment(environment);
        // The working directory is HOME, so a relative path would resolve inside the test's home.
        m_process.setWorkingDirectory(home);
        // Standard error is gathered as it arrives, because the process does not end by itself;
        // the QTRY macros spin the event loop that delivers these signals.
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_err += m_process.readAllStandardError(); });
        m_process.start(veltraneBinary(), arguments);
    }
    // The process is killed and then reaped, so no instance outlives its test.
    ~Start() {
        m_process.kill();
        m_process.waitForFinished();
    }

    // The tool's own lines; Qt may add warnings of its own.
    QStringList lines() const {
        // Only lines starting with "veltrane: " are kept, in the order written.
        return QString::fromLocal8Bit(m_err)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .filter(QRegularExpression(QStringLiteral("^veltrane: ")));
    }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
    QByteArray m_err;
};

// The last line of the refusal, which shows that the tool has finished printing it.
const QString kWayOut = QStringLiteral(
    "veltrane: The better way is a Windows 98 machine of its own. Started without --prefix and "
    "WINEPREFIX, veltrane opens its own Windows 98 machine.");

}  // namespace

// A Wine user's first minute: ~/.wine exists and is Windows 10, as winecfg leaves it.
class tst_FirstRun : public QObject {
    Q_OBJECT

private slots:
    // Before each test, ~/.wine and ~/other get identical Windows 10 registry files and a system32
    // folder.
    void init() {
        QVERIFY(m_root.isValid());
        m_home = m_root.filePath(QStringLiteral("home"));
        m_wine = m_home + QStringLiteral("/.wine");
        m_other = m_home + QStringLiteral("/other");
        for (const QString& dir : {m_wine, m_other}) {
            QDir().mkpath(dir + QStringLiteral("/drive_c/windows/system32"));
            Write(dir + QStringLiteral("/system.reg"),
                  TempPrefix::systemHeader() +
                      "\n[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 1797204046\n"
                      "\"CurrentBuildNumber\"=\"18362\"\n"
                      "\"CurrentMajorVersionNumber\"=dword:0000000a\n"
                      "\"CurrentMinorVersionNumber\"=dword:00000000\n"
                      "\"CurrentVersion\"=\"10.0\"\n");
            Write(dir + QStringLiteral("/user.reg"), TempPrefix::userHeader());
            Write(dir + QStringLiteral("/.update-timestamp"), "1676758571\n");
        }
    }
    // The root folder is emptied and made again, so the next init starts from nothing while the
    // temporary directory stays valid.
    void cleanup() {
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(m_root.path());
    }

    // Rows: no prefix named, WINEPREFIX alone, and --prefix with WINEPREFIX; the two Windows 10
    // machines are refused.
    void whichMachine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("winePrefix");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<bool>("refused");
        QTest::newRow("no arguments: the tool's own machine")
            << QStringList() << ""
            << "~/.local/share/veltrane/machine (Windows 98, win98)" << false;
        QTest::newRow("WINEPREFIX") << QStringList() << "~/.wine"
                                    << "~/.wine (Windows 10, 10.0)" << true;
        QTest::newRow("--prefix wins over WINEPREFIX")
            << QStringList{"--prefix", "~/other"} << "~/.wine"
            << "~/other (Windows 10, 10.0)" << true;
    }

    void whichMachine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, winePrefix);
        QFETCH(QString, machine);
        QFETCH(bool, refused);
        // No shell runs here, so the test replaces ~ with the home path itself.
        for (QString& argument : arguments) argument.replace(QLatin1Char('~'), m_home);
        // Keeps ~/.wine's user hive to prove that no row writes to it.
        const QByteArray wineHive = Read(m_wine + QStringLiteral("/user.reg"));
        Start veltrane(m_home, arguments, QString(winePrefix).replace(QLatin1Char('~'), m_home));
        // A refusal is waited for up to 30 seconds until its last line appears.
        if (refused) {
            QTRY_VERIFY_WITH_TIMEOUT(veltrane.lines().contains(kWayOut), 30000);
        } else {
            // The tool's key in the new machine's hive: loading went past the version check.
            QTRY_VERIFY_WITH_TIMEOUT(Read(m_home + QStringLiteral("/.local/share/veltrane/"
                                                                  "machine/user.reg"))
                                         .contains("Harnbeck Software\\\\Veltrane"),
                                     30000);
            QVERIFY(!veltrane.lines().contains(kWayOut));
        }
        // The first line of the tool names the machine chosen, with its Windows version.
        QTRY_COMPARE(veltrane.lines().value(0),
                     QStringLiteral("veltrane: Windows machine ") + machine);
        // Still running: a window or the refusal is waiting for the user.
        QVERIFY(veltrane.running());
        QCOMPARE(Read(m_wine + QStringLiteral("/user.reg")), wineHive);
    }

    // The refusal's command, as a user pastes it into a shell, makes the same prefix open.
    void theHintsCommandOpensThePrefix() {
        QString command;
        {
            Start refused(m_home, {QStringLiteral("--prefix"), m_wine});
            QTRY_VERIFY_WITH_TIMEOUT(refused.lines().contains(kWayOut), 30000);
            // section(':', 1) keeps the text between the first and second colon, so "veltrane:
            // veltrane-reg ..." yields the command with its leading spaces, which trimmed removes.
            for (const QString& line : refused.lines())
                if (line.startsWith(QStringLiteral("veltrane:   veltrane-reg ")) &&
                    line.contains(QStringLiteral(" add ")))
                    command = line.section(QLatin1Char(':'), 1);
        }
        QCOMPARE(command.trimmed(),
                 QStringLiteral("veltrane-reg --prefix ~/.wine add \"HKCU\\Software\\Wine\" /v "
                                "Version /d win98 /f"));
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home);
        // The built veltrane-reg comes first on PATH, so the pasted command finds it; the shell
        // expands ~ through HOME.
        environment.insert(QStringLiteral("PATH"), QFileInfo(veltraneRegBinary()).path() +
                                                       QStringLiteral(":/usr/bin:/bin"));
        shell.setProcessEnvironment(environment);
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        QVERIFY(shell.waitForFinished());
        QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());

        // The same prefix, now marked win98, must load, which writes the tool's key into ~/.wine's
        // user hive.
        Start opened(m_home, {QStringLiteral("--prefix"), m_wine});
        QTRY_VERIFY_WITH_TIMEOUT(
            Read(m_wine + QStringLiteral("/user.reg")).contains("Harnbeck Software\\\\Veltrane"),
            30000);
        // Exactly one tool line, naming the prefix as Windows 98, with no refusal.
        QTRY_COMPARE(
            opened.lines(),
            QStringList{QStringLiteral("veltrane: Windows machine ~/.wine (Windows 98, win98)")});
        QVERIFY(opened.running());
    }

private:
    static void Write(const QString& path, const QByteArray& content) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A missing or unreadable file reads as empty.
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_root;
    QString m_home;
    QString m_wine;
    QString m_other;
};

QTEST_GUILESS_MAIN(tst_FirstRun)
#include "tst_FirstRun.moc"
