#pragma once

#include <QListView>
#include <QStringList>

class CheckBoxListModel;

// A list with a check box in front of every item, addressed by position from 1. Ticking by the
// user and by the tool are the same state; selection is separate and never read here. Item
// texts cannot be edited, and the list is never sorted.
class CheckBoxList : public QListView {
    Q_OBJECT
public:
    explicit CheckBoxList(QWidget* parent = nullptr);

    void Clear();
    // A new unchecked item at the end.
    void Add(const QString& text);
    // New unchecked items at the end, laid out as one insertion.
    void AddBatch(const QStringList& texts);
    qint32 Count() const;
    // Positions outside 1..Count give an empty text and an unchecked state; writes to them do
    // nothing.
    QString Text(qint32 index) const;
    bool Checked(qint32 index) const;
    void SetChecked(qint32 index, bool checked);
    // The same as SetChecked on every item from the first to the last.
    void SetAllChecked(bool checked);
    // Lays out and paints the list now, for callers that add items without returning to the
    // event loop.
    void Refresh();

    CheckBoxListModel* listModel() const { return m_model; }

private:
    CheckBoxListModel* m_model;
};
