/*
 * Change Password dialog. The old password must pass Verify before anything else is looked at.
 * Then the two new entries must agree and not be blank, and the new one is kept through
 * StorePassword. Any refusal leaves the dialog open.
 */
#include "security/frmchangepass.h"

#include "security/PasswordMessages.h"
#include "security/PasswordStore.h"
#include "ui/modDialogs.h"

#include <QLineEdit>

using namespace modDialogs;

frmchangepass::frmchangepass(PasswordStore& store, QWidget* parent)
    : PasswordDialog(store, PasswordMessages::ChangeCaption, parent) {
    txtUserName = AddBox(0, QStringLiteral("Enter old Password"));
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    txtPassword = AddBox(1, QStringLiteral("Enter New Password"));
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    Text1 = AddBox(2, QStringLiteral("Retype New Password"));
    Text1->setObjectName(QStringLiteral("Text1"));
    FinishLayout();
}

void frmchangepass::cmdOK_Click() {
    switch (m_store.Verify(txtUserName->text())) {
        case PasswordStore::Verdict::Unreadable:
            // Only the old box is emptied; the new entries stay as typed.
            txtUserName->clear();
            MsgBox(PasswordMessages::Unreadable, vbExclamation, AppTitle, this);
            return;
        case PasswordStore::Verdict::Mismatch:
            txtUserName->clear();
            MsgBox(PasswordMessages::OldIncorrect, vbInformation, AppTitle, this);
            return;
        case PasswordStore::Verdict::Match:
            // Proved: the old password no longer stays in the earlier readable form, whatever
            // becomes of the new one.
            m_store.ReplaceLegacy(txtUserName->text());
            break;
    }
    // Checked before blankness, so two different entries get the mismatch message even when one is
    // blank.
    if (txtPassword->text() != Text1->text()) {
        txtPassword->clear();
        Text1->clear();
        MsgBox(PasswordMessages::NoMatch, vbInformation, PasswordMessages::NoMatchCaption, this);
        return;
    }
    // Spaces only would be stored as the empty password: that is a blank password too.
    if (PasswordStore::IsBlank(txtPassword->text()) || PasswordStore::IsBlank(Text1->text())) {
        MsgBox(PasswordMessages::Blank, vbExclamation, AppTitle, this);
        return;
    }
    // Text1 equals txtPassword at this point.
    switch (m_store.StorePassword(Text1->text())) {
        case PasswordStore::StoreResult::NotStorable:
            MsgBox(PasswordMessages::NotStorable, vbExclamation, AppTitle, this);
            return;
        // A failed save keeps the dialog open, and the message names what could not be written.
        case PasswordStore::StoreResult::Failed:
            ShowStoreFailure(PasswordMessages::NotSaved);
            return;
        case PasswordStore::StoreResult::Stored:
            MsgBox(PasswordMessages::Changed, vbInformation, AppTitle, this);
            close();
            return;
    }
}
