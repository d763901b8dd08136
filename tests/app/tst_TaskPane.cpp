/*
 * Tests the TaskPane widget through its public calls, mouse and keyboard input, and its
 * accessibility interfaces. Each test builds a fresh Pane fixture with one group holding a link
 * item and a plain-text item. It then drives the pane and checks the itemClicked signal, the
 * group's expanded state, lookup by key, icons, and the roles and actions reported to assistive
 * technology. Tests that send synthetic input first wait for the window to be exposed; the lookup
 * and accessibility tests run without that wait.
 */
#include "app/TaskPane.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>

namespace {

// A pane with one group of a link and a plain line.
struct Pane {
    // The image list has one icon, so the link added with index 0 gets it. The plain item, added
    // without an index, gets none, and lookupByKeyAndIcons depends on that split.
    Pane() {
        QPixmap red(16, 16);
        red.fill(Qt::red);
        pane.SetImageList({QIcon(red)});
        group = pane.AddGroup(QStringLiteral("TWEAKS"), QStringLiteral("&Tweaks"));
        group->SetToolTip(QStringLiteral("These tasks apply tweaks."));
        link = pane.AddItem(group, QStringLiteral("PERF"), QStringLiteral("Performance"), 0);
        plain = pane.AddItem(group, QStringLiteral("COMPANY"), QStringLiteral("Harnbeck Software"));
        // The plain item is created like a link and only then switched to PlainText, so the tests
        // cover a kind that changes after creation.
        plain->SetKind(TaskItem::PlainText);
        // The fixed size gives the header click in headerClickCollapsesAndExpands a known target,
        // and show is needed for the isVisible checks on items.
        pane.resize(186, 300);
        pane.show();
    }
    // The pane the three handles below were obtained from; the handles are used only while the
    // fixture lives.
    TaskPane pane;
    TaskGroup* group;
    TaskItem* link;
    TaskItem* plain;
};

}  // namespace

class tst_TaskPane : public QObject {
    Q_OBJECT

private slots:
    void linksReportTheirKey() {
        Pane p;
        QVERIFY(QTest::qWaitForWindowExposed(&p.pane));
        QSignalSpy clicked(&p.pane, &TaskPane::itemClicked);
        // Both items are clicked, but the count below must be 1, so a click on the plain line must
        // not emit itemClicked.
        QTest::mouseClick(p.link, Qt::LeftButton);
        QTest::mouseClick(p.plain, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        // The signal's first argument is the item's key, not its caption "Performance".
        QCOMPARE(clicked.first().first().toString(), QStringLiteral("PERF"));
    }

    void keyboardClicksLinks() {
        Pane p;
        QVERIFY(QTest::qWaitForWindowExposed(&p.pane));
        QSignalSpy clicked(&p.pane, &TaskPane::itemClicked);
        // Return is sent to the focused link and must count as one click, the same as the mouse.
        p.link->setFocus();
        QTest::keyClick(p.link, Qt::Key_Return);
        QCOMPARE(clicked.size(), 1);
        // Links take focus only through Tab and plain lines take none, so tabbing moves from link
        // to link and skips text.
        QCOMPARE(p.link->focusPolicy(), Qt::TabFocus);
        QCOMPARE(p.plain->focusPolicy(), Qt::NoFocus);
    }

    void headerClickCollapsesAndExpands() {
        Pane p;
        QVERIFY(QTest::qWaitForWindowExposed(&p.pane));
        QVERIFY(p.group->expanded());
        // The click lands at half the header height, inside the header strip and above the items;
        // a second identical click must undo the first.
        QTest::mouseClick(p.group, Qt::LeftButton, {}, QPoint(20, TaskGroup::kHeaderHeight / 2));
        QVERIFY(!p.group->expanded());
        // Collapsing hides the group's items, not only the arrow or title.
        QVERIFY(!p.link->isVisible());
        QTest::mouseClick(p.group, Qt::LeftButton, {}, QPoint(20, TaskGroup::kHeaderHeight / 2));
        QVERIFY(p.group->expanded());
        QVERIFY(p.link->isVisible());
    }

    void lookupByKeyAndIcons() {
        Pane p;
        QCOMPARE(p.pane.group(QStringLiteral("TWEAKS")), p.group);
        QCOMPARE(p.pane.item(QStringLiteral("COMPANY")), p.plain);
        QCOMPARE(p.pane.item(QStringLiteral("perf")), nullptr);  // keys match case and all
        QVERIFY(!p.link->icon().isNull());
        QVERIFY(p.plain->icon().isNull());
        // An index outside the image list leaves the item without an icon, nothing more.
        TaskItem* extra = p.pane.AddItem(p.group, QStringLiteral("X"), QStringLiteral("X"), 40);
        QVERIFY(extra->icon().isNull());
        QCOMPARE(extra->text(), QStringLiteral("X"));
        // A new item goes to the end of its group's item list, after the fixture's two items.
        QCOMPARE(p.group->items().last(), extra);
    }

    void groupIsExpandableForAssistiveTechnology() {
        Pane p;
        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(p.group);
        QVERIFY(group);
        // The accessible name drops the ampersand from "&Tweaks", and the group's tooltip becomes
        // the accessible description.
        QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Tweaks"));
        QCOMPARE(group->text(QAccessible::Description),
                 QStringLiteral("These tasks apply tweaks."));
        QVERIFY(group->state().expandable);
        QVERIFY(group->state().expanded);
        QAccessibleActionInterface* actions = group->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        // The toggle action collapses the group just as a header click does, and the reported
        // state switches to collapsed.
        actions->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!p.group->expanded());
        QVERIFY(group->state().collapsed);
    }

    void itemsAreLinksThatCanBePressed() {
        Pane p;
        QSignalSpy clicked(&p.pane, &TaskPane::itemClicked);
        QAccessibleInterface* link = QAccessible::queryAccessibleInterface(p.link);
        QVERIFY(link);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), QStringLiteral("Performance"));
        QAccessibleActionInterface* actions = link->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Pressing through the accessibility action emits itemClicked the same way a mouse click
        // does.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.size(), 1);

        QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(p.plain);
        QCOMPARE(plain->role(), QAccessible::StaticText);
        QCOMPARE(plain->text(QAccessible::Name), QStringLiteral("Harnbeck Software"));
        // The plain line still offers an action interface, but it has no press action, which
        // matches how it ignores mouse clicks.
        QVERIFY(!plain->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
    }

    void accessLetterTogglesTheGroup() {
        Pane p;
        QVERIFY(QTest::qWaitForWindowExposed(&p.pane));
        p.pane.activateWindow();
        // Alt+T matches the letter after the ampersand in "&Tweaks". The pane must be the active
        // window for the mnemonic to reach it.
        QTest::keyClick(&p.pane, Qt::Key_T, Qt::AltModifier);
        QVERIFY(!p.group->expanded());
    }
};

// QTEST_MAIN creates the application object the widgets need and runs each private slot as a test.
QTEST_MAIN(tst_TaskPane)
#include "tst_TaskPane.moc"
