/*
 * Holds item texts in a QStringList and check states in a parallel byte vector, one entry per row.
 * append and clear keep both the same length and wrap each change in insert or reset
 * notifications. Check state is read and written through Qt::CheckStateRole, so a view click and
 * setChecked change the same byte.
 */
#include "ui/CheckBoxListModel.h"

#include <algorithm>

int CheckBoxListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_texts.size());
}

QVariant CheckBoxListModel::data(const QModelIndex& index, int role) const {
    // An invalid index or a row past the end gives an empty QVariant.
    if (!index.isValid() || index.row() >= m_texts.size()) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return m_texts.at(index.row());
        case Qt::CheckStateRole:
            return checked(index.row()) ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
    }
}

bool CheckBoxListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the check state can be written; text edits are refused.
    if (!index.isValid() || index.row() >= m_texts.size() || role != Qt::CheckStateRole)
        return false;
    setChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags CheckBoxListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemNeverHasChildren;
}

void CheckBoxListModel::clear() {
    // An empty model is left alone, so its views are not reset for nothing.
    if (m_texts.isEmpty()) return;
    beginResetModel();
    m_texts.clear();
    m_checked.clear();
    endResetModel();
}

void CheckBoxListModel::append(const QStringList& texts) {
    if (texts.isEmpty()) return;
    const int first = int(m_texts.size());
    // With 5 rows and 3 new texts, rows 5 to 7 are announced.
    beginInsertRows({}, first, first + int(texts.size()) - 1);
    m_texts += texts;
    // New slots are filled with 0, which reads as unchecked.
    m_checked.resize(size_t(m_texts.size()), 0);
    endInsertRows();
}

void CheckBoxListModel::setChecked(int row, bool checked) {
    if (row < 0 || row >= m_texts.size()) return;
    const unsigned char state = checked ? 1 : 0;
    // An unchanged state emits nothing.
    if (m_checked[size_t(row)] == state) return;
    m_checked[size_t(row)] = state;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::CheckStateRole});
}

void CheckBoxListModel::setAllChecked(bool checked) {
    if (m_texts.isEmpty()) return;
    std::fill(m_checked.begin(), m_checked.end(), checked ? 1 : 0);
    // One change covering the first to the last row, rather than one per row.
    emit dataChanged(index(0), index(int(m_texts.size()) - 1), {Qt::CheckStateRole});
}
