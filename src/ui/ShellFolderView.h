#pragma once

#include <QByteArray>
#include <QList>
#include <QWidget>

class QListView;
class QModelIndex;
class QStandardItemModel;
class ShellNamespace;

// The view of one folder of the machine's shell namespace, as a file manager's icon view shows
// it: the folder's entries with their icons and names. It goes to a folder given as an item-ID
// list and steps back and forward through the folders it showed; double-clicking a folder, a
// drive or a virtual folder opens it. Read only: it opens no file and changes nothing.
class ShellFolderView : public QWidget {
    Q_OBJECT
public:
    explicit ShellFolderView(const ShellNamespace& shell, QWidget* parent = nullptr);

    // Shows the folder and makes it the newest page of the history, dropping the pages that
    // were ahead of the current one.
    void Navigate2(const QByteArray& target);
    // The page before or after the current one; false, and nothing changes, when there is none.
    bool GoBack();
    bool GoForward();

    // The item-ID list of the folder shown; empty before the first navigation.
    QByteArray LocationIdList() const;
    // The names of the entries shown, in their order.
    QStringList ItemNames() const;
    QListView* List() const { return m_list; }

signals:
    // A folder is shown (after a navigation, back or forward).
    void NavigateComplete(const QByteArray& idList);

private:
    void Show(const QByteArray& idList);
    void OnDoubleClicked(const QModelIndex& index);

    const ShellNamespace& m_shell;
    QListView* m_list;
    QStandardItemModel* m_model;
    QList<QByteArray> m_history;
    qsizetype m_current = -1;
};
