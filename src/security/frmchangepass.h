#pragma once

#include "security/PasswordDialog.h"

// "Change Password": the old password, then the new one typed twice.
class frmchangepass : public PasswordDialog {
    Q_OBJECT
public:
    explicit frmchangepass(PasswordStore& store, QWidget* parent = nullptr);

    QLineEdit* txtUserName = nullptr;  // "Enter old Password"
    QLineEdit* txtPassword = nullptr;  // "Enter New Password"
    QLineEdit* Text1 = nullptr;        // "Retype New Password"

private:
    void cmdOK_Click() override;
};
