/*
 * Drives the change-password dialog: its look, the order of its refusals, success, legacy
 * replacement, a failed write and the unreadable case. The dialog's three boxes are txtUserName
 * for the old password, txtPassword for the new one and Text1 for the retype, in that tab order.
 * The old password is checked first, then the new boxes are compared, then blank and unstorable
 * passwords are refused, and only after that is anything written. Each test builds its own fixture
 * and reads the machine hive text to see whether anything was written.
 */
#include "security/frmchangepass.h"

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

const QString kOld = QStringLiteral("Old Secret");
const QString kBlank = QStringLiteral("You cannot set a blank password!");
const QString kUnreadable = QStringLiteral(
    "The stored password cannot be read, so no password can be accepted.\r\n\r\n"
    "The value \"Password\" of HKEY_LOCAL_MACHINE\\Software\\Harnbeck Software\\Veltrane is "
    "missing or damaged. Remove the value \"Password Set\" of "
    "HKEY_CURRENT_USER\\Software\\Harnbeck Software\\Veltrane to turn the password off.");
const QString kNotStorable = QStringLiteral(
    "The password holds characters that Windows cannot store.\r\n\r\n"
    "Use only letters, digits and signs of the Western European character set "
    "(Windows-1252).");
// Note the two spaces after the full stop; messages are compared exactly.
const QString kNoMatch = QStringLiteral("The passwords entered do not match.  Please try again.");

// A machine whose password is kOld.
struct Protected {
    // m is declared before store, so it is built first and store gets a live registry; swapping
    // the two members would hand store a registry that is not yet constructed. Storing kOld also
    // sets the flag in the user hive.
    Protected() : m(AppFixture::ToolKey(), AppFixture::ToolKey()), store(m.machine.registry) {
        store.StorePassword(kOld);
    }
    AppFixture m;
    PasswordStore store;
};

}  // namespace

class tst_frmchangepass : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void looksLikeTheChangeDialog() {
        Protected p;
        frmchangepass dialog(p.store);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Change Password"));
        QCOMPARE(dialog.lblLabels[0]->text(), QStringLiteral("Enter old Password"));
        QCOMPARE(dialog.lblLabels[1]->text(), QStringLiteral("Enter New Password"));
        QCOMPARE(dialog.lblLabels[2]->text(), QStringLiteral("Retype New Password"));
        for (QLineEdit* box : {dialog.txtUserName, dialog.txtPassword, dialog.Text1})
            QCOMPARE(box->echoMode(), QLineEdit::Password);
        QCOMPARE(NextTabStop(dialog.txtUserName), dialog.txtPassword);
        QCOMPARE(NextTabStop(dialog.txtPassword), dialog.Text1);
        QCOMPARE(NextTabStop(dialog.Text1), dialog.cmdOK);
    }

    void refusals_data() {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("retyped");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("boxesAfter");
        // Rows follow the dialog's order of checks: the old password first, then a new-box
        // mismatch, then blank, then unstorable characters. boxesAfter shows which boxes each
        // refusal empties.
        QTest::newRow("wrong old password comes first")
            << QStringLiteral("old secret") << QStringLiteral("a") << QStringLiteral("b")
            << QStringLiteral("Incorrect password!") << int(vbInformation)
            << QStringLiteral("Veltrane")
            << QStringList{QString(), QStringLiteral("a"), QStringLiteral("b")};
        // "" against "b" counts as a mismatch, not a blank, because the comparison comes before
        // the blank check; both new boxes are emptied.
        QTest::newRow("one new box empty is a mismatch")
            << kOld << QString() << QStringLiteral("b") << kNoMatch << int(vbInformation)
            << QStringLiteral("Passwords Don't Match") << QStringList{kOld, QString(), QString()};
        QTest::newRow("blank new password")
            << kOld << QString() << QString() << kBlank << int(vbExclamation)
            << QStringLiteral("Veltrane") << QStringList{kOld, QString(), QString()};
        // Spaces only count as blank and, unlike a mismatch, leave the boxes as they were typed.
        QTest::newRow("spaces only are blank")
            << kOld << QStringLiteral("  ") << QStringLiteral("  ") << kBlank << int(vbExclamation)
            << QStringLiteral("Veltrane")
            << QStringList{kOld, QStringLiteral("  "), QStringLiteral("  ")};
        QTest::newRow("characters Windows cannot store")
            << kOld << QStringLiteral("\u4e2d") << QStringLiteral("\u4e2d") << kNotStorable
            << int(vbExclamation) << QStringLiteral("Veltrane")
            << QStringList{kOld, QStringLiteral("\u4e2d"), QStringLiteral("\u4e2d")};
    }

    void refusals() {
        QFETCH(QString, old);
        QFETCH(QString, newPassword);
        QFETCH(QString, retyped);
        QFETCH(QString, message);
        QFETCH(int, flags);
        QFETCH(QString, title);
        QFETCH(QStringList, boxesAfter);
        Protected p;
        // A snapshot that proves no refusal writes to the machine hive.
        const QByteArray before = p.m.systemHive();
        MessageBoxAnswers answers;
        frmchangepass dialog(p.store);
        dialog.show();
        dialog.txtUserName->setText(old);
        dialog.txtPassword->setText(newPassword);
        dialog.Text1->setText(retyped);
        dialog.cmdOK->click();
        QCOMPARE(answers.texts(), QStringList{message});
        QCOMPARE(answers.shown().first().flags, flags);
        QCOMPARE(answers.shown().first().title, title);
        const QStringList boxes{dialog.txtUserName->text(), dialog.txtPassword->text(),
                                dialog.Text1->text()};
        QCOMPARE(boxes, boxesAfter);
        QVERIFY(dialog.isVisible());
        QCOMPARE(p.m.systemHive(), before);
    }

    void rightOldPasswordAndMatchingNewOnes() {
        Protected p;
        MessageBoxAnswers answers;
        QPointer<frmchangepass> dialog = new frmchangepass(p.store);
        dialog->show();
        dialog->txtUserName->setText(kOld);
        dialog->txtPassword->setText(QStringLiteral("New One"));
        dialog->Text1->setText(QStringLiteral("New One"));
        dialog->cmdOK->click();
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("Password successfully changed.")});
        QCOMPARE(answers.shown().first().flags, int(vbInformation));
        // Success shows an information box and the dialog deletes itself; QTRY_VERIFY waits for
        // the deferred deletion.
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(p.store.Verify(QStringLiteral("New One")), PasswordStore::Verdict::Match);
        QCOMPARE(p.store.Verify(kOld), PasswordStore::Verdict::Mismatch);
    }

    // Proving the old password replaces an earlier version's readable form ("abc" stored as
    // "hij"), even when the new one is then refused.
    void provedEarlierPasswordIsReplaced() {
        AppFixture m(AppFixture::ToolKey("\"Password\"=\"hij\"\n"), AppFixture::PasswordFlag());
        PasswordStore store(m.machine.registry);
        MessageBoxAnswers answers;
        frmchangepass dialog(store);
        dialog.txtUserName->setText(QStringLiteral("abd"));
        // The new boxes are still empty, yet the wrong old password is reported first and the
        // legacy value stays.
        dialog.cmdOK->click();
        QVERIFY(m.systemHive().contains("\"Password\"=\"hij\""));
        dialog.txtUserName->setText(QStringLiteral("abc"));
        dialog.txtPassword->setText(QStringLiteral("new"));
        dialog.Text1->setText(QStringLiteral("other"));
        dialog.cmdOK->click();
        QCOMPARE(answers.texts(), (QStringList{QStringLiteral("Incorrect password!"), kNoMatch}));
        // The proved old password was hashed even though the mismatch refused the new one, so
        // "abc" still opens.
        QVERIFY(m.systemHive().contains("\"Password\"=\"$argon2id$"));
        QCOMPARE(store.Verify(QStringLiteral("abc")), PasswordStore::Verdict::Match);
    }

    void aPasswordThatCannotBeWrittenIsNotReportedAsChanged() {
        Protected p;
        const QByteArray before = p.m.systemHive();
        // While the fake server runs, saving fails, and the message names Wine as running.
        FakeWineServer wine(p.m.temp.dir());
        QVERIFY(wine.start());
        MessageBoxAnswers answers;
        frmchangepass dialog(p.store);
        dialog.show();
        dialog.txtUserName->setText(kOld);
        dialog.txtPassword->setText(QStringLiteral("New One"));
        dialog.Text1->setText(QStringLiteral("New One"));
        dialog.cmdOK->click();
        QCOMPARE(answers.shown().size(), 1);
        const QString text = answers.texts().first();
        QVERIFY2(text.startsWith(QStringLiteral("The password could not be saved.\r\n\r\n")) &&
                     text.contains(QStringLiteral("Wine is running")),
                 qPrintable(text));
        // A failed write gets a critical box, leaves the dialog open and keeps the old password
        // working.
        QCOMPARE(answers.shown().first().flags, int(vbCritical));
        QVERIFY(dialog.isVisible());
        wine.stop();
        QCOMPARE(p.m.systemHive(), before);
        QCOMPARE(p.store.Verify(kOld), PasswordStore::Verdict::Match);
    }

    void unreadablePasswordCannotBeChanged() {
        AppFixture m(AppFixture::ToolKey(), AppFixture::PasswordFlag());
        PasswordStore store(m.machine.registry);
        MessageBoxAnswers answers;
        frmchangepass dialog(store);
        // The old box is left empty; only the unreadable message appears, and nothing is written.
        dialog.txtPassword->setText(QStringLiteral("x"));
        dialog.Text1->setText(QStringLiteral("x"));
        dialog.cmdOK->click();
        QCOMPARE(answers.texts(), QStringList{kUnreadable});
        QVERIFY(!m.systemHive().contains("\"Password\""));
    }
};

QTEST_MAIN(tst_frmchangepass)
#include "tst_frmchangepass.moc"
