/*
 * Drives the create-password dialog: its look, mismatch handling, storing, the empty password,
 * unstorable characters, a failed write and Cancel. txtUserName takes the password and txtPassword
 * the retype. OK is the default button, so Return in the retype box submits. Success stores the
 * hash, sets the flag in the user hive, shows one information box, and then the dialog deletes
 * itself. Unlike the change dialog, this one accepts an empty password.
 */
#include "security/frmcreatepass.h"

#include "security/PasswordStore.h"
#include "support/AppFixture.h"
#include "support/FocusChain.h"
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

namespace {

const QString kNoMatch = QStringLiteral("The passwords entered do not match.  Please try again.");
const QString kNotStorable = QStringLiteral(
    "The password holds characters that Windows cannot store.\r\n\r\n"
    "Use only letters, digits and signs of the Western European character set "
    "(Windows-1252).");

}  // namespace

class tst_frmcreatepass : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void looksLikeTheCreateDialog() {
        // Both hives hold the tool key and no password.
        AppFixture m(AppFixture::ToolKey(), AppFixture::ToolKey());
        PasswordStore store(m.machine.registry);
        frmcreatepass dialog(store);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create Password"));
        QCOMPARE(dialog.lblLabels[0]->text(), QStringLiteral("Type password"));
        QCOMPARE(dialog.lblLabels[1]->text(), QStringLiteral("Retype password"));
        QCOMPARE(dialog.txtUserName->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.txtPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(NextTabStop(dialog.txtUserName), dialog.txtPassword);
        QCOMPARE(NextTabStop(dialog.txtPassword), dialog.cmdOK);
        QVERIFY(dialog.cmdOK->isDefault());
    }

    void mismatchEmptiesBothBoxes() {
        AppFixture m(AppFixture::ToolKey(), AppFixture::ToolKey());
        PasswordStore store(m.machine.registry);
        MessageBoxAnswers answers;
        QPointer<frmcreatepass> dialog = new frmcreatepass(store);
        dialog->show();
        dialog->txtUserName->setText(QStringLiteral("Apple"));
        // Case matters: "Apple" and "apple" differ, so both boxes are emptied and nothing is
        // stored.
        dialog->txtPassword->setText(QStringLiteral("apple"));
        dialog->cmdOK->click();
        QCOMPARE(answers.texts(), QStringList{kNoMatch});
        QCOMPARE(answers.shown().first().flags, int(vbInformation));
        QCOMPARE(answers.shown().first().title, QStringLiteral("Passwords Don't Match"));
        QVERIFY(dialog->txtUserName->text().isEmpty());
        QVERIFY(dialog->txtPassword->text().isEmpty());
        QVERIFY(dialog->isVisible());
        QVERIFY(!store.IsPasswordSet());
        // The dialog stays open after a mismatch, so the test has to delete it.
        delete dialog;
    }

    void matchingPasswordsAreStored() {
        AppFixture m(AppFixture::ToolKey(), AppFixture::ToolKey());
        PasswordStore store(m.machine.registry);
        MessageBoxAnswers answers;
        QPointer<frmcreatepass> dialog = new frmcreatepass(store);
        dialog->show();
        dialog->txtUserName->setText(QStringLiteral("Apple"));
        dialog->txtPassword->setText(QStringLiteral("Apple"));
        // Return submits through the default OK button.
        QTest::keyClick(dialog->txtPassword, Qt::Key_Return);
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("Password successfully set.")});
        QCOMPARE(answers.shown().first().flags, int(vbInformation));
        QCOMPARE(answers.shown().first().title, QStringLiteral("Veltrane"));
        QTRY_VERIFY(dialog.isNull());
        // The flag is written as a DWORD of 1, the only value the store reads as on.
        QVERIFY(m.userHive().contains("\"Password Set\"=dword:00000001"));
        QCOMPARE(store.Verify(QStringLiteral("Apple")), PasswordStore::Verdict::Match);
    }

    void emptyPasswordIsAccepted() {
        AppFixture m(AppFixture::ToolKey(), AppFixture::ToolKey());
        PasswordStore store(m.machine.registry);
        MessageBoxAnswers answers;
        frmcreatepass dialog(store);
        // Both boxes start empty, so OK stores the blank password.
        dialog.cmdOK->click();
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("Password successfully set.")});
        QVERIFY(store.IsPasswordSet());
        QCOMPARE(store.Verify(QString()), PasswordStore::Verdict::Match);
    }

    void unstorableCharactersAreRefused() {
        AppFixture m(AppFixture::ToolKey(), AppFixture::ToolKey());
        PasswordStore store(m.machine.registry);
        MessageBoxAnswers answers;
        frmcreatepass dialog(store);
        // Cyrillic letters lie outside Windows-1252, so the store refuses them and writes nothing.
        dialog.txtUserName->setText(QStringLiteral("\u0416\u0416"));
        dialog.txtPassword->setText(QStringLiteral("\u0416\u0416"));
        dialog.cmdOK->click();
        QCOMPARE(answers.texts(), QStringList{kNotStorable});
        QVERIFY(!store.IsPasswordSet());
        QVERIFY(!m.systemHive().contains("\"Password\""));
    }

    void aPasswordThatCannotBeWrittenIsNotReportedAsSet() {
        AppFixture m(AppFixture::ToolKey(), AppFixture::ToolKey());
        PasswordStore store(m.machine.registry);
        // While this fake server runs, saving fails; the dialog must report this in a critical box
        // and stay open.
        FakeWineServer wine(m.temp.dir());
        QVERIFY(wine.start());
        MessageBoxAnswers answers;
        frmcreatepass dialog(store);
        dialog.show();
        dialog.txtUserName->setText(QStringLiteral("pw"));
        dialog.txtPassword->setText(QStringLiteral("pw"));
        dialog.cmdOK->click();
        QCOMPARE(answers.shown().size(), 1);
        const QString text = answers.texts().first();
        QVERIFY2(text.startsWith(QStringLiteral("The password could not be saved.\r\n\r\n")) &&
                     text.contains(QStringLiteral("Wine is running")),
                 qPrintable(text));
        QCOMPARE(answers.shown().first().flags, int(vbCritical));
        QVERIFY(dialog.isVisible());
        wine.stop();
        // The failed write left the flag off.
        QVERIFY(!store.IsPasswordSet());
    }

    void cancelChangesNothing() {
        AppFixture m(AppFixture::ToolKey(), AppFixture::ToolKey());
        PasswordStore store(m.machine.registry);
        // Cancel must leave the user hive, where the flag lives, unchanged.
        const QByteArray before = m.userHive();
        QPointer<frmcreatepass> dialog = new frmcreatepass(store);
        dialog->show();
        dialog->txtUserName->setText(QStringLiteral("a"));
        dialog->txtPassword->setText(QStringLiteral("a"));
        dialog->cmdCancel->click();
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(m.userHive(), before);
    }
};

QTEST_MAIN(tst_frmcreatepass)
#include "tst_frmcreatepass.moc"
