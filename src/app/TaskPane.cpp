/*
 * Draws the explorer-bar task pane by hand and makes its parts clickable. TaskPane is a scroll
 * area whose Canvas holds a vertical layout; AddGroup puts each TaskGroup above a trailing
 * stretch, and TaskPane::AddItem makes the group's TaskItem and forwards its clicked signal as
 * itemClicked with the item's key. A group reserves its header through the top margin of its own
 * layout and paints the header, body and round button over that space. Groups open and close on a
 * header click, Enter, Return or Space, or their access-letter shortcut, and each change also
 * notifies accessibility. Lookups by key search the groups and items in the order they were added.
 */
#include "app/TaskPane.h"

#include "app/TaskPaneAccessible.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShortcut>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Colours of the blue explorer-bar scheme.
const QColor kPaneTop(0x7b, 0xa2, 0xe7);
const QColor kPaneBottom(0x63, 0x77, 0xd6);
const QColor kHeaderLight(0xff, 0xff, 0xff);
const QColor kHeaderTint(0xc6, 0xd3, 0xf7);
const QColor kSpecialLeft(0x00, 0x49, 0xd6);
const QColor kSpecialRight(0x29, 0x6b, 0xe7);
const QColor kBody(0xd6, 0xdf, 0xf7);
const QColor kSpecialBody(0xef, 0xf3, 0xff);
const QColor kLink(0x21, 0x5d, 0xc6);
const QColor kLinkHover(0x42, 0x8e, 0xff);

// The pane's measures. The window's fixed outer size of 744 x 494 leaves the pane 430 pixels,
// less the window manager's title bar and borders (up to about 40). With these measures the
// groups that start open (Tweaks and Details, five lines each) and the two closed headers take
// 348 pixels at Qt's default font (9 pt) and 368 at 11 pt, so no scroll bar shows.
constexpr int kMargin = 10;  // left and right of the groups, and inside a group's body
constexpr int kGap = 8;      // above, between and below the groups
constexpr int kBodyPad = 5;  // above and below a group's items
constexpr int kItemGap = 1;  // between items
constexpr int kIconSize = 16;
constexpr int kItemHeight = kIconSize + 2;  // at least; a taller font makes items taller
// Radius of the rounded top corners of a group's header.
constexpr int kRadius = 5;

// The pane's background behind the groups.
class Canvas : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The gradient spans the canvas's current height, so it stretches as expanded groups make the
    // canvas taller.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, kPaneTop);
        g.setColorAt(1, kPaneBottom);
        p.fillRect(rect(), g);
    }
};

}  // namespace

// ---- TaskItem ----

TaskItem::TaskItem(QString key, QString text, QIcon icon, QWidget* parent)
    : QWidget(parent), m_key(std::move(key)), m_text(std::move(text)), m_icon(std::move(icon)) {
    // Called instead of relying on the member's default so that the focus policy and cursor of a
    // link are set from the start.
    SetKind(Link);
    setAttribute(Qt::WA_Hover);
}

void TaskItem::SetKind(Kind kind) {
    m_kind = kind;
    // Plain text is left out of Tab order and keeps the arrow cursor.
    setFocusPolicy(kind == Link ? Qt::TabFocus : Qt::NoFocus);
    setCursor(kind == Link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void TaskItem::SetBold(bool bold) {
    m_bold = bold;
    QFont f = font();
    f.setBold(bold);
    setFont(f);
    // Bold text is wider, so the size hint changes and the layout must ask for it again.
    updateGeometry();
    update();
}

void TaskItem::Click() {
    if (m_kind == Link) emit clicked(this);
}

QSize TaskItem::sizeHint() const {
    const int textWidth = fontMetrics().horizontalAdvance(m_text);
    // Room for the icon, a 6-pixel gap and the text; for example a font 14 pixels high gives the
    // minimum height of 18, one 20 high gives 22.
    return {kIconSize + 6 + textWidth, std::max(kItemHeight, fontMetrics().height() + 2)};
}

void TaskItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int x = 0;
    if (!m_icon.isNull()) {
        m_icon.paint(&p, QRect(0, (height() - kIconSize) / 2, kIconSize, kIconSize));
        // Without an icon the text starts at the left edge.
        x = kIconSize + 6;
    }
    QFont f = font();
    // Only a link is ever underlined or coloured as hot, whether it is under the mouse or has
    // keyboard focus.
    const bool hot = m_kind == Link && (m_hover || hasFocus());
    f.setUnderline(hot);
    p.setFont(f);
    p.setPen(m_kind == Link ? (hot ? kLinkHover : kLink) : QColor(Qt::black));
    const QRect textRect(x, 0, width() - x, height());
    // Text longer than the item is cut with an ellipsis on a single line.
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fontMetrics().elidedText(m_text, Qt::ElideRight, textRect.width()));
}

void TaskItem::mouseReleaseEvent(QMouseEvent* event) {
    // Counts only a release inside the item, so pressing and then dragging out cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
}

void TaskItem::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        Click();
        return;
    }
    // Other keys go to QWidget, so Tab and Shift+Tab still move the focus.
    QWidget::keyPressEvent(event);
}

void TaskItem::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void TaskItem::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

// ---- TaskGroup ----

TaskGroup::TaskGroup(QString key, QString title, QWidget* parent)
    : QWidget(parent),
      m_key(std::move(key)),
      m_title(std::move(title)),
      m_layout(new QVBoxLayout(this)) {
    m_layout->setSpacing(kItemGap);
    // The top margin leaves the header's 25 pixels plus padding free of items; paintEvent draws
    // the header there.
    m_layout->setContentsMargins(kMargin, kHeaderHeight + kBodyPad, kMargin, kBodyPad);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    // A fixed vertical policy makes the group exactly as tall as its layout asks, so collapsing it
    // shrinks it to the header.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The mnemonic of the title gives the Alt+letter sequence of its access letter; the shortcut
    // works anywhere in the window, moves focus to the group and toggles it.
    auto* access = new QShortcut(QKeySequence::mnemonic(m_title), this);
    access->setContext(Qt::WindowShortcut);
    connect(access, &QShortcut::activated, this, [this] {
        setFocus(Qt::ShortcutFocusReason);
        Toggle();
    });
}

QString TaskGroup::plainTitle() const {
    QString t = m_title;
    // "&&" is a literal ampersand; a single one marks the access letter.
    t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    t.remove(QLatin1Char('&'));
    t.replace(QChar(1), QLatin1Char('&'));
    return t;
}

void TaskGroup::SetToolTip(const QString& tip) {
    // Kept for event(), which shows it only over the header, and for the accessible description.
    m_tip = tip;
}

void TaskGroup::SetSpecial(bool special) {
    m_special = special;
    update();
}

void TaskGroup::SetExpanded(bool expanded) {
    // Setting the current state again does nothing, so no needless relayout or accessibility event
    // follows.
    if (m_expanded == expanded) return;
    m_expanded = expanded;
    for (auto* item : m_items) item->setVisible(expanded);
    // Collapsed, the margins shrink to the header alone: a top margin of 25 instead of 30 and no
    // bottom padding.
    m_layout->setContentsMargins(kMargin, kHeaderHeight + (expanded ? kBodyPad : 0), kMargin,
                                 expanded ? kBodyPad : 0);
    updateGeometry();
    update();
    QAccessible::State changed;
    changed.expanded = true;
    // These flags name the states that changed, not their new values; screen readers read the new
    // values from the group's accessible state.
    changed.collapsed = true;
    QAccessibleStateChangeEvent accessibleEvent(this, changed);
    QAccessible::updateAccessibility(&accessibleEvent);
}

TaskItem* TaskGroup::AddItem(const QString& key, const QString& text, const QIcon& icon) {
    auto* item = new TaskItem(key, text, icon, this);
    // An item added to a collapsed group stays hidden until the group opens.
    item->setVisible(m_expanded);
    m_layout->addWidget(item);
    m_items.append(item);
    return item;
}

QRect TaskGroup::headerRect() const {
    return {0, 0, width(), kHeaderHeight};
}

void TaskGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half-pixel insets put the antialiased edges on pixel centres; the bottom stays where the
    // body begins.
    const QRectF header = QRectF(headerRect()).adjusted(0.5, 0.5, -0.5, 0);

    QPainterPath headerPath;
    headerPath.moveTo(header.left(), header.bottom());
    headerPath.lineTo(header.left(), header.top() + kRadius);
    // Each corner is a quadratic curve with its control point at the header's corner; the bottom
    // corners stay square.
    headerPath.quadTo(header.topLeft(), {header.left() + kRadius, header.top()});
    headerPath.lineTo(header.right() - kRadius, header.top());
    headerPath.quadTo(header.topRight(), {header.right(), header.top() + kRadius});
    headerPath.lineTo(header.right(), header.bottom());
    headerPath.closeSubpath();
    // The header's gradient runs left to right.
    QLinearGradient g(header.topLeft(), header.topRight());
    g.setColorAt(0, m_special ? kSpecialLeft : kHeaderLight);
    g.setColorAt(1, m_special ? kSpecialRight : kHeaderTint);
    p.fillPath(headerPath, g);

    if (m_expanded) {
        // The body fills from the header's bottom to the widget's bottom with a 1-pixel white
        // outline.
        const QRectF body(0.5, kHeaderHeight, width() - 1, height() - kHeaderHeight - 0.5);
        p.fillRect(body, m_special ? kSpecialBody : kBody);
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(body);
    }

    // The colour follows hover and focus; event() asks for the repaint when either changes.
    const bool hot = underMouse() || hasFocus();
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    const QColor titleColour = m_special ? QColor(Qt::white) : (hot ? kLinkHover : kLink);
    p.setPen(titleColour);
    // Leaves the left margin and, on the right, header height plus 4 (29 pixels) for the button.
    const QRect titleRect = headerRect().adjusted(kMargin, 0, -(kHeaderHeight + 4), 0);
    QRect drawn;
    // Underlines the access letter and hides its ampersand; drawn receives the text's real bounds
    // for the focus rectangle.
    p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, m_title, &drawn);
    if (hasFocus()) {
        p.setPen(QPen(titleColour, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // The dotted focus rectangle hugs the drawn title, not the whole header.
        p.drawRect(QRectF(drawn.adjusted(-3, -1, 2, 0)).translated(0.5, 0.5));
    }

    // The round expand/collapse button with its double chevron.
    const QRectF button(width() - kHeaderHeight + 3.5, 4.5, kHeaderHeight - 9, kHeaderHeight - 9);
    p.setPen(QPen(m_special ? QColor(0xc6, 0xd3, 0xf7) : QColor(0xb5, 0xc4, 0xef), 1));
    p.setBrush(m_special ? QColor(0x3b, 0x7b, 0xf0) : QColor(Qt::white));
    // At header height 25 the button is a 16-pixel circle, 4.5 pixels from the top and 21.5 pixels
    // left of the right edge.
    p.drawEllipse(button);
    p.setPen(QPen(titleColour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = button.center();
    // With dir 1 (collapsed) each chevron's tip is below its arms, so it points down; expanded
    // flips it to point up.
    const qreal dir = m_expanded ? -1 : 1;
    // Two chevrons, 2.2 pixels above and 2 below the button's centre.
    for (qreal off : {-2.2, 2.0}) {
        const qreal y = c.y() + off * dir;
        QPolygonF chevron{
            {c.x() - 3.2, y - 1.6 * dir}, {c.x(), y + 1.4 * dir}, {c.x() + 3.2, y - 1.6 * dir}};
        p.drawPolyline(chevron);
    }
}

void TaskGroup::mouseReleaseEvent(QMouseEvent* event) {
    // Only the header toggles; clicks on the body or between items are ignored.
    if (event->button() == Qt::LeftButton && headerRect().contains(event->position().toPoint()))
        Toggle();
}

void TaskGroup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        Toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TaskGroup::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // A tip appears only over the header and only when one is set; anywhere else any tip
        // showing is hidden.
        if (!m_tip.isEmpty() && headerRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), m_tip, this, headerRect());
        else
            QToolTip::hideText();
        // Handled here in every case, so QWidget shows no tool tip of its own.
        return true;
    }
    // Hover and focus change the title's colour and focus rectangle, so each of them needs a
    // repaint.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave ||
        event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    return QWidget::event(event);
}

// ---- TaskPane ----

TaskPane::TaskPane(QWidget* parent)
    : QScrollArea(parent), m_canvas(new Canvas), m_layout(new QVBoxLayout(m_canvas)) {
    // Done before any group or item exists, so their accessible interfaces come from this pane's
    // factory.
    InstallTaskPaneAccessibility();
    m_layout->setContentsMargins(kMargin, kGap, kMargin, kGap);
    m_layout->setSpacing(kGap);
    // The stretch stays last and keeps the groups packed at the top; AddGroup inserts before it.
    m_layout->addStretch(1);
    setWidget(m_canvas);
    // The canvas is sized to the viewport, so its gradient always covers the whole pane and grows
    // beyond it only when the groups need more room.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A slim bar in the pane's colours, so that expanded groups keep their width.
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: #6377d6; width: 8px; margin: 0; }"
        "QScrollBar::handle:vertical { background: #c6d3f7; border-radius: 3px;"
        " min-height: 24px; margin: 1px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
}

// Turns off repainting, for example while many groups are added; ResumeDrawing must follow or the
// pane stays unpainted.
void TaskPane::SuspendDrawing() {
    setUpdatesEnabled(false);
}
void TaskPane::ResumeDrawing() {
    setUpdatesEnabled(true);
}

void TaskPane::SetImageList(const QList<QIcon>& icons) {
    m_icons = icons;
}

TaskGroup* TaskPane::AddGroup(const QString& key, const QString& title) {
    auto* group = new TaskGroup(key, title, m_canvas);
    m_layout->insertWidget(m_layout->count() - 1, group);
    m_groups.append(group);
    return group;
}

TaskItem* TaskPane::AddItem(TaskGroup* group, const QString& key, const QString& text,
                            int iconIndex) {
    // Any index outside the list, such as the default -1, gives an empty icon.
    const QIcon icon = iconIndex >= 0 && iconIndex < m_icons.size() ? m_icons[iconIndex] : QIcon();
    auto* item = group->AddItem(key, text, icon);
    // Items report themselves; the pane passes on only the key.
    connect(item, &TaskItem::clicked, this, [this](TaskItem* it) { emit itemClicked(it->key()); });
    return item;
}

// Returns the first group added with this key, or null when none has it.
TaskGroup* TaskPane::group(const QString& key) const {
    for (auto* g : m_groups)
        if (g->key() == key) return g;
    return nullptr;
}

// Searches group by group in the order added; the first match wins and null means no item has the
// key.
TaskItem* TaskPane::item(const QString& key) const {
    for (auto* g : m_groups)
        for (auto* i : g->items())
            if (i->key() == key) return i;
    return nullptr;
}
