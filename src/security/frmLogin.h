#pragma once

#include "security/PasswordDialog.h"

#include <functional>

// "Quorlex Login": asked for at start while a password is set. The right password opens the
// main window; closing the dialog otherwise ends the tool, as it is the only window then.
class frmLogin : public PasswordDialog {
    Q_OBJECT
public:
    // showMainWindow loads and shows the main window; false when the machine was refused.
    using ShowMainWindow = std::function<bool()>;

    frmLogin(PasswordStore& store, ShowMainWindow showMainWindow, QWidget* parent = nullptr);

    QLineEdit* txtPassword = nullptr;

private:
    void cmdOK_Click() override;

    ShowMainWindow m_showMainWindow;
};
