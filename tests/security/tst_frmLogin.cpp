#include "security/frmLogin.h"

#include "security/PasswordMessages.h"
#include "security/PasswordStore.h"
#include "support/AppFixture.h"
#include "support/FocusChain.h"
#include "support/MessageBoxAnswers.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace modDialogs;

namespace {

AppFixture WithPassword() {
    return AppFixture(AppFixture::ToolKey(), AppFixture::PasswordFlag());
}

}  // namespace

class tst_frmLogin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void looksLikeTheLoginDialog() {
        AppFixture m = WithPassword();
        PasswordStore store(m.machine.registry);
        frmLogin login(store, [] {});
        QCOMPARE(login.windowTitle(), QStringLiteral("Quorlex Login"));
        QCOMPARE(login.lblLabels[1]->text(), QStringLiteral("&Password:"));
        QCOMPARE(login.lblLabels[1]->buddy(), login.txtPassword);
        QCOMPARE(login.txtPassword->echoMode(), QLineEdit::Password);
        QVERIFY(login.txtPassword->text().isEmpty());
        QVERIFY(login.cmdOK->isDefault());
        QCOMPARE(login.cmdOK->text(), QStringLiteral("OK"));
        QCOMPARE(login.cmdCancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(NextTabStop(login.txtPassword), login.cmdOK);
        QCOMPARE(NextTabStop(login.cmdOK), login.cmdCancel);
        QCOMPARE(login.parentWidget(), nullptr);
    }

    void wrongThenRightPassword() {
        AppFixture m = WithPassword();
        PasswordStore store(m.machine.registry);
        store.StorePassword(QStringLiteral("Open Sesame"));
        MessageBoxAnswers answers;
        int mainShown = 0;
        QPointer<frmLogin> login = new frmLogin(store, [&mainShown] { ++mainShown; });
        login->show();

        login->txtPassword->setText(QStringLiteral("open sesame"));
        QTest::keyClick(login->txtPassword, Qt::Key_Return);
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("Incorrect Password!")});
        QCOMPARE(answers.shown().first().flags, int(vbExclamation));
        QCOMPARE(answers.shown().first().title, QStringLiteral("Veltrane"));
        QVERIFY(login->txtPassword->text().isEmpty());
        QVERIFY(login->isVisible());
        QCOMPARE(mainShown, 0);

        QTest::keyClicks(login->txtPassword, QStringLiteral("Open Sesame"));
        login->cmdOK->click();
        QCOMPARE(mainShown, 1);
        QCOMPARE(answers.shown().size(), 1);
        QTRY_VERIFY(login.isNull());
    }

    void blankPasswordLetsAnEmptyEntryIn() {
        AppFixture m = WithPassword();
        PasswordStore store(m.machine.registry);
        store.StorePassword(QString());
        int mainShown = 0;
        frmLogin login(store, [&mainShown] { ++mainShown; });
        login.cmdOK->click();
        QCOMPARE(mainShown, 1);
    }

    void unreadablePasswordLetsNobodyIn() {
        AppFixture m = WithPassword();
        PasswordStore store(m.machine.registry);
        MessageBoxAnswers answers;
        int mainShown = 0;
        frmLogin login(store, [&mainShown] { ++mainShown; });
        login.cmdOK->click();
        login.txtPassword->setText(QStringLiteral("guess"));
        login.cmdOK->click();
        QCOMPARE(mainShown, 0);
        QCOMPARE(answers.texts(), QStringList(2, PasswordMessages::Unreadable));
    }

    void escapeClosesTheOnlyWindow() {
        AppFixture m = WithPassword();
        PasswordStore store(m.machine.registry);
        int mainShown = 0;
        QPointer<frmLogin> login = new frmLogin(store, [&mainShown] { ++mainShown; });
        login->show();
        QVERIFY(QTest::qWaitForWindowExposed(login));
        QTest::keyClick(login, Qt::Key_Escape);
        QTRY_VERIFY(login.isNull());
        QCOMPARE(mainShown, 0);
        // With no window left, the application's event loop ends the tool.
        for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!w->isVisible());
    }
};

QTEST_MAIN(tst_frmLogin)
#include "tst_frmLogin.moc"
