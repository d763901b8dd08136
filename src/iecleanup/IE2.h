#pragma once

#include "iecleanup/PropertyBag.h"

#include <QDialog>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ShellNamespace;
class XQBrowseFolders;
struct AppContext;

// "Internet Explorer ": changes the folders Internet Explorer keeps its cache and its favorites
// in. Modeless, owned by the main window; reads the registry when it is created and writes only
// on "Save Default Directories". Destroyed when closed.
class IE2 : public QDialog {
    Q_OBJECT
public:
    explicit IE2(AppContext& ctx, QWidget* parent = nullptr);
    ~IE2() override;

    QGroupBox* Frame1 = nullptr;  // "Change Default Directories"
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;  // "Cache"
    QLineEdit* Text1 = nullptr;
    QToolButton* Command1 = nullptr;  // "..." for the cache
    QLabel* Label3 = nullptr;         // "Favorites"
    QLineEdit* Text3 = nullptr;
    QToolButton* Command4 = nullptr;  // "..." for the favorites
    XQBrowseFolders* XQBrowseFolders1 = nullptr;
    QPushButton* Command5 = nullptr;  // "Save Default Directories"
    QPushButton* Command6 = nullptr;  // "Cancel"

    // The picker's saved properties, as this window keeps them: a new instance's, marked as
    // changed once a property of the picker changes.
    PropertyBag XQProperties;
    bool PropertiesChanged = false;

private:
    void Form_Load();
    void Browse(QLineEdit* box);
    void Command5_Click();

    AppContext& m_ctx;
    std::unique_ptr<ShellNamespace> m_shell;
};
