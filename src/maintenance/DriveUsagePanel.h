#pragma once

#include "maintenance/DiskUsage.h"
#include "ui/TaskPanel.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QQueue>
#include <QTimer>

#include <memory>

class DriveList;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct AppContext;

// Frame20, "Drive Usage": the size of every folder of a drive, as a tree that grows one level
// per click.
//
// Sizes are computed on threads of their own: nodes appear one by one as their sizes become
// known, and the window stays responsive. Clicks on nodes meanwhile wait their turn, as they
// would while the window was busy; "Process Drive" drops whatever was still to come.
class DriveUsagePanel : public TaskPanel {
    Q_OBJECT
public:
    explicit DriveUsagePanel(AppContext& ctx, QWidget* parent = nullptr);
    ~DriveUsagePanel() override;

    // "Process Drive".
    void cmdProcess_Click();
    // A click on a node of the tree.
    void trvDriveView_NodeClick(QTreeWidgetItem* node);
    // Lists the subfolders of mvPath ("" or "main" for the drive root, else a folder node's
    // key) of the drive mvDrive ("c:\") under its node.
    void ShowFolderList(const QString& mvDrive, const QString& mvPath);

    // No listing runs or waits.
    bool Idle() const { return !m_running && m_waiting.isEmpty(); }
    // The node with this key; the root for "main".
    QTreeWidgetItem* Node(const QString& key) const;
    QTreeWidgetItem* RootNode() const { return m_root; }

    DriveList* drvChoose = nullptr;
    QPushButton* cmdProcess = nullptr;
    QTreeWidget* trvDriveView = nullptr;
    QLabel* Label = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Every listing asked for has been shown.
    void idle();

private:
    struct Request {
        QString drive;
        QString folderKey;  // empty for the drive root
    };

    void Enqueue(const Request& request);
    void RunNext();
    void Poll();
    void AddNode(const UsageNode& node);
    void StopAll();

    AppContext& m_ctx;
    QList<QIcon> m_ilBrowse;  // images 1, 2 and 3 at indices 0, 1 and 2
    QTreeWidgetItem* m_root = nullptr;
    QHash<QString, QTreeWidgetItem*> m_nodes;
    QQueue<Request> m_waiting;
    std::unique_ptr<FolderList> m_running;
    QTimer m_poll;
};
