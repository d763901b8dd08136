/*
 * Base of the password dialogs. A subclass constructor calls AddBox for each box and then calls
 * FinishLayout once. FinishLayout adds the buttons, builds the layout and routes OK to the
 * subclass's cmdOK_Click. The dialog deletes itself when closed, and each time it is shown it
 * centres itself on its screen.
 */
#include "security/PasswordDialog.h"

#include "security/PasswordMessages.h"
#include "security/PasswordStore.h"
#include "stores/FailureLog.h"
#include "ui/modDialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <limits>

PasswordDialog::PasswordDialog(PasswordStore& store, const QString& caption, QWidget* parent)
    : QDialog(parent), m_store(store), m_grid(new QGridLayout) {
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Three slots for labels 0 to 2; AddBox fills the one it is given, so labelIndex must be in
    // that range.
    lblLabels = {nullptr, nullptr, nullptr};
}

QLineEdit* PasswordDialog::AddBox(int labelIndex, const QString& label) {
    auto* text = new QLabel(label, this);
    lblLabels[labelIndex] = text;
    auto* box = new QLineEdit(this);
    box->setEchoMode(QLineEdit::Password);
    // Lifts QLineEdit's default limit of 32767 characters.
    box->setMaxLength(std::numeric_limits<int>::max());
    // The mask character is "*", as the tool has always shown.
    box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    box->setMinimumWidth(200);
    text->setBuddy(box);
    // Each box goes on a new row below those already in the grid.
    const int row = m_grid->rowCount();
    m_grid->addWidget(text, row, 0);
    m_grid->addWidget(box, row, 1);
    m_boxes.append(box);
    return box;
}

void PasswordDialog::FinishLayout() {
    // Made after the boxes, so the buttons follow them in tab order.
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    // cmdOK_Click is private and pure virtual; the lambda reaches the subclass's version.
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(m_grid);
    outer->addSpacing(6);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    // Needs at least one AddBox before this call, since first() is taken on the boxes.
    m_boxes.first()->setFocus();
}

void PasswordDialog::ShowStoreFailure(const QString& message) {
    modDialogs::MsgBox(m_store.DescribeFailures(message), modDialogs::vbCritical,
                       modDialogs::AppTitle, this);
}

void PasswordDialog::showEvent(QShowEvent* event) {
    // Centred after the base show, when the frame size is known; without a screen the position
    // stays as it is.
    QDialog::showEvent(event);
    if (const QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->geometry().center());
        move(frame.topLeft());
    }
}
