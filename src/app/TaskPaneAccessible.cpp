/*
 * Gives screen readers and other accessibility clients a view of task-pane items and groups. A
 * factory, installed once by InstallTaskPaneAccessibility, matches the widget's class name and
 * wraps it in one of two interfaces. An item reads as a link or as static text, and only a link
 * offers the press action, which calls TaskItem::Click. A group reads as an expandable grouping
 * named by its plain title and described by its tool tip; its toggle and press actions both call
 * TaskGroup::Toggle, which in turn sends the state-change event that tells clients the group
 * opened or closed.
 */
#include "app/TaskPaneAccessible.h"

#include "app/TaskPane.h"

#include <QAccessibleWidget>

namespace {

class TaskItemAccessible : public QAccessibleWidget {
public:
    explicit TaskItemAccessible(TaskItem* item) : QAccessibleWidget(item) {}

    TaskItem* item() const { return static_cast<TaskItem*>(widget()); }

    QAccessible::Role role() const override {
        // Read on every query, so a later SetKind is reported without a new interface.
        return item()->kind() == TaskItem::Link ? QAccessible::Link : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return item()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (item()->kind() == TaskItem::Link) {
            s.linked = true;
            s.focusable = true;
        }
        return s;
    }

    QStringList actionNames() const override {
        if (item()->kind() != TaskItem::Link) return QAccessibleWidget::actionNames();
        // Press comes first, ahead of the base widget's actions.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        // A press on plain text is passed to the base class instead of clicking.
        if (name == pressAction() && item()->kind() == TaskItem::Link) {
            item()->Click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

class TaskGroupAccessible : public QAccessibleWidget {
public:
    explicit TaskGroupAccessible(TaskGroup* group)
        : QAccessibleWidget(group, QAccessible::Grouping) {}

    TaskGroup* group() const { return static_cast<TaskGroup*>(widget()); }

    QString text(QAccessible::Text t) const override {
        // Without the ampersand, so the access letter is not read out.
        if (t == QAccessible::Name) return group()->plainTitle();
        if (t == QAccessible::Description) return group()->tip();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // Exactly one of expanded and collapsed is set, taken from the group at query time.
        s.expanded = group()->expanded();
        s.collapsed = !group()->expanded();
        s.focusable = true;
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == toggleAction() || name == pressAction()) {
            group()->Toggle();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* TaskPaneFactory(const QString& className, QObject* object) {
    // The class name is the one Qt's meta-object gives the widget, so the cast matches the
    // object's real class.
    if (className == QLatin1String("TaskItem"))
        return new TaskItemAccessible(static_cast<TaskItem*>(object));
    if (className == QLatin1String("TaskGroup"))
        return new TaskGroupAccessible(static_cast<TaskGroup*>(object));
    // Null leaves every other widget to Qt's own accessible interfaces.
    return nullptr;
}

}  // namespace

void InstallTaskPaneAccessibility() {
    // A function-local static is set up once, so however many panes are made the factory is
    // installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(TaskPaneFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
