#include "security/frmremovepass.h"

#include "security/PasswordMessages.h"
#include "security/PasswordStore.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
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
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void looksLikeTheRemoveDialog() {
        AppFixture m(AppFixture::ToolKey(), AppFixture::ToolKey());
        PasswordStore store(m.machine.registry);
        frmremovepass dialog(store);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Remove Password"));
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
        dialog.txtPassword->setText(QStringLiteral("PW"));
        dialog.cmdOK->click();
        QCOMPARE(answers.texts(),
                 QStringList{QStringLiteral("Incorrect Password.  Please try again.")});
        QCOMPARE(answers.shown().first().flags, int(vbInformation));
        QCOMPARE(answers.shown().first().title, QStringLiteral("Incorrect Password"));
        QVERIFY(dialog.txtPassword->text().isEmpty());
        QVERIFY(dialog.isVisible());
        QVERIFY(store.IsPasswordSet());
    }

    void rightPasswordRemovesProtection() {
        AppFixture m(AppFixture::ToolKey(), AppFixture::ToolKey());
        PasswordStore store(m.machine.registry);
        store.StorePassword(QStringLiteral("pw"));
        MessageBoxAnswers answers;
        QPointer<frmremovepass> dialog = new frmremovepass(store);
        dialog->show();
        dialog->txtPassword->setText(QStringLiteral("pw"));
        QTest::keyClick(dialog->txtPassword, Qt::Key_Return);
        QCOMPARE(answers.texts(),
                 QStringList{QStringLiteral("Password protection successfully removed!")});
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!m.systemHive().contains("\"Password\""));
        QVERIFY(!m.userHive().contains("Password Set"));
    }

    void escapeChangesNothing() {
        AppFixture m(AppFixture::ToolKey(), AppFixture::ToolKey());
        PasswordStore store(m.machine.registry);
        store.StorePassword(QStringLiteral("pw"));
        QPointer<frmremovepass> dialog = new frmremovepass(store);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->txtPassword->setText(QStringLiteral("pw"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(store.IsPasswordSet());
    }
};

QTEST_MAIN(tst_frmremovepass)
#include "tst_frmremovepass.moc"
