#pragma once

#include <QAbstractListModel>
#include <QStringList>

#include <vector>

// The items of a check-box list: a text and a check state each, in the order they were added.
// Items are added in batches, each one insertion the view lays out at once, so that a search
// adding tens of thousands of entries does not slow down for the list.
class CheckBoxListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void clear();
    // New unchecked items at the end.
    void append(const QStringList& texts);
    const QString& text(int row) const { return m_texts.at(row); }
    bool checked(int row) const { return m_checked[size_t(row)] != 0; }
    void setChecked(int row, bool checked);
    // Every item at once, reported to the view as one change.
    void setAllChecked(bool checked);

private:
    QStringList m_texts;
    std::vector<unsigned char> m_checked;
};
