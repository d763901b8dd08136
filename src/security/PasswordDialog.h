#pragma once

#include <QDialog>
#include <QList>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class PasswordStore;

// What the four password dialogs share: masked boxes without a length limit, cmdOK as the
// default button (Enter), cmdCancel as the cancel button (Escape), centred on the screen.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QList<QLabel*> lblLabels;  // by index, from the top; unused indexes are null

protected:
    PasswordDialog(PasswordStore& store, const QString& caption, QWidget* parent);

    // A label with its masked box on the next row; the label is the box's buddy.
    QLineEdit* AddBox(int labelIndex, const QString& label);
    // Adds cmdOK and cmdCancel after the boxes and lays the dialog out.
    void FinishLayout();
    // The message for a failed store or removal, naming what could not be written.
    void ShowStoreFailure(const QString& message);

    void showEvent(QShowEvent* event) override;

    PasswordStore& m_store;

private:
    virtual void cmdOK_Click() = 0;

    QGridLayout* m_grid;
    QList<QLineEdit*> m_boxes;
};
