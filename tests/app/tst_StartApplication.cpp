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

    void baseColourIsTheWindowBackground() {
        const QPalette saved = QApplication::palette();
        QPalette teal = saved;
        teal.setColor(QPalette::Window, QColor(0, 128, 128));
        QApplication::setPalette(teal);
        AppFixture m(AppFixture::ToolKey(),
                     AppFixture::WineVersion("win98") + AppFixture::ToolKey());
        Application app(m.machine.ctx);
        app.StartApplication();
        QCOMPARE(modDialogs::BaseColour(), QColor(0, 128, 128));
        QApplication::setPalette(saved);
    }
};

QTEST_MAIN(tst_StartApplication)
#include "tst_StartApplication.moc"
