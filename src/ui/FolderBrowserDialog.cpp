/*
 * Builds a folder tree that is filled lazily. Each tree item keeps its item-ID list under
 * kIdListRole. FillChildren asks the shell namespace for an item's children only when the item is
 * expanded or walked through, and kFilledRole marks it so the question is asked once. Browse
 * builds the dialog, sends BFFM_INITIALIZED, then runs it modally. After that, each change of
 * current item runs OnSelectionChanged, which applies the OK rule and forwards BFFM_SELCHANGED.
 * SelectIdList reaches a folder by descending through items whose lists are prefixes of the
 * target.
 */
#include "ui/FolderBrowserDialog.h"

#include "platform/shell/ItemIdList.h"
#include "platform/shell/ShellNamespace.h"
#include "ui/ShellItemIcon.h"
#include "ui/modDialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kIdListRole = Qt::UserRole + 1;
// Set on an item once its children have been fetched from the shell.
constexpr int kFilledRole = Qt::UserRole + 2;

// Whether `list` is `ancestor` or lies below it.
bool startsWith(const QList<ItemIdList::Item>& list, const QList<ItemIdList::Item>& ancestor) {
    // An empty ancestor is a prefix of every list, and a longer one is a prefix of none.
    if (ancestor.size() > list.size()) return false;
    for (qsizetype i = 0; i < ancestor.size(); ++i)
        if (list.at(i) != ancestor.at(i)) return false;
    return true;
}

}  // namespace

FolderBrowserDialog::FolderBrowserDialog(const ShellNamespace& shell, const BrowseInfo& info)
    : QDialog(info.hwndOwner), m_shell(shell), m_info(info) {
    setObjectName(QStringLiteral("FolderBrowserDialog"));
    setWindowTitle(QStringLiteral("Browse for Folder"));
    // Takes the colours set for the next system dialog, as the shell's own dialog does.
    modDialogs::MarkSystemDialog(this);

    TitleLabel = new QLabel(info.lpszTitle, this);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setWordWrap(true);
    TitleLabel->setVisible(!info.lpszTitle.isEmpty());
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setVisible(info.ulFlags & BIF_STATUSTEXT);
    FolderTree = new QTreeWidget(this);
    FolderTree->setObjectName(QStringLiteral("FolderTree"));
    FolderTree->setHeaderHidden(true);
    FolderTree->setRootIsDecorated(true);
    FolderTree->setAccessibleName(QStringLiteral("Folders"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TitleLabel);
    layout->addWidget(StatusLabel);
    layout->addWidget(FolderTree, 1);
    layout->addLayout(buttons);
    resize(320, 360);

    // An empty root means the desktop, given as an item-ID list built from no items.
    const QByteArray root = info.pidlRoot.isEmpty() ? ItemIdList::Make({}) : info.pidlRoot;
    ShellItem rootItem;
    rootItem.kind = ShellItem::VirtualFolder;
    // The root's kind picks its icon: no items gives the desktop folder, a list with a file-system
    // path gives a plain folder, and anything else stays virtual.
    if (ItemIdList::Split(root).isEmpty())
        rootItem.csidl = CSIDL_DESKTOP;
    else if (!shell.pathFromIdList(root).isEmpty())
        rootItem.kind = ShellItem::Folder;
    QTreeWidgetItem* top =
        AddFolder(nullptr, shell.displayName(root), ShellItemIcon(rootItem, *style()), root);
    // The root is filled and expanded so that its first level shows at once.
    FillChildren(top);
    top->setExpanded(true);
    FolderTree->setCurrentItem(top);
    // Called directly because the signals are not connected yet. m_initialized is still false, so
    // this only applies the OK rule to the root and does not call the callback.
    OnSelectionChanged();

    // Connected after the initial setup, so the root's expansion and selection above reached no
    // slots.
    connect(FolderTree, &QTreeWidget::itemExpanded, this, &FolderBrowserDialog::FillChildren);
    connect(FolderTree, &QTreeWidget::currentItemChanged, this,
            &FolderBrowserDialog::OnSelectionChanged);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<QByteArray> FolderBrowserDialog::Browse(const ShellNamespace& shell,
                                                      const BrowseInfo& info) {
    FolderBrowserDialog dialog(shell, info);
    // Set before the callback runs, so a SetSelection made while handling BFFM_INITIALIZED is
    // reported as BFFM_SELCHANGED.
    dialog.m_initialized = true;
    if (info.lpfn) info.lpfn(dialog, BFFM_INITIALIZED, QByteArray());
    // Cancel or closing the dialog gives nullopt. Accepting returns the current item's list, which
    // is empty if no item is current.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.SelectedIdList();
}

QTreeWidgetItem* FolderBrowserDialog::AddFolder(QTreeWidgetItem* parent, const QString& name,
                                                const QIcon& icon, const QByteArray& idList) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FolderTree);
    item->setText(0, name);
    item->setIcon(0, icon);
    item->setData(0, kIdListRole, idList);
    // An expand arrow is shown before the children are known so the user can open the folder;
    // FillChildren removes it from folders that turn out empty.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void FolderBrowserDialog::FillChildren(QTreeWidgetItem* item) {
    // Re-expanding neither queries the shell again nor adds the children twice.
    if (item->data(0, kFilledRole).toBool()) return;
    item->setData(0, kFilledRole, true);
    for (const ShellItem& child : m_shell.children(item->data(0, kIdListRole).toByteArray())) {
        // Only folders are listed: files, trashed items and entries without an ID list could not
        // be selected or opened.
        if (child.kind == ShellItem::File || child.kind == ShellItem::TrashedItem ||
            child.idList.isEmpty())
            continue;
        AddFolder(item, child.name, ShellItemIcon(child, *style()), child.idList);
    }
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void FolderBrowserDialog::SetSelection(const QString& path) {
    // A path the shell cannot turn into an ID list changes nothing.
    if (const std::optional<QByteArray> list = m_shell.idListFromPath(path)) SelectIdList(*list);
}

bool FolderBrowserDialog::SelectIdList(const QByteArray& idList) {
    const QList<ItemIdList::Item> target = ItemIdList::Split(idList);
    QTreeWidgetItem* item = FolderTree->topLevelItem(0);
    if (!item) return false;
    const auto itemsOf = [](const QTreeWidgetItem* i) {
        return ItemIdList::Split(i->data(0, kIdListRole).toByteArray());
    };
    // A target outside the root selects nothing.
    if (!startsWith(target, itemsOf(item))) return false;
    // Descends one level at a time. For root [A] and target [A,B,C], it fills A and moves to child
    // [A,B], then fills that and moves to [A,B,C], where it stops.
    while (itemsOf(item) != target) {
        // Children are fetched here so branches the user never opened can still be searched.
        FillChildren(item);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i)
            if (startsWith(target, itemsOf(item->child(i)))) next = item->child(i);
        // With no child on the path the selection stays as it was, but folders opened on the way
        // stay open.
        if (!next) return false;
        // Expanding emits itemExpanded, and FillChildren returns at once because the item is
        // already filled.
        item->setExpanded(true);
        item = next;
    }
    // Changing the current item emits currentItemChanged, so OnSelectionChanged runs and the
    // callback hears of the new selection.
    FolderTree->setCurrentItem(item);
    FolderTree->scrollToItem(item);
    return true;
}

QByteArray FolderBrowserDialog::SelectedIdList() const {
    const QTreeWidgetItem* item = FolderTree->currentItem();
    return item ? item->data(0, kIdListRole).toByteArray() : QByteArray();
}

void FolderBrowserDialog::SetStatusText(const QString& text) {
    StatusLabel->setText(text);
}

void FolderBrowserDialog::EnableOK(bool enable) {
    OKButton->setEnabled(enable);
}

void FolderBrowserDialog::OnSelectionChanged() {
    const QByteArray selected = SelectedIdList();
    // Only with this flag does OK follow the selection: a folder without a file-system path, such
    // as a virtual one, disables it. Otherwise OK keeps whatever EnableOK last set.
    if (m_info.ulFlags & BIF_RETURNONLYFSDIRS)
        OKButton->setEnabled(!m_shell.pathFromIdList(selected).isEmpty());
    // Silent until Browse sets m_initialized. The callback may call SetSelection from here, which
    // runs this method again.
    if (m_initialized && m_info.lpfn) m_info.lpfn(*this, BFFM_SELCHANGED, selected);
}
