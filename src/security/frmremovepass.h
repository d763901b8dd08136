#pragma once

#include "security/PasswordDialog.h"

// "Remove Password": the current password turns protection off.
class frmremovepass : public PasswordDialog {
    Q_OBJECT
public:
    explicit frmremovepass(PasswordStore& store, QWidget* parent = nullptr);

    QLineEdit* txtPassword = nullptr;

private:
    void cmdOK_Click() override;
};
