#include "security/frmLogin.h"

#include "security/PasswordMessages.h"
#include "security/PasswordStore.h"
#include "ui/modDialogs.h"

#include <QLineEdit>

using namespace modDialogs;

frmLogin::frmLogin(PasswordStore& store, std::function<void()> showMainWindow, QWidget* parent)
    : PasswordDialog(store, PasswordMessages::LoginCaption, parent),
      m_showMainWindow(std::move(showMainWindow)) {
    txtPassword = AddBox(1, QStringLiteral("&Password:"));
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    FinishLayout();
}

void frmLogin::cmdOK_Click() {
    switch (m_store.Verify(txtPassword->text(), true)) {
        case PasswordStore::Verdict::Match:
            // The main window first: closing the only window would end the tool.
            m_showMainWindow();
            close();
            return;
        case PasswordStore::Verdict::Mismatch:
            txtPassword->clear();
            MsgBox(PasswordMessages::LoginIncorrect, vbExclamation, AppTitle, this);
            return;
        case PasswordStore::Verdict::Unreadable:
            txtPassword->clear();
            MsgBox(PasswordMessages::Unreadable, vbExclamation, AppTitle, this);
            return;
    }
}
