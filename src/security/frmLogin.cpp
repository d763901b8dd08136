/*
 * Login dialog: its one box is checked with Verify, and a match hands over to the main window
 * before the dialog closes.
 */
#include "security/frmLogin.h"

#include "security/PasswordMessages.h"
#include "security/PasswordStore.h"
#include "ui/modDialogs.h"

#include <QLineEdit>

using namespace modDialogs;

frmLogin::frmLogin(PasswordStore& store, ShowMainWindow showMainWindow, QWidget* parent)
    : PasswordDialog(store, PasswordMessages::LoginCaption, parent),
      m_showMainWindow(std::move(showMainWindow)) {
    txtPassword = AddBox(1, QStringLiteral("&Password:"));
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    FinishLayout();
}

void frmLogin::cmdOK_Click() {
    // Read once, so the same text is verified and, once the machine is accepted, passed to
    // ReplaceLegacy.
    const QString typed = txtPassword->text();
    switch (m_store.Verify(typed)) {
        case PasswordStore::Verdict::Match:
            // The main window first: closing the only window would end the tool. A machine the
            // tool refuses is left exactly as it was.
            if (m_showMainWindow()) m_store.ReplaceLegacy(typed);
            close();
            return;
        case PasswordStore::Verdict::Mismatch:
            // A mismatch or an unreadable value empties the box and keeps the dialog open for
            // another try.
            txtPassword->clear();
            MsgBox(PasswordMessages::LoginIncorrect, vbExclamation, AppTitle, this);
            return;
        case PasswordStore::Verdict::Unreadable:
            txtPassword->clear();
            MsgBox(PasswordMessages::Unreadable, vbExclamation, AppTitle, this);
            return;
    }
}
