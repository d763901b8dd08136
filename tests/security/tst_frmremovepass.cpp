/*
 * Drives the password-removal dialog against a PasswordStore built over a fixture machine's
 * registry, while MessageBoxAnswers captures each message box instead of showing it. Each test
 * stores a password, or seeds one straight into the hive, types into txtPassword and submits with
 * cmdOK or the Return key. It then checks the message text, flags and title, whether the dialog is
 * still visible or has destroyed itself, and what the hives hold afterwards. In one test a
 * FakeWineServer is started before submitting, which makes the save fail, and the hives are
 * compared against bytes captured beforehand.
 */
#include "security/frmremovepass.h"

#include "security/PasswordStore.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
#include "support/core/FakeWineServer.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace modDialogs;

class tst_frmremovepass : public QObject {
    Q_OBJECT

private slots:
    // Dialogs close and delete themselves during these tests, so the application must not quit
    // when its last window closes.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void looksLikeTheRemoveDialog() {
        AppFixture m(AppFixture::ToolKey(), AppFixture::ToolKey());
        PasswordStore store(m.machine.registry);
        frmremovepass dialog(store);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Remove Password"));
        // Label 1 belongs to the password box. Its '&' makes P a mnemonic, which only takes the
        // user somewhere because the buddy is txtPassword.
        QCOMPARE(dialog.lblLabels[1]->text(), QStringLiteral("&Password:"));
        QCOMPARE(dialog.lblLabels[1]->buddy(), dialog.txtPassword);
        QCOMPARE(dialog.txtPassword->echoMode(), QLineEdit::Password);
    }

    void wrongPasswordEmptiesTheBox() {
        AppFixture m(AppFixture::ToolKey(), AppFixture::ToolKey());
        PasswordStore store(m.machine.registry);
        store.StorePassword(QStringLiteral("pw"));
        MessageBoxAnswers answers;
        frmremovepass dialog(store);
        dialog.show();
        // Differs from the stored "pw" only in case, so a case-insensitive match would wrongly
        // remove the password here.
        dialog.txtPassword->setText(QStringLiteral("PW"));
        dialog.cmdOK->click();
        QCOMPARE(answers.texts(),
                 QStringList{QStringLiteral("Incorrect Password.  Please try again.")});
        QCOMPARE(answers.shown().first().flags, int(vbInformation));
        QCOMPARE(answers.shown().first().title, QStringLiteral("Incorrect Password"));
        // After a wrong try the box is emptied and the dialog stays open for another attempt.
        QVERIFY(dialog.txtPassword->text().isEmpty());
        QVERIFY(dialog.isVisible());
        QVERIFY(store.IsPasswordSet());
    }

    void rightPasswordRemovesProtection() {
        AppFixture m(AppFixture::ToolKey(), AppFixture::ToolKey());
        PasswordStore store(m.machine.registry);
        store.StorePassword(QStringLiteral("pw"));
        MessageBoxAnswers answers;
        // Created with new and watched through a QPointer because a successful removal deletes the
        // dialog. The guard turns null once the dialog is gone.
        QPointer<frmremovepass> dialog = new frmremovepass(store);
        dialog->show();
        dialog->txtPassword->setText(QStringLiteral("pw"));
        // Return in the password box must submit just as clicking cmdOK does.
        QTest::keyClick(dialog->txtPassword, Qt::Key_Return);
        QCOMPARE(answers.texts(),
                 QStringList{QStringLiteral("Password protection successfully removed!")});
        // Deletion may be deferred, so QTRY_VERIFY spins the event loop until the guard clears.
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!m.systemHive().contains("\"Password\""));
        QVERIFY(!m.userHive().contains("Password Set"));
    }

    // A removal whose write failed is no removal: the error names the file, the dialog stays
    // and the password still works.
    void aFailedRemovalIsNotReportedAsDone() {
        AppFixture m(AppFixture::ToolKey(), AppFixture::ToolKey());
        PasswordStore store(m.machine.registry);
        store.StorePassword(QStringLiteral("pw"));
        // Hive bytes captured before the failing attempt, to show below that nothing was written.
        const QByteArray system = m.systemHive();
        const QByteArray user = m.userHive();
        // A running server on the fixture's folder makes the store refuse to save, which forces
        // the failure path.
        FakeWineServer wine(m.temp.dir());
        QVERIFY(wine.start());
        MessageBoxAnswers answers;
        frmremovepass dialog(store);
        dialog.show();
        dialog.txtPassword->setText(QStringLiteral("pw"));
        dialog.cmdOK->click();
        QCOMPARE(answers.shown().size(), 1);
        const QString text = answers.texts().first();
        QVERIFY2(text.startsWith(QStringLiteral("The password could not be removed.\r\n\r\n")) &&
                     text.contains(m.temp.path(QStringLiteral("system.reg"))),
                 qPrintable(text));
        QCOMPARE(answers.shown().first().flags, int(vbCritical));
        QVERIFY(dialog.isVisible());
        wine.stop();
        QCOMPARE(m.systemHive(), system);
        QCOMPARE(m.userHive(), user);
        QVERIFY(store.IsPasswordSet());
        QCOMPARE(store.Verify(QStringLiteral("pw")), PasswordStore::Verdict::Match);
    }

    // An earlier version's readable password ("abc" stored as "hij") goes with the removal.
    void earlierPasswordIsRemoved() {
        // The hive already holds the password in its readable stored form and the user's password
        // flag, with no StorePassword call.
        AppFixture m(AppFixture::ToolKey("\"Password\"=\"hij\"\n"), AppFixture::PasswordFlag());
        PasswordStore store(m.machine.registry);
        MessageBoxAnswers answers;
        frmremovepass dialog(store);
        // The dialog is never shown here, and the click still runs the removal.
        dialog.txtPassword->setText(QStringLiteral("abc"));
        dialog.cmdOK->click();
        QCOMPARE(answers.texts(),
                 QStringList{QStringLiteral("Password protection successfully removed!")});
        QVERIFY(!m.systemHive().contains("\"Password\""));
        QVERIFY(!m.userHive().contains("Password Set"));
    }

    void escapeChangesNothing() {
        AppFixture m(AppFixture::ToolKey(), AppFixture::ToolKey());
        PasswordStore store(m.machine.registry);
        store.StorePassword(QStringLiteral("pw"));
        QPointer<frmremovepass> dialog = new frmremovepass(store);
        dialog->show();
        // Waits until the window is on screen so the Escape key event reaches it.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->txtPassword->setText(QStringLiteral("pw"));
        // Escape cancels even with the right password typed, and like a success it deletes the
        // dialog.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(store.IsPasswordSet());
    }
};

QTEST_MAIN(tst_frmremovepass)
#include "tst_frmremovepass.moc"
