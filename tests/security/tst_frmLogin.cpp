/*
 * Drives the login dialog against a simulated registry: its look and tab order, wrong and right
 * entries, the blank password, legacy replacement and the unreadable case. frmLogin takes a
 * PasswordStore and a callback that opens the main window and reports whether it did; tests count
 * calls to that callback to see whether the user got in. On success the dialog deletes itself, and
 * QPointer with QTRY_VERIFY detects this once the deferred deletion runs. MessageBoxAnswers
 * collects the message boxes instead of showing them.
 */
#include "security/frmLogin.h"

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

// Shown when the flag is on but the machine hive has no usable "Password" value.
const QString kUnreadable = QStringLiteral(
    "The stored password cannot be read, so no password can be accepted.\r\n\r\n"
    "The value \"Password\" of HKEY_LOCAL_MACHINE\\Software\\Harnbeck Software\\Veltrane is "
    "missing or damaged. Remove the value \"Password Set\" of "
    "HKEY_CURRENT_USER\\Software\\Harnbeck Software\\Veltrane to turn the password off.");

// The flag is on but there is no "Password" value, so the store is unreadable unless a test stores
// a password first.
AppFixture WithPassword() {
    return AppFixture(AppFixture::ToolKey(), AppFixture::PasswordFlag());
}

}  // namespace

class tst_frmLogin : public QObject {
    Q_OBJECT

private slots:
    // Closing the dialogs under test must not ask the application to quit while later slots still
    // run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void looksLikeTheLoginDialog() {
        AppFixture m = WithPassword();
        PasswordStore store(m.machine.registry);
        // The callback is never called here, since nothing is submitted.
        frmLogin login(store, [] { return true; });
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
        // With no parent, the dialog is a top-level window of its own.
        QCOMPARE(login.parentWidget(), nullptr);
    }

    void wrongThenRightPassword() {
        AppFixture m = WithPassword();
        PasswordStore store(m.machine.registry);
        store.StorePassword(QStringLiteral("Open Sesame"));
        MessageBoxAnswers answers;
        int mainShown = 0;
        QPointer<frmLogin> login = new frmLogin(store, [&mainShown] {
            ++mainShown;
            return true;
        });
        login->show();

        login->txtPassword->setText(QStringLiteral("open sesame"));
        // Return reaches the default OK button. A wrong entry gives an exclamation box, empties
        // the password box and keeps the dialog open.
        QTest::keyClick(login->txtPassword, Qt::Key_Return);
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("Incorrect Password!")});
        QCOMPARE(answers.shown().first().flags, int(vbExclamation));
        QCOMPARE(answers.shown().first().title, QStringLiteral("Veltrane"));
        QVERIFY(login->txtPassword->text().isEmpty());
        QVERIFY(login->isVisible());
        QCOMPARE(mainShown, 0);

        QTest::keyClicks(login->txtPassword, QStringLiteral("Open Sesame"));
        login->cmdOK->click();
        // The right entry calls the callback exactly once and raises no further box.
        QCOMPARE(mainShown, 1);
        QCOMPARE(answers.shown().size(), 1);
        QTRY_VERIFY(login.isNull());
    }

    void blankPasswordLetsAnEmptyEntryIn() {
        AppFixture m = WithPassword();
        PasswordStore store(m.machine.registry);
        store.StorePassword(QString());
        int mainShown = 0;
        frmLogin login(store, [&mainShown] {
            ++mainShown;
            return true;
        });
        // The box starts empty, so OK alone submits the blank entry.
        login.cmdOK->click();
        QCOMPARE(mainShown, 1);
    }

    // Typed text is compared as it is: spaces are no blank entry.
    void spacesDoNotMatchTheBlankPassword() {
        AppFixture m = WithPassword();
        PasswordStore store(m.machine.registry);
        store.StorePassword(QStringLiteral("   "));
        MessageBoxAnswers answers;
        int mainShown = 0;
        frmLogin login(store, [&mainShown] {
            ++mainShown;
            return true;
        });
        login.txtPassword->setText(QStringLiteral("   "));
        login.cmdOK->click();
        QCOMPARE(mainShown, 0);
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("Incorrect Password!")});
        // The failed attempt emptied the box, so this click submits empty text, which matches the
        // blank password that the spaces were stored as.
        login.cmdOK->click();
        QCOMPARE(mainShown, 1);
    }

    // An earlier version's readable password ("abc" stored as "hij") becomes a hash once it has
    // opened the main window, and only then.
    void earlierPasswordIsReplacedOnceTheMainWindowOpened_data() {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("machine accepted") << true;
        QTest::newRow("machine refused") << false;
    }

    void earlierPasswordIsReplacedOnceTheMainWindowOpened() {
        QFETCH(bool, accepted);
        AppFixture m(AppFixture::ToolKey("\"Password\"=\"hij\"\n"), AppFixture::PasswordFlag());
        PasswordStore store(m.machine.registry);
        // The callback's return value decides whether the proved legacy value gets hashed.
        frmLogin login(store, [accepted] { return accepted; });
        login.txtPassword->setText(QStringLiteral("abc"));
        login.cmdOK->click();
        QCOMPARE(m.systemHive().contains("\"Password\"=\"$argon2id$"), accepted);
        QCOMPARE(m.systemHive().contains("\"Password\"=\"hij\""), !accepted);
    }

    void unreadablePasswordLetsNobodyIn() {
        AppFixture m = WithPassword();
        PasswordStore store(m.machine.registry);
        MessageBoxAnswers answers;
        int mainShown = 0;
        frmLogin login(store, [&mainShown] {
            ++mainShown;
            return true;
        });
        // The empty entry and the guessed entry both get the same unreadable message, and nobody
        // gets in.
        login.cmdOK->click();
        login.txtPassword->setText(QStringLiteral("guess"));
        login.cmdOK->click();
        QCOMPARE(mainShown, 0);
        QCOMPARE(answers.texts(), QStringList(2, kUnreadable));
    }

    void escapeClosesTheOnlyWindow() {
        AppFixture m = WithPassword();
        PasswordStore store(m.machine.registry);
        int mainShown = 0;
        QPointer<frmLogin> login = new frmLogin(store, [&mainShown] {
            ++mainShown;
            return true;
        });
        login->show();
        QVERIFY(QTest::qWaitForWindowExposed(login));
        // Escape closes and deletes the dialog without calling the callback.
        QTest::keyClick(login, Qt::Key_Escape);
        QTRY_VERIFY(login.isNull());
        QCOMPARE(mainShown, 0);
        // With no window left, the application's event loop ends the tool.
        for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!w->isVisible());
    }
};

QTEST_MAIN(tst_frmLogin)
#include "tst_frmLogin.moc"
