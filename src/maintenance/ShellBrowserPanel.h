#pragma once

#include "ui/TaskPanel.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QComboBox;
class QLabel;
class QToolButton;
class ShellFolderView;
class ShellNamespace;
struct AppContext;

// Frame23, "Shell Browser": the shell's special folders, one click away. The list names them;
// the view below shows the chosen folder's contents and Label20 its path.
class ShellBrowserPanel : public TaskPanel {
    Q_OBJECT
public:
    explicit ShellBrowserPanel(AppContext& ctx, QWidget* parent = nullptr);
    ~ShellBrowserPanel() override;

    // Fills cboShellFolders and opens the first folder, the desktop.
    void LoadContents() override;

    QComboBox* cboShellFolders = nullptr;
    QToolButton* Command33 = nullptr;  // "<<"
    QToolButton* Command34 = nullptr;  // ">>"
    ShellFolderView* ShellBrowser = nullptr;
    QLabel* Label20 = nullptr;

private:
    void cboShellFolders_Click();
    void ShellBrowser_NavigateComplete(const QByteArray& idList);

    AppContext& m_ctx;
    std::unique_ptr<ShellNamespace> m_shell;
    // The folder last chosen in the list, and what Label20 says of it.
    QByteArray m_chosenList;
    QString m_chosenNote;
};
