/*
 * Shows a shell folder's children as a grid of icons and keeps a browser-like history of item-ID
 * lists. Navigate2 drops any forward entries and appends the target, while GoBack and GoForward
 * only move the current index. Each of them refills the model through Show, which emits
 * NavigateComplete. Double-clicking an item that carries an ID list navigates into it.
 */
#include "ui/ShellFolderView.h"

#include "platform/shell/ShellNamespace.h"
#include "ui/ShellItemIcon.h"

#include <QListView>
#include <QStandardItemModel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The role under which each item keeps its child's ID list.
constexpr int kIdListRole = Qt::UserRole + 1;
constexpr int kIconSize = 32;

}  // namespace

ShellFolderView::ShellFolderView(const ShellNamespace& shell, QWidget* parent)
    : QWidget(parent), m_shell(shell) {
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("FolderItems"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWordWrap(true);
    m_list->setIconSize(QSize(kIconSize, kIconSize));
    // A fixed cell size, so every label wraps within the same width and the icons line up.
    m_list->setGridSize(QSize(92, 68));
    m_list->setSpacing(2);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::NoContextMenu);
    m_model = new QStandardItemModel(this);
    m_list->setModel(m_model);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    connect(m_list, &QListView::doubleClicked, this, &ShellFolderView::OnDoubleClicked);
}

void ShellFolderView::Navigate2(const QByteArray& target) {
    // Drops forward entries: with history [A,B,C] at B (index 1), it is cut to [A,B], then gets D,
    // giving [A,B,D] with current index 2.
    m_history.resize(m_current + 1);
    m_history.append(target);
    m_current = m_history.size() - 1;
    Show(target);
}

bool ShellFolderView::GoBack() {
    // At the first entry, or with no location, there is nothing to go back to.
    if (m_current <= 0) return false;
    --m_current;
    Show(m_history.at(m_current));
    return true;
}

bool ShellFolderView::GoForward() {
    // A negative index means no location yet; at the last entry there is nothing ahead.
    if (m_current < 0 || m_current + 1 >= m_history.size()) return false;
    ++m_current;
    Show(m_history.at(m_current));
    return true;
}

QByteArray ShellFolderView::LocationIdList() const {
    return m_current < 0 ? QByteArray() : m_history.at(m_current);
}

QStringList ShellFolderView::ItemNames() const {
    QStringList names;
    for (int row = 0; row < m_model->rowCount(); ++row) names << m_model->item(row)->text();
    return names;
}

void ShellFolderView::Show(const QByteArray& idList) {
    // Clearing removes the old rows along with their items.
    m_model->clear();
    const QStyle& style = *m_list->style();
    for (const ShellItem& entry : m_shell.children(idList)) {
        auto* item = new QStandardItem(ShellItemIcon(entry, style), entry.name);
        item->setEditable(false);
        item->setDragEnabled(false);
        item->setDropEnabled(false);
        item->setToolTip(entry.name);
        // Entries without an ID list get no role data, so double-clicking them does nothing.
        if (!entry.idList.isEmpty()) item->setData(entry.idList, kIdListRole);
        m_model->appendRow(item);
    }
    // Each folder shown starts at the top of its list.
    m_list->scrollToTop();
    emit NavigateComplete(idList);
}

void ShellFolderView::OnDoubleClicked(const QModelIndex& index) {
    const QByteArray target = index.data(kIdListRole).toByteArray();
    // An empty list, from an item without one, is ignored.
    if (!target.isEmpty()) Navigate2(target);
}
