#include "app/StartApplication.h"

#include "app/frmmain.h"
#include "security/PasswordStore.h"
#include "security/frmLogin.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class tst_StartApplication : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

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
        PasswordStore(m.machine.registry).StorePassword(QStringLiteral("letmein"));
        Application app(m.machine.ctx);
        QCOMPARE(app.StartApplication(), -1);
        frmLogin* login = app.LoginWindow();
        QVERIFY(login);
        QVERIFY(login->isVisible());
        QCOMPARE(login->parentWidget(), nullptr);
        QVERIFY(!app.MainWindow());

        login->txtPassword->setText(QStringLiteral("letmein"));
        login->cmdOK->click();
        QVERIFY(app.MainWindow());
        QVERIFY(app.MainWindow()->isVisible());
        QTRY_VERIFY(!app.LoginWindow());
    }

    void refusedMachineEndsWithAnErrorStatus() {
        AppFixture m(AppFixture::ToolKey(),
                     AppFixture::WineVersion("winxp") + AppFixture::ToolKey());
        MessageBoxAnswers answers;
        Application app(m.machine.ctx);
        QSignalSpy ended(&app, &Application::ended);
        QCOMPARE(app.StartApplication(), Application::RefusedStatus);
        QVERIFY(Application::RefusedStatus != 0);
        QCOMPARE(answers.shown().size(), 1);
        QVERIFY(!app.MainWindow());
        QCOMPARE(ended.size(), 0);
    }

    void refusedMachineAfterTheLogin() {
        AppFixture m(AppFixture::ToolKey(),
                     AppFixture::WineVersion("win95") + AppFixture::ToolKey());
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
        app.MainWindow()->close();
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().first().toInt(), 0);
    }

    // Windows' window-background colour (system colour 5) is the background of text fields and
    // lists, white by default; the grey dialog face is another colour.
    void baseColourIsTheWindowBackground() {
        const QPalette saved = QApplication::palette();
        AppFixture m(AppFixture::ToolKey(),
                     AppFixture::WineVersion("win98") + AppFixture::ToolKey());
        {
            Application app(m.machine.ctx);
            app.StartApplication();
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
        QVERIFY(m.systemHive().contains("\"Password\"=\"$argon2id$"));
        QVERIFY(!m.systemHive().contains("hij"));
        QCOMPARE(PasswordStore(m.machine.registry).Verify(QStringLiteral("abc")),
                 PasswordStore::Verdict::Match);
    }

    // A machine the tool refuses is not changed at all, not even by the login.
    void refusedMachineKeepsAnEarlierPassword() {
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
