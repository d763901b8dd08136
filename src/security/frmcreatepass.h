#pragma once

#include "security/PasswordDialog.h"

// "Create Password": the password typed twice.
class frmcreatepass : public PasswordDialog {
    Q_OBJECT
public:
    explicit frmcreatepass(PasswordStore& store, QWidget* parent = nullptr);

    QLineEdit* txtUserName = nullptr;  // "Type password"
    QLineEdit* txtPassword = nullptr;  // "Retype password"

private:
    void cmdOK_Click() override;
};
