/*
 * Create Password dialog: both entries must agree, then StorePassword keeps the password. A blank
 * password is allowed here, unlike in a change.
 */
#include "security/frmcreatepass.h"

#include "security/PasswordMessages.h"
#include "security/PasswordStore.h"
#include "ui/modDialogs.h"

#include <QLineEdit>

using namespace modDialogs;

frmcreatepass::frmcreatepass(PasswordStore& store, QWidget* parent)
    : PasswordDialog(store, PasswordMessages::CreateCaption, parent) {
    txtUserName = AddBox(0, QStringLiteral("Type password"));
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    txtPassword = AddBox(1, QStringLiteral("Retype password"));
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    FinishLayout();
}

void frmcreatepass::cmdOK_Click() {
    // No password is verified first, and whether one is already set is not checked.
    if (txtUserName->text() != txtPassword->text()) {
        // Both boxes are emptied so the pair is typed again.
        txtPassword->clear();
        txtUserName->clear();
        MsgBox(PasswordMessages::NoMatch, vbInformation, PasswordMessages::NoMatchCaption, this);
        return;
    }
    // A blank password (empty or spaces only) is accepted here and stored as the empty one.
    switch (m_store.StorePassword(txtPassword->text())) {
        // A refusal leaves the dialog open with the typed text kept.
        case PasswordStore::StoreResult::NotStorable:
            MsgBox(PasswordMessages::NotStorable, vbExclamation, AppTitle, this);
            return;
        case PasswordStore::StoreResult::Failed:
            ShowStoreFailure(PasswordMessages::NotSaved);
            return;
        // Only a stored password closes the dialog.
        case PasswordStore::StoreResult::Stored:
            MsgBox(PasswordMessages::Set, vbInformation, AppTitle, this);
            close();
            return;
    }
}
