/*
 * Tests how the application starts on a Wine prefix. It names the machine and its Windows version
 * on standard error. It refuses any version other than Windows 98, 98 SE or ME with one ownerless
 * message box, an error status and guidance. Otherwise it opens the login window first when a
 * password is stored, and then the main window. AppFixture and NamedMachine build prefixes from
 * registry text, StderrCapture, MessageBoxAnswers and WindowWatch collect what the tool says, and
 * Snapshot proves a refused machine is left byte for byte unchanged. The guidance commands are
 * also run through a shell to prove they work.
 */
#include "app/StartApplication.h"

#include "app/frmmain.h"
#include "security/PasswordStore.h"
#include "security/frmLogin.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
#include "support/core/StderrCapture.h"
#include "support/core/TempPrefix.h"
#include "support/core/TestPaths.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {

// Every file, folder and link under dir with its content or target.
QMap<QString, QByteArray> Snapshot(const QString& dir) {
    // Keys are paths relative to dir, so two snapshots of one folder compare as equal maps. Hidden
    // and system entries are included, and links are recorded by target and not followed, so any
    // added, removed or changed entry makes the maps differ.
    QMap<QString, QByteArray> out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString name = QDir(dir).relativeFilePath(info.filePath());
        if (info.isSymLink())
            out.insert(name, "-> " + QFile::encodeName(info.symLinkTarget()));
        else if (info.isDir())
            out.insert(name, "dir");
        else {
            QFile f(info.filePath());
            // A file that cannot be opened still appears, with a marker in place of its content.
            out.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : "unreadable");
        }
    }
    return out;
}

// Windows the application shows, and what is on screen when a message box comes up.
class WindowWatch : public QObject {
public:
    // Watches in two ways at once. An application-wide event filter sees every window shown. The
    // message box responder records each box as it comes up and answers OK, so the code under test
    // carries on without a user.
    WindowWatch() {
        qApp->installEventFilter(this);
        modDialogs::SetResponder(
            [this](QMessageBox& box, const QString& text, int, const QString&) {
                texts.append(text);
                details.append(box.detailedText());
                // The class name of the box's parent, or none for a box without one.
                boxOwners.append(box.parentWidget() ? box.parentWidget()->metaObject()->className()
                                                    : "none");
                // Object names of the top-level windows visible when the box appears; an empty
                // list means nothing stood behind it.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible()) visibleAtBox.append(w->objectName());
                return int(modDialogs::vbOK);
            });
    }
    ~WindowWatch() override {
        // Clears the responder and removes the filter so later tests see neither.
        modDialogs::SetResponder({});
        qApp->removeEventFilter(this);
    }

    QStringList texts;
    QStringList details;    // each box's detailed text
    QStringList boxOwners;  // the class of each box's owner window
    QStringList visibleAtBox;
    QStringList shown;  // every window shown, by object name and class

protected:
    // Only Show events of top-level windows are recorded; returning false lets every event through
    // unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            shown.append(watched->objectName() + QLatin1Char(' ') +
                         watched->metaObject()->className());
        return false;
    }
};

// A machine in a folder of the given name that the tool has never opened, Windows 10 by Wine's
// setting.
class NamedMachine {
public:
    // dir is built from root, which is declared first and so already exists; the whole machine
    // goes away with root.
    NamedMachine(const QString& name, bool win64) : dir(root.filePath(name)) {
        QDir().mkpath(dir + QStringLiteral("/drive_c/windows"));
        QByteArray header = TempPrefix::systemHeader();
        // Replacing the win32 arch marker in the shared header, where it appears, makes the
        // machine 64-bit.
        if (win64) header.replace("#arch=win32", "#arch=win64");
        // CurrentVersion 6.3 in system.reg, together with win10 as Wine's version setting in
        // user.reg, is what the tests expect to be reported as Windows 10 (win10).
        Write(QStringLiteral("system.reg"),
              header + AppFixture::Key("Software\\Microsoft\\Windows "
                                       "NT\\CurrentVersion",
                                       "\"CurrentVersion\"=\"6.3\"\n"));
        Write(QStringLiteral("user.reg"),
              TempPrefix::userHeader() + AppFixture::WineVersion("win10"));
        Write(QStringLiteral("drive_c/windows/system.ini"), "[vcache]\r\n");
    }
    // A failed open is recorded as a test failure and returns from this helper only, so nothing is
    // written.
    void Write(const QString& relative, const QByteArray& content) {
        QFile f(dir + QLatin1Char('/') + relative);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir root;
    QString dir;
};

// Empty parts are dropped, so a trailing newline adds no empty line.
QStringList Lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Runs a command line the way a user pastes it into a shell, with the built veltrane-reg first
// on the path; empty when it worked, else what it said.
QString RunPasted(const QString& command) {
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folder of the built registry binary comes first, then /usr/bin and /bin, so the pasted
    // command finds it by name as a user's shell would.
    environment.insert(QStringLiteral("PATH"),
                       QFileInfo(veltraneRegBinary()).path() + QStringLiteral(":/usr/bin:/bin"));
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!shell.waitForFinished()) return QStringLiteral("did not finish");
    // On failure it returns standard error plus the exit code, so a comparison with an empty
    // string shows why.
    if (shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0) return {};
    return QString::fromLocal8Bit(shell.readAllStandardError()) + QStringLiteral(" (status ") +
           QString::number(shell.exitCode()) + u')';
}

// The machine's Windows version as the tool finds it: refused or not.
bool Refused(const QString& dir) {
    // The message boxes are answered and standard error is captured before the Application is
    // built, so the check leaves no box or output behind.
    Machine machine(dir, buildAppDir());
    StderrCapture err;
    MessageBoxAnswers answers;
    Application app(machine.ctx);
    const int status = app.StartApplication();
    return status == Application::RefusedStatus;
}

}  // namespace

class tst_StartApplication : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Each row sets the version one way: Wine's own setting in user.reg, or a VersionNumber in
    // system.reg. The expected text gives the Windows name and the value it was found from.
    void theMachineIsNamedOnStandardError_data() {
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("said");
        QTest::newRow("Wine's setting")
            << QByteArray() << AppFixture::WineVersion("win98") << "(Windows 98, win98)";
        QTest::newRow("Windows 98 SE by its number")
            << AppFixture::Key("Software\\Microsoft\\Windows\\CurrentVersion",
                               "\"VersionNumber\"=\"4.10.2222\"\n")
            << QByteArray() << "(Windows 98 SE, 4.10.2222)";
        QTest::newRow("Windows ME by its number")
            << AppFixture::Key("Software\\Microsoft\\Windows\\CurrentVersion",
                               "\"VersionNumber\"=\"4.90.3000\"\n")
            << QByteArray() << "(Windows ME, 4.90.3000)";
    }

    void theMachineIsNamedOnStandardError() {
        QFETCH(QByteArray, system);
        QFETCH(QByteArray, user);
        QFETCH(QString, said);
        // Both hives start with ToolKey() and then take the row's data.
        AppFixture m(AppFixture::ToolKey() + system, AppFixture::ToolKey() + user);
        StderrCapture err;
        Application app(m.machine.ctx);
        // In this file -1 is the result of every start that does not end at once: a main or login
        // window stays open.
        QCOMPARE(app.StartApplication(), -1);
        QCOMPARE(err.text(), QStringLiteral("veltrane: Windows machine ") + m.temp.dir() +
                                 QLatin1Char(' ') + said + QLatin1Char('\n'));
    }

    // A refused machine: the message box alone, with no window behind it, and not a byte of
    // the machine changed. The way on is the box's detailed text, for a start from the menu, and
    // the same lines on standard error. Its commands work: the one that makes this machine
    // Windows 98, and the one that undoes it.
    void aRefusedMachineSaysHowToGoOn_data() {
        QTest::addColumn<QString>("folder");
        // %1 stands for the folder's path; the folder with a blank and a quote must be wrapped in
        // single quotes to stay one shell word.
        QTest::addColumn<QString>("word");  // the folder as the commands write it
        QTest::addColumn<bool>("win64");
        QTest::newRow("plain name") << "wine-10"
                                    << "%1" << false;
        QTest::newRow("blanks and quotes") << "it's my prefix"
                                           << "'%1'" << false;
        // The 64-bit row checks that the winecfg hint is left out.
        QTest::newRow("64-bit") << "wine64"
                                << "%1" << true;
    }

    void aRefusedMachineSaysHowToGoOn() {
        QFETCH(QString, folder);
        QFETCH(QString, word);
        QFETCH(bool, win64);
        NamedMachine named(folder, win64);
        // Each single quote in the path becomes '\'' (close the quote, an escaped quote, reopen),
        // so the path stays one single-quoted shell word. For a folder named it's my prefix, the
        // quote in the name becomes '\'' inside the outer quotes.
        word = word.arg(QString(named.dir).replace(QStringLiteral("'"), QStringLiteral("'\\''")));
        const QString add = QStringLiteral(
                                "veltrane-reg --prefix %1 add \"HKCU\\Software\\Wine\" /v Version "
                                "/d win98 /f")
                                .arg(word);
        const QString undo = QStringLiteral(
                                 "veltrane-reg --prefix %1 delete \"HKCU\\Software\\Wine\" /v "
                                 "Version /f")
                                 .arg(word);
        // The expected guidance lines in order; they are joined with newlines for the detailed
        // text, and the empty strings are blank lines.
        QStringList guidance{
            QStringLiteral("%1 is a Windows 10 (win10) machine; Veltrane runs only on Windows "
                           "98, 98 SE and ME.")
                .arg(named.dir),
            QString(),
            QStringLiteral("The better way is a Windows 98 machine of its own. Started without "
                           "--prefix and WINEPREFIX, veltrane opens its own Windows 98 machine."),
            QStringLiteral("Or make one with Wine, and start Veltrane on it once Wine has ended a "
                           "few seconds later:"),
            QStringLiteral("  WINEPREFIX=~/.wine-win98 wineboot --init"),
            QStringLiteral("  WINEPREFIX=~/.wine-win98 wine reg add \"HKCU\\Software\\Wine\" /v "
                           "Version /d win98 /f"),
            QStringLiteral("  veltrane --prefix ~/.wine-win98"),
            QString(),
            QStringLiteral("To make %1 itself Windows 98, set Wine's version setting of the "
                           "machine. Then every program of that machine sees Windows 98, not "
                           "only Veltrane (WINEPREFIX=%2 wine cmd /c ver shows it):")
                .arg(named.dir, word),
            QStringLiteral("  ") + add};
        // The winecfg hint is expected only for a 32-bit machine.
        if (!win64)
            guidance << QStringLiteral(
                            "(on this 32-bit machine, Windows 98 as the Windows Version in "
                            "winecfg does the same: WINEPREFIX=%1 winecfg)")
                            .arg(word);
        guidance << QStringLiteral("To undo it, give the machine back the version Wine chose:")
                 << QStringLiteral("  ") + undo;

        // Taken before the start and compared after it, to prove the refused start wrote nothing.
        const QMap<QString, QByteArray> before = Snapshot(named.dir);
        {
            // The block destroys the Application and the watcher before the shell commands change
            // the machine.
            Machine machine(named.dir, buildAppDir());
            StderrCapture err;
            WindowWatch watch;
            Application app(machine.ctx);
            QCOMPARE(app.StartApplication(), Application::RefusedStatus);

            QCOMPARE(watch.texts, QStringList{QStringLiteral(
                                      "Veltrane is designed only for Windows 98, Windows 98 SE, "
                                      "and Windows ME.")});
            QCOMPARE(watch.details, QStringList{guidance.join(u'\n')});
            // The box has no owner, no window is visible when it comes up or shown at all, and
            // there is no main window.
            QCOMPARE(watch.boxOwners, QStringList{QStringLiteral("none")});
            QCOMPARE(watch.visibleAtBox, QStringList());
            QCOMPARE(watch.shown, QStringList());
            QVERIFY(!app.MainWindow());

            QStringList said{
                QStringLiteral("veltrane: Windows machine %1 (Windows 10, win10)").arg(named.dir)};
            // Standard error repeats each guidance line after the program-name prefix; a blank
            // line becomes the bare prefix with nothing after it.
            for (const QString& line : guidance)
                said << (line.isEmpty() ? QStringLiteral("veltrane:")
                                        : QStringLiteral("veltrane: ") + line);
            QCOMPARE(Lines(err.text()), said);
            QCOMPARE(Snapshot(named.dir), before);
        }
        // The command, pasted into a shell, makes the machine Windows 98, and the undo command
        // makes it what it was.
        QCOMPARE(RunPasted(add), QString());
        QVERIFY(!Refused(named.dir));
        QCOMPARE(RunPasted(undo), QString());
        QVERIFY(Refused(named.dir));
        QCOMPARE(RunPasted(add), QString());
        // ... and the same machine then opens.
        Machine machine(named.dir, buildAppDir());
        StderrCapture err;
        MessageBoxAnswers answers;
        Application app(machine.ctx);
        QCOMPARE(app.StartApplication(), -1);
        QVERIFY(answers.shown().isEmpty());
        QVERIFY(app.MainWindow()->isVisible());
        QCOMPARE(
            err.text(),
            QStringLiteral("veltrane: Windows machine %1 (Windows 98, win98)\n").arg(named.dir));
    }

    // The picture of the refusal with its details open, as a user who started the tool from the
    // menu sees it.
    void rendersTheRefusal() {
        NamedMachine named(QStringLiteral(".wine"), true);
        QTemporaryDir pictures;
        const QString out = picturePath(pictures.path(), QStringLiteral("refused-machine.png"));
        bool saved = false;
        QSize shown;
        // The responder shows the box for real, clicks each action-role button (the one that opens
        // the details), lets the layout settle and saves a picture of the box. If the window is
        // never exposed it answers OK without saving, so saved stays false and the test fails.
        modDialogs::SetResponder([&](QMessageBox& box, const QString&, int, const QString&) {
            box.show();
            if (!QTest::qWaitForWindowExposed(&box)) return int(modDialogs::vbOK);
            for (QAbstractButton* button : box.buttons())
                if (box.buttonRole(button) == QMessageBox::ActionRole) button->click();
            QApplication::processEvents();
            box.layout()->activate();
            box.adjustSize();
            QApplication::processEvents();
            const auto* details = box.findChild<QTextEdit*>();
            // shown stays empty when no visible text edit is found, that is, when the details did
            // not open.
            shown = details && details->isVisible() ? details->size() : QSize();
            saved = box.grab().save(out);
            return int(modDialogs::vbOK);
        });
        {
            Machine machine(named.dir, buildAppDir());
            StderrCapture err;
            Application app(machine.ctx);
            QCOMPARE(app.StartApplication(), Application::RefusedStatus);
        }
        // Cleared here because the responder holds references to this test's locals.
        modDialogs::SetResponder({});
        QVERIFY(saved);
        QVERIFY(!shown.isEmpty());
        QVERIFY(!QImage(out).isNull());
    }

    void withoutAPasswordTheMainWindowOpens() {
        AppFixture m(AppFixture::ToolKey(),
                     AppFixture::WineVersion("win98") + AppFixture::ToolKey());
        Application app(m.machine.ctx);
        QCOMPARE(app.StartApplication(), -1);
        QVERIFY(app.MainWindow());
        QVERIFY(app.MainWindow()->isVisible());
        QVERIFY(!app.LoginWindow());
    }

    void otherFlagValuesOpenTheMainWindow() {
        // A Password Set value of 2 still leads straight to the main window, with no login.
        AppFixture m(AppFixture::ToolKey(),
                     AppFixture::WineVersion("win98") +
                         AppFixture::ToolKey("\"Password Set\"=dword:00000002\n"));
        Application app(m.machine.ctx);
        QCOMPARE(app.StartApplication(), -1);
        QVERIFY(app.MainWindow());
    }

    void withAPasswordTheLoginComesFirst() {
        AppFixture m(AppFixture::ToolKey(),
                     AppFixture::WineVersion("win98") + AppFixture::ToolKey());
        // The password is stored in the machine's registry before the Application is built, so the
        // start finds it.
        PasswordStore(m.machine.registry).StorePassword(QStringLiteral("letmein"));
        Application app(m.machine.ctx);
        QCOMPARE(app.StartApplication(), -1);
        frmLogin* login = app.LoginWindow();
        QVERIFY(login);
        QVERIFY(login->isVisible());
        // The login window is top-level, with no parent.
        QCOMPARE(login->parentWidget(), nullptr);
        QVERIFY(!app.MainWindow());

        login->txtPassword->setText(QStringLiteral("letmein"));
        login->cmdOK->click();
        QVERIFY(app.MainWindow());
        QVERIFY(app.MainWindow()->isVisible());
        // Checked repeatedly while events are handled, because the login window may still exist
        // right after the click.
        QTRY_VERIFY(!app.LoginWindow());
    }

    void refusedMachineEndsWithAnErrorStatus() {
        AppFixture m(AppFixture::ToolKey(),
                     AppFixture::WineVersion("winxp") + AppFixture::ToolKey());
        MessageBoxAnswers answers;
        Application app(m.machine.ctx);
        // A refusal at start is reported only by the return value; ended is not emitted.
        QSignalSpy ended(&app, &Application::ended);
        QCOMPARE(app.StartApplication(), Application::RefusedStatus);
        // The status must not be 0, which is what a normal close gives.
        QVERIFY(Application::RefusedStatus != 0);
        QCOMPARE(answers.shown().size(), 1);
        QVERIFY(!app.MainWindow());
        QCOMPARE(ended.size(), 0);
    }

    void refusedMachineAfterTheLogin() {
        AppFixture m(AppFixture::ToolKey(),
                     AppFixture::WineVersion("win95") + AppFixture::ToolKey());
        // An empty stored password still puts the login first. OK with an empty field lets the
        // user in, and only then is the win95 machine refused, this time through ended.
        PasswordStore(m.machine.registry).StorePassword(QString());
        MessageBoxAnswers answers;
        Application app(m.machine.ctx);
        QSignalSpy ended(&app, &Application::ended);
        QCOMPARE(app.StartApplication(), -1);
        app.LoginWindow()->cmdOK->click();
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().first().toInt(), Application::RefusedStatus);
        QCOMPARE(answers.shown().size(), 1);
    }

    void closingTheMainWindowEndsTheTool() {
        AppFixture m(AppFixture::ToolKey(),
                     AppFixture::WineVersion("winme") + AppFixture::ToolKey());
        Application app(m.machine.ctx);
        QSignalSpy ended(&app, &Application::ended);
        app.StartApplication();
        // Closing the main window emits ended with status 0.
        app.MainWindow()->close();
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().first().toInt(), 0);
    }

    // Windows' window-background colour (system colour 5) is the background of text fields and
    // lists, white by default; the grey dialog face is another colour.
    void baseColourIsTheWindowBackground() {
        // The palette is saved and restored afterwards, so the teal Base colour does not carry
        // into later tests.
        const QPalette saved = QApplication::palette();
        AppFixture m(AppFixture::ToolKey(),
                     AppFixture::WineVersion("win98") + AppFixture::ToolKey());
        {
            Application app(m.machine.ctx);
            app.StartApplication();
            // With the default palette BaseColour is white; once Base is set to teal, it follows
            // the palette.
            QCOMPARE(modDialogs::BaseColour(), QColor(255, 255, 255));
        }
        QPalette teal = saved;
        teal.setColor(QPalette::Base, QColor(0, 128, 128));
        QApplication::setPalette(teal);
        {
            Application app(m.machine.ctx);
            app.StartApplication();
            QCOMPARE(modDialogs::BaseColour(), QColor(0, 128, 128));
        }
        QApplication::setPalette(saved);
    }

    // A password an earlier version stored in its readable, shifted form ("abc" as "hij") is
    // replaced by a hash once it has let the user in on a machine the tool accepts.
    void loginReplacesAnEarlierPassword() {
        AppFixture m(AppFixture::ToolKey("\"Password\"=\"hij\"\n"),
                     AppFixture::WineVersion("win98") + AppFixture::PasswordFlag());
        Application app(m.machine.ctx);
        QCOMPARE(app.StartApplication(), -1);
        app.LoginWindow()->txtPassword->setText(QStringLiteral("abc"));
        app.LoginWindow()->cmdOK->click();
        QVERIFY(app.MainWindow());
        // After the login the system hive holds an argon2id hash string in place of the old value.
        QVERIFY(m.systemHive().contains("\"Password\"=\"$argon2id$"));
        QVERIFY(!m.systemHive().contains("hij"));
        QCOMPARE(PasswordStore(m.machine.registry).Verify(QStringLiteral("abc")),
                 PasswordStore::Verdict::Match);
    }

    // A machine the tool refuses is not changed at all, not even by the login.
    void refusedMachineKeepsAnEarlierPassword() {
        // The same earlier password on a winxp machine: the login accepts it, the start is then
        // refused, and both hives must keep the bytes they had before.
        AppFixture m(AppFixture::ToolKey("\"Password\"=\"hij\"\n"),
                     AppFixture::WineVersion("winxp") + AppFixture::PasswordFlag());
        const QByteArray system = m.systemHive();
        const QByteArray user = m.userHive();
        MessageBoxAnswers answers;
        Application app(m.machine.ctx);
        QSignalSpy ended(&app, &Application::ended);
        QCOMPARE(app.StartApplication(), -1);
        app.LoginWindow()->txtPassword->setText(QStringLiteral("abc"));
        app.LoginWindow()->cmdOK->click();
        QCOMPARE(ended.size(), 1);
        QCOMPARE(answers.texts(),
                 QStringList{QStringLiteral(
                     "Veltrane is designed only for Windows 98, Windows 98 SE, and Windows ME.")});
        QCOMPARE(m.systemHive(), system);
        QCOMPARE(m.userHive(), user);
    }
};

QTEST_MAIN(tst_StartApplication)
#include "tst_StartApplication.moc"
