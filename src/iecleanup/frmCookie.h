#pragma once

#include <QDialog>

class CheckBoxList;
class QGroupBox;
class QLabel;
class QPushButton;
struct AppContext;

// "Cookie Cleaner": the cookies of the URL cache, each with a check box, and the removal of the
// ticked ones. The cache eraser fills it, writes its count and shows it; nothing else opens it.
// A single instance: loaded hidden when the eraser fills its list, destroyed when closed.
class frmCookie : public QDialog {
    Q_OBJECT
public:
    // The window, loaded (hidden, without owner) when it is not.
    static frmCookie* Load(AppContext& ctx);
    // The window while it is loaded, else nullptr.
    static frmCookie* Instance();
    // Shows it modeless, owned by owner.
    void ShowOwned(QWidget* owner);

    QGroupBox* Frame1 = nullptr;
    CheckBoxList* ListView1 = nullptr;
    QLabel* Label1 = nullptr;         // "Total Cookies Found:  " and the count
    QPushButton* Command1 = nullptr;  // "Remove Selected Cookies"
    QPushButton* Command2 = nullptr;  // "Select All"
    QPushButton* Command3 = nullptr;  // "Unselect All"
    QPushButton* Command4 = nullptr;  // "Close This Window"

    // The count label's text for n cookies, grouped as the machine's regional settings say.
    static QString CountText(AppContext& ctx, qint64 n);

private:
    explicit frmCookie(AppContext& ctx);
    void Command1_Click();
    void SetAllChecked(bool checked);

    AppContext& m_ctx;
};
