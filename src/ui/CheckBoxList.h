#pragma once

#include <QListWidget>

// A list with a check box in front of every item, addressed by position from 1. Ticking by the
// user and by the tool are the same state; selection is separate and never read here.
class CheckBoxList : public QListWidget {
    Q_OBJECT
public:
    explicit CheckBoxList(QWidget* parent = nullptr);

    void Clear();
    // A new unchecked item at the end.
    void Add(const QString& text);
    qint32 Count() const;
    // Positions outside 1..Count give an empty text and an unchecked state; writes to them do
    // nothing.
    QString Text(qint32 index) const;
    bool Checked(qint32 index) const;
    void SetChecked(qint32 index, bool checked);
    // Keeps the list visibly current while a long search adds items without returning to the
    // event loop.
    void Refresh();

private:
    QListWidgetItem* itemAt1(qint32 index) const;
};
