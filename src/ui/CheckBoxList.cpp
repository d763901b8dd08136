#include "ui/CheckBoxList.h"

CheckBoxList::CheckBoxList(QWidget* parent) : QListWidget(parent) {
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
}

void CheckBoxList::Clear() {
    clear();
}

void CheckBoxList::Add(const QString& text) {
    auto* item = new QListWidgetItem(text, this);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
}

qint32 CheckBoxList::Count() const {
    return count();
}

QListWidgetItem* CheckBoxList::itemAt1(qint32 index) const {
    if (index < 1 || index > count()) return nullptr;
    return item(index - 1);
}

QString CheckBoxList::Text(qint32 index) const {
    const auto* it = itemAt1(index);
    return it ? it->text() : QString();
}

bool CheckBoxList::Checked(qint32 index) const {
    const auto* it = itemAt1(index);
    return it && it->checkState() == Qt::Checked;
}

void CheckBoxList::SetChecked(qint32 index, bool checked) {
    if (auto* it = itemAt1(index)) it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CheckBoxList::Refresh() {
    // Items are laid out lazily from the event loop; lay them out and paint now.
    doItemsLayout();
    viewport()->repaint();
}
