/*
 * Shows a drive's folders with their sizes in a tree, filling it one FolderList at a time. Process
 * Drive clears the tree, adds the root and queues the root's listing, and clicking a folder node
 * queues that folder's listing. Requests wait in m_waiting, and RunNext starts the next FolderList
 * once the current one is Done. Poll, fired by the timer or by the list's finish callback, adds
 * each ready node under the parent found by its key in m_nodes. StopAll drops the queue and stops
 * the running listing; the destructor and Process Drive call it first.
 */
#include "maintenance/DriveUsagePanel.h"

#include "stores/AppContext.h"
#include "ui/DriveList.h"
#include "ui/PanelFrame.h"
#include "ui/ilsIcons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace {

constexpr int kPollMs = 40;
// Data roles of the tree's items.
constexpr int KeyRole = Qt::UserRole;
// Set on marker items, so clicks and Enter on them are ignored.
constexpr int MarkerRole = Qt::UserRole + 1;

// ilBrowse: the root and every folder, a folder while selected, the marker.
QList<QIcon> LoadBrowseImages(const QString& appFolder) {
    QList<QIcon> images;
    for (const char* name : {"browse1.svg", "browse2.svg", "browse3.svg"}) {
        const QPixmap picture = LoadPicture(appFolder, QString::fromLatin1(name), 16);
        images.append(picture.isNull() ? QIcon() : QIcon(picture));
    }
    return images;
}

// An item's picture, with another one while it is selected.
QIcon NodeIcon(const QList<QIcon>& images, int image, int selectedImage) {
    // Image numbers count from 1; value() gives a null icon for an index out of range, and a
    // selectedImage of 0 adds no selected picture.
    QIcon icon = images.value(image - 1);
    if (selectedImage > 0) {
        const QPixmap selected = images.value(selectedImage - 1).pixmap(16);
        if (!selected.isNull()) icon.addPixmap(selected, QIcon::Selected);
    }
    return icon;
}

}  // namespace

DriveUsagePanel::DriveUsagePanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame20"), QStringLiteral("Drive Usage"), parent),
      m_ctx(ctx),
      m_ilBrowse(LoadBrowseImages(ctx.appFolder)) {
    drvChoose = new DriveList(ctx.prefix, this);
    drvChoose->setObjectName(QStringLiteral("drvChoose"));
    drvChoose->setMinimumWidth(160);
    cmdProcess =
        MakeButton(QStringLiteral("cmdProcess"), QStringLiteral("Process Drive"), {}, this);
    trvDriveView = new QTreeWidget(this);
    trvDriveView->setObjectName(QStringLiteral("trvDriveView"));
    trvDriveView->setHeaderHidden(true);
    trvDriveView->setColumnCount(1);
    trvDriveView->setIconSize(QSize(16, 16));
    trvDriveView->setUniformRowHeights(true);
    trvDriveView->installEventFilter(this);
    Label = new QLabel(
        QStringLiteral("Quorlex's Disk Space Usage will help  you determine which directories on "
                       "your hard drive are gobbling up all the space."),
        this);
    Label->setWordWrap(true);

    auto* driveLabel = new QLabel(QStringLiteral("Drive:"), this);
    driveLabel->setBuddy(drvChoose);
    auto* top = new QHBoxLayout;
    top->addWidget(driveLabel);
    top->addWidget(drvChoose);
    top->addStretch();
    top->addWidget(cmdProcess);

    PanelLayout layout(this);
    layout.addWidget(Label);
    layout.addLayout(top);
    layout.addWidget(trvDriveView, 1);

    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &DriveUsagePanel::Poll);
    connect(cmdProcess, &QPushButton::clicked, this, &DriveUsagePanel::cmdProcess_Click);
    connect(trvDriveView, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* node) { trvDriveView_NodeClick(node); });
}

bool DriveUsagePanel::eventFilter(QObject* watched, QEvent* event) {
    // Enter on the keyboard does to the current node what a click does.
    if (watched == trvDriveView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            trvDriveView_NodeClick(trvDriveView->currentItem());
            // Returning true consumes the key, so the tree does not act on it as well.
            return true;
        }
    }
    return TaskPanel::eventFilter(watched, event);
}

DriveUsagePanel::~DriveUsagePanel() {
    StopAll();
}

void DriveUsagePanel::StopAll() {
    m_waiting.clear();
    m_poll.stop();
    // Stop waits for the listing's threads before the list is destroyed.
    if (m_running) m_running->Stop();
    m_running.reset();
    unsetCursor();
}

void DriveUsagePanel::cmdProcess_Click() {
    StopAll();
    trvDriveView->clear();
    m_nodes.clear();
    m_root = new QTreeWidgetItem(trvDriveView, {DiskUsage::RootText(drvChoose->Drive())});
    m_root->setData(0, KeyRole, DiskUsage::RootKey);
    m_root->setIcon(0, NodeIcon(m_ilBrowse, 1, 0));
    m_root->setExpanded(true);
    // Painted at once, so the root shows before its first folders arrive.
    trvDriveView->repaint();
    ShowFolderList(drvChoose->Drive().left(2) + QLatin1Char('\\'), QString());
}

void DriveUsagePanel::trvDriveView_NodeClick(QTreeWidgetItem* node) {
    // A null item, as from Enter with no current node, and marker items do nothing.
    if (!node || node->data(0, MarkerRole).toBool()) return;
    const QString mvDrive = drvChoose->Drive().left(2) + QLatin1Char('\\');
    if (node == m_root) {
        // The root's key maps to the drive root, which is listed again; AddNode skips keys it
        // holds, so a repeat listing adds only folders that are new.
        ShowFolderList(mvDrive, DiskUsage::RootKey);
        return;
    }
    // A top-level folder named "main" is a folder like any other: it is told apart from the
    // root by being a folder node, not by its key.
    Enqueue({mvDrive, node->data(0, KeyRole).toString()});
}

void DriveUsagePanel::ShowFolderList(const QString& mvDrive, const QString& mvPath) {
    const std::optional<QString> folder = DiskUsage::FolderOfKey(mvPath);
    // A marker key yields no folder, so nothing is queued.
    if (folder) Enqueue({mvDrive, *folder});
}

QTreeWidgetItem* DriveUsagePanel::Node(const QString& key) const {
    if (key == DiskUsage::RootKey) return m_root;
    return m_nodes.value(key);
}

void DriveUsagePanel::Enqueue(const Request& request) {
    m_waiting.enqueue(request);
    // While a listing runs, the request waits; RunNext takes it up once the current one is done.
    if (!m_running) RunNext();
}

void DriveUsagePanel::RunNext() {
    m_running.reset();
    // An empty queue ends the work: timer off, cursor back, and idle is emitted.
    if (m_waiting.isEmpty()) {
        m_poll.stop();
        unsetCursor();
        emit idle();
        return;
    }
    const Request request = m_waiting.dequeue();
    setCursor(Qt::BusyCursor);
    // The regional format is read per listing, so each listing's sizes use the settings in force
    // when it starts.
    m_running = std::make_unique<FolderList>(m_ctx.prefix, request.drive, request.folderKey,
                                             RegionalFormat::Read(m_ctx.registry));
    m_running->Start(
        [this] { QMetaObject::invokeMethod(this, &DriveUsagePanel::Poll, Qt::QueuedConnection); });
    m_poll.start();
    // A listing without subfolders, or of a folder that cannot be opened, is done already.
    Poll();
}

void DriveUsagePanel::Poll() {
    if (!m_running) return;
    for (const UsageNode& node : m_running->Take()) AddNode(node);
    // RunNext is called from inside Poll, chaining straight to the next queued request.
    if (m_running->Done()) RunNext();
}

void DriveUsagePanel::AddNode(const UsageNode& node) {
    // The tree refuses a key it holds already.
    if (m_nodes.contains(node.key)) return;
    // An empty parentKey places the node under the root; a parent that is not in the tree drops
    // the node.
    QTreeWidgetItem* parent = node.parentKey.isEmpty() ? m_root : m_nodes.value(node.parentKey);
    if (!parent) return;
    auto* item = new QTreeWidgetItem(parent, {node.text});
    item->setData(0, KeyRole, node.key);
    item->setData(0, MarkerRole, node.image == 3);
    item->setIcon(0, NodeIcon(m_ilBrowse, node.image, node.selectedImage));
    m_nodes.insert(node.key, item);
    // The root is expanded already; a folder expands so its new children show.
    if (parent != m_root) parent->setExpanded(true);
}
