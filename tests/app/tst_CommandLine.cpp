/*
 * Runs the built veltrane as a child process with a private HOME and a trimmed environment, and
 * checks its command line. It checks help and version output, status 2 with a message for bad
 * arguments, and --check loading a machine and ending. Snapshot records every entry under a prefix
 * so that the check tests can prove a run changed nothing there. Start returns the exit code and
 * both output streams, and all test functions share one temporary home.
 */
#include "support/core/TempPrefix.h"
#include "support/core/TestPaths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every entry below dir with its kind, size, time and content: equal snapshots mean nothing was
// written, made or removed.
QStringList Snapshot(const QString& dir) {
    // Hidden and system entries are listed too, so a dot-file written by the run also changes the
    // snapshot.
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Each line holds the path, size and modification time in milliseconds; a touched file
        // differs even when its content is the same.
        QString entry = info.filePath() + QLatin1Char(' ') + QString::number(info.size()) +
                        QLatin1Char(' ') + QString::number(info.lastModified().toMSecsSinceEpoch());
        // A link records its target and is not followed, so its target's content is never hashed.
        if (info.isSymLink()) {
            entry += QStringLiteral(" -> ") + info.symLinkTarget();
        } else if (info.isFile()) {
            QFile file(info.filePath());
            // A file that cannot be opened keeps its line without a hash.
            if (file.open(QIODevice::ReadOnly))
                entry += QLatin1Char(' ') +
                         QString::fromLatin1(
                             QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                 .toHex());
        }
        out.append(entry);
    }
    // The iterator's order is not fixed, so sorting lets two snapshots compare as equal lists.
    out.sort();
    return out;
}

// code stays -1 when the process crashed; out and err are decoded from the local 8-bit encoding.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// The built veltrane in a home folder of its own, without a display unless given one.
Run Start(const QString& home, const QStringList& arguments, bool display = false,
          const QMap<QString, QString>& more = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removes the tester's own prefix, data folder, application folder and display settings, so
    // the child sees only HOME and what the test adds.
    for (const char* name : {"WINEPREFIX", "XDG_DATA_HOME", "VELTRANE_APP_DIR", "DISPLAY",
                             "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("HOME"), home);
    // With display set, the offscreen platform lets windows open without a real screen.
    if (display) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto it = more.begin(); it != more.end(); ++it) environment.insert(it.key(), it.value());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(veltraneBinary(), arguments);
    // Waits up to two minutes for the process to end.
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

}  // namespace

class tst_CommandLine : public QObject {
    Q_OBJECT

private slots:
    // Each row gives one spelling of help or version and the start of what standard output must
    // hold.
    void helpAndVersionNeedNoDisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--help") << QStringList{"--help"} << "Usage: veltrane [options]";
        QTest::newRow("-h") << QStringList{"-h"} << "Usage: veltrane [options]";
        QTest::newRow("--version") << QStringList{"--version"} << "veltrane 1.2\n";
        QTest::newRow("-v") << QStringList{"-v"} << "veltrane 1.2\n";
    }
    // Both must end with status 0 and write nothing to standard error, with no display set.
    void helpAndVersionNeedNoDisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const Run run = Start(m_home.path(), arguments);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.startsWith(expected), qPrintable(run.out));
        QCOMPARE(run.err, QString());
    }

    // The help text must name each of the four options and mention WINEPREFIX.
    void helpNamesEveryOption() {
        const Run run = Start(m_home.path(), {QStringLiteral("--help")});
        for (const char* option : {"--prefix <DIR>", "--check", "--help", "--version"})
            QVERIFY2(run.out.contains(QLatin1String(option)), option);
        QVERIFY(run.out.contains(QLatin1String("WINEPREFIX")));
    }

    // Each row gives bad arguments and the message standard error must start with; empty prefix
    // names are refused whether given separately, after "=", or with --check.
    void mistakesEndWithStatusTwo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << "veltrane: Unknown option 'bogus'.\n";
        QTest::newRow("option without its value")
            << QStringList{"--prefix"} << "veltrane: Missing value after '--prefix'.\n";
        QTest::newRow("argument") << QStringList{"machine"}
                                  << "veltrane: unexpected argument 'machine'\n";
        // An empty name must not open the default machine in place of the one meant.
        QTest::newRow("empty prefix") << QStringList{"--prefix", ""}
                                      << "veltrane: --prefix needs a folder, not an empty name\n";
        QTest::newRow("empty prefix after =")
            << QStringList{"--prefix="} << "veltrane: --prefix needs a folder, not an empty name\n";
        QTest::newRow("empty prefix of a check")
            << QStringList{"--check", "--prefix", ""}
            << "veltrane: --prefix needs a folder, not an empty name\n";
    }
    // Besides status 2 and the message, the run must print the pointer to --help, write nothing to
    // standard output and create no default machine under HOME.
    void mistakesEndWithStatusTwo() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const Run run = Start(m_home.path(), arguments);
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.startsWith(expected), qPrintable(run.err));
        QVERIFY(run.err.contains(QLatin1String("Try 'veltrane --help'")));
        QCOMPARE(run.out, QString());
        // Nothing was opened, so no default machine was made.
        QVERIFY(!QFileInfo::exists(m_home.filePath(QStringLiteral(".local/share/veltrane"))));
    }

    // With a display, --check without --prefix creates the tool's own machine under HOME, and its
    // system.reg must exist afterwards.
    void checkLoadsTheDefaultMachineAndEnds() {
        const Run run = Start(m_home.path(), {QStringLiteral("--check")}, true);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.contains(QLatin1String("veltrane: Windows machine ")),
                 qPrintable(run.err));
        QVERIFY(QFileInfo::exists(
            m_home.filePath(QStringLiteral(".local/share/veltrane/machine/system.reg"))));
    }

    // A machine whose Wine version is winxp is refused: status 1, the refusal text on standard
    // error, and system.reg byte for byte as before.
    void checkOfARefusedMachineEndsWithOne() {
        TempPrefix xp({}, "\n[Software\\\\Wine] 1700000000\n\"Version\"=\"winxp\"\n");
        const QByteArray before = xp.read(QStringLiteral("system.reg"));
        const Run run = Start(
            m_home.path(), {QStringLiteral("--check"), QStringLiteral("--prefix"), xp.dir()}, true);
        QCOMPARE(run.code, 1);
        // The refusal's message box is answered on standard error instead of waiting.
        QVERIFY2(run.err.contains(QLatin1String(
                     "veltrane: Veltrane is designed only for Windows 98, Windows 98 SE, and "
                     "Windows ME.")),
                 qPrintable(run.err));
        QCOMPARE(xp.read(QStringLiteral("system.reg")), before);
    }

    // Rows: no display at all, a display name that cannot be reached, and that name with the xcb
    // platform asked for.
    void checkChangesNothingAndNeedsNoDisplay_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("platform");
        QTest::newRow("no display") << QString() << QString();
        // Named but out of reach, as over a shell on a server: the check must not try it.
        QTest::newRow("display out of reach") << ":97" << QString();
        QTest::newRow("window platform named") << ":97"
                                               << "xcb";
    }
    // The run gets no offscreen platform, only the row's variables, so --check must succeed
    // without opening any display.
    void checkChangesNothingAndNeedsNoDisplay() {
        QFETCH(QString, display);
        QFETCH(QString, platform);
        // A Windows 98 machine that the tool has never opened: a start would write the backup
        // set of its original settings and the tool's keys.
        TempPrefix machine({}, "\n[Software\\\\Wine] 1700000000\n\"Version\"=\"win98\"\n");
        const QStringList before = Snapshot(machine.dir());
        QMap<QString, QString> environment;
        if (!display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), display);
        if (!platform.isEmpty()) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        const Run run = Start(
            m_home.path(), {QStringLiteral("--check"), QStringLiteral("--prefix"), machine.dir()},
            false, environment);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains(QLatin1String("veltrane: Windows machine ")),
                 qPrintable(run.err));
        // The machine's snapshot must be unchanged and no velt01.reg may appear under
        // drive_c/windows.
        QCOMPARE(Snapshot(machine.dir()), before);
        QVERIFY(!QFileInfo::exists(machine.path(QStringLiteral("drive_c/windows/velt01.reg"))));
    }

private:
    // Created once with the test object, so every test function runs in the same home.
    QTemporaryDir m_home;
};

// The test program itself needs no GUI; only the child processes are given one.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
