#pragma once

#include <QIcon>
#include <QList>
#include <QScrollArea>
#include <QString>

class QVBoxLayout;
class TaskGroup;

// One entry of a task-pane group: an icon and a text, either a link that reports clicks or a
// plain line of text.
class TaskItem : public QWidget {
    Q_OBJECT
public:
    enum Kind { Link, PlainText };

    TaskItem(QString key, QString text, QIcon icon, QWidget* parent);

    const QString& key() const { return m_key; }
    const QString& text() const { return m_text; }
    const QIcon& icon() const { return m_icon; }
    Kind kind() const { return m_kind; }
    bool bold() const { return m_bold; }
    void SetKind(Kind kind);
    void SetBold(bool bold);
    // What a mouse click on a link does; plain text ignores it.
    void Click();

    QSize sizeHint() const override;

signals:
    void clicked(TaskItem* item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_key;
    QString m_text;
    QIcon m_icon;
    Kind m_kind = Link;
    bool m_bold = false;
    bool m_hover = false;
};

// A collapsible group: a header with a title (an ampersand marks its access letter) above its
// items. A special group is drawn highlighted.
class TaskGroup : public QWidget {
    Q_OBJECT
public:
    TaskGroup(QString key, QString title, QWidget* parent);

    const QString& key() const { return m_key; }
    const QString& title() const { return m_title; }
    // The title as shown and as read out: without the access-letter ampersand.
    QString plainTitle() const;
    const QString& tip() const { return m_tip; }
    bool special() const { return m_special; }
    bool expanded() const { return m_expanded; }
    const QList<TaskItem*>& items() const { return m_items; }

    void SetToolTip(const QString& tip);
    void SetSpecial(bool special);
    void SetExpanded(bool expanded);
    void Toggle() { SetExpanded(!m_expanded); }
    TaskItem* AddItem(const QString& key, const QString& text, const QIcon& icon);

    static constexpr int kHeaderHeight = 25;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect headerRect() const;

    QString m_key;
    QString m_title;
    QString m_tip;
    bool m_special = false;
    bool m_expanded = true;
    QList<TaskItem*> m_items;
    QVBoxLayout* m_layout;
};

// The explorer-bar pane: groups stacked from the top on a blue background, scrolling when
// expanded groups need more room than the pane has.
class TaskPane : public QScrollArea {
    Q_OBJECT
public:
    explicit TaskPane(QWidget* parent = nullptr);

    void SuspendDrawing();
    void ResumeDrawing();
    // Icons by index; an index outside the list gives an item without an icon.
    void SetImageList(const QList<QIcon>& icons);
    TaskGroup* AddGroup(const QString& key, const QString& title);
    // iconIndex -1: no icon.
    TaskItem* AddItem(TaskGroup* group, const QString& key, const QString& text,
                      int iconIndex = -1);

    const QList<TaskGroup*>& groups() const { return m_groups; }
    TaskGroup* group(const QString& key) const;
    TaskItem* item(const QString& key) const;

signals:
    void itemClicked(const QString& key);

private:
    QWidget* m_canvas;
    QVBoxLayout* m_layout;
    QList<QIcon> m_icons;
    QList<TaskGroup*> m_groups;
};
