#include "ui/CheckBoxList.h"

#include "ui/CheckBoxListModel.h"

CheckBoxList::CheckBoxList(QWidget* parent)
    : QListView(parent), m_model(new CheckBoxListModel(this)) {
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row has the height of the first: laying out 100,000 rows costs no more than one.
    setUniformItemSizes(true);
}

void CheckBoxList::Clear() {
    m_model->clear();
}

void CheckBoxList::Add(const QString& text) {
    m_model->append({text});
}

void CheckBoxList::AddBatch(const QStringList& texts) {
    m_model->append(texts);
}

qint32 CheckBoxList::Count() const {
    return m_model->rowCount();
}

QString CheckBoxList::Text(qint32 index) const {
    if (index < 1 || index > Count()) return {};
    return m_model->text(index - 1);
}

bool CheckBoxList::Checked(qint32 index) const {
    return index >= 1 && index <= Count() && m_model->checked(index - 1);
}

void CheckBoxList::SetChecked(qint32 index, bool checked) {
    if (index >= 1 && index <= Count()) m_model->setChecked(index - 1, checked);
}

void CheckBoxList::SetAllChecked(bool checked) {
    m_model->setAllChecked(checked);
}

void CheckBoxList::Refresh() {
    // Items are laid out lazily from the event loop; lay them out and paint now.
    doItemsLayout();
    viewport()->repaint();
}
