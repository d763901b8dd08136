/*
 * Remove Password dialog: a match from Verify lets ClearPassword delete both the password and the
 * flag.
 */
#include "security/frmremovepass.h"

#include "security/PasswordMessages.h"
#include "security/PasswordStore.h"
#include "ui/modDialogs.h"

#include <QLineEdit>

using namespace modDialogs;

frmremovepass::frmremovepass(PasswordStore& store, QWidget* parent)
    : PasswordDialog(store, PasswordMessages::RemoveCaption, parent) {
    txtPassword = AddBox(1, QStringLiteral("&Password:"));
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    FinishLayout();
}

void frmremovepass::cmdOK_Click() {
    switch (m_store.Verify(txtPassword->text())) {
        case PasswordStore::Verdict::Match:
            // If either deletion failed, the dialog stays open and the message names what could
            // not be written.
            if (!m_store.ClearPassword()) {
                ShowStoreFailure(PasswordMessages::NotRemoved);
                return;
            }
            MsgBox(PasswordMessages::Removed, vbInformation, AppTitle, this);
            close();
            // Closing deletes the dialog, as PasswordDialog sets it up.
            return;
        case PasswordStore::Verdict::Mismatch:
            // A mismatch or an unreadable value empties the box for another try.
            txtPassword->clear();
            MsgBox(PasswordMessages::RemoveIncorrect, vbInformation,
                   PasswordMessages::RemoveIncorrectCaption, this);
            return;
        case PasswordStore::Verdict::Unreadable:
            txtPassword->clear();
            MsgBox(PasswordMessages::Unreadable, vbExclamation, AppTitle, this);
            return;
    }
}
