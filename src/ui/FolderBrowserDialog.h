#pragma once

#include <QByteArray>
#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class ShellNamespace;

// The shell's folder browser: a tree of the machine's namespace under a root folder, a title,
// an optional status line, OK and Cancel. A callback hears when the dialog is ready and each
// time the selection changes, and may then select a folder by its path, set the status line and
// enable or disable OK.
class FolderBrowserDialog : public QDialog {
    Q_OBJECT
public:
    enum Flags : int {
        BIF_RETURNONLYFSDIRS = 0x0001,  // OK only for folders with a file-system path
        BIF_STATUSTEXT = 0x0004,        // a status line under the title
    };
    enum Notification : int {
        BFFM_INITIALIZED = 1,
        BFFM_SELCHANGED = 2,  // lParam: the new selection's item-ID list
    };
    // Its answer is ignored, as the dialog ignores it.
    using Callback =
        std::function<int(FolderBrowserDialog& dialog, int uMsg, const QByteArray& lParam)>;

    struct BrowseInfo {
        QWidget* hwndOwner = nullptr;
        QByteArray pidlRoot;  // empty: the desktop
        QString lpszTitle;
        int ulFlags = 0;
        Callback lpfn;
    };

    // Shows the dialog modal to its owner; the chosen folder's item-ID list, or nullopt when
    // the user cancels.
    static std::optional<QByteArray> Browse(const ShellNamespace& shell, const BrowseInfo& info);

    // What the callback may send.
    void SetSelection(const QString& path);  // a DOS path; a folder not in the tree changes nothing
    void SetStatusText(const QString& text);
    void EnableOK(bool enable);

    QByteArray SelectedIdList() const;
    // Selects the folder of this item-ID list, opening the tree down to it; false when the tree
    // under the root holds no such folder.
    bool SelectIdList(const QByteArray& idList);

    QLabel* TitleLabel = nullptr;
    QLabel* StatusLabel = nullptr;
    QTreeWidget* FolderTree = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    FolderBrowserDialog(const ShellNamespace& shell, const BrowseInfo& info);

    QTreeWidgetItem* AddFolder(QTreeWidgetItem* parent, const QString& name, const QIcon& icon,
                               const QByteArray& idList);
    void FillChildren(QTreeWidgetItem* item);
    void OnSelectionChanged();

    const ShellNamespace& m_shell;
    BrowseInfo m_info;
    bool m_initialized = false;
};
