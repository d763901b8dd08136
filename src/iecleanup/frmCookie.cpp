/*
 * Implements the single Cookie Cleaner window. Load creates it into g_instance. WA_DeleteOnClose
 * destroys it on close, which nulls the QPointer, so Instance returns nullptr and the next Load
 * builds a fresh, empty window. Removing cookies deletes each checked entry through one
 * CacheEraser and then commits. Only a successful commit clears the list and closes the window.
 */
#include "iecleanup/frmCookie.h"

#include "iecleanup/CacheEraser.h"
#include "stores/AppContext.h"
#include "stores/RegionalFormat.h"
#include "ui/CheckBoxList.h"
#include "ui/PanelFrame.h"
#include "ui/frmprogress.h"
#include "ui/modDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using namespace modDialogs;

namespace {

QPointer<frmCookie> g_instance;

const QString kRemovedMessage =
    QStringLiteral("The selected cookies have been removed from your computer.");

}  // namespace

frmCookie* frmCookie::Load(AppContext& ctx) {
    if (!g_instance) g_instance = new frmCookie(ctx);
    return g_instance;
}

frmCookie* frmCookie::Instance() {
    return g_instance;
}

QString frmCookie::CountText(AppContext& ctx, qint64 n) {
    // With a comma as the machine's group separator, 12345 reads "Total Cookies Found:  12,345".
    // The settings are read again on each call.
    return QStringLiteral("Total Cookies Found:  ") +
           RegionalFormat::Read(ctx.registry).FormatGrouped(n);
}

frmCookie::frmCookie(AppContext& ctx) : QDialog(nullptr), m_ctx(ctx) {
    setObjectName(QStringLiteral("frmCookie"));
    setWindowTitle(QStringLiteral("Cookie Cleaner"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);

    Frame1 = MakeFrame(QStringLiteral("Cookie Cleaner"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    ListView1 = new CheckBoxList(Frame1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setAccessibleName(QStringLiteral("Cookies"));
    Label1 = new QLabel(Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Command1 = MakeButton(QStringLiteral("Command1"), QStringLiteral("Remove Selected Cookies"),
                          QString(), Frame1);
    Command2 =
        MakeButton(QStringLiteral("Command2"), QStringLiteral("Select All"), QString(), Frame1);
    Command3 =
        MakeButton(QStringLiteral("Command3"), QStringLiteral("Unselect All"), QString(), Frame1);
    Command4 = MakeButton(QStringLiteral("Command4"), QStringLiteral("Close This Window"),
                          QString(), Frame1);

    // "Select All", "Remove Selected Cookies" and "Unselect All" in a row under the list,
    // "Close This Window" under "Select All".
    auto* grid = new QGridLayout(Frame1);
    grid->addWidget(ListView1, 0, 0, 1, 3);
    grid->addWidget(Label1, 1, 0, 1, 3);
    grid->addWidget(Command2, 2, 0);
    grid->addWidget(Command1, 2, 1);
    grid->addWidget(Command3, 2, 2);
    grid->addWidget(Command4, 3, 0);
    // The row's buttons share one width: the widest caption with the style's button margin on
    // both sides. A button's own size hint leaves a short caption pressed against its edges.
    const QStyle* look = style();
    int rowWidth = 0;
    // For example, a 150-pixel caption with a button margin of 6 and a frame width of 2 needs 150
    // + 2 * (6 + 2) = 166 pixels, unless some size hint is wider.
    for (QPushButton* button : {Command2, Command1, Command3}) {
        const int margins = 2 * (look->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                                 look->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
        rowWidth = std::max({rowWidth, button->sizeHint().width(),
                             button->fontMetrics().horizontalAdvance(button->text()) + margins});
    }
    for (int column = 0; column < 3; ++column) {
        grid->setColumnMinimumWidth(column, rowWidth);
        // Equal stretch keeps the three columns the same width when the window grows, while the
        // list and the label span all three.
        grid->setColumnStretch(column, 1);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    // The window is 420 x 360, unless the layout's minimum is larger in either direction.
    resize(QSize(420, 360).expandedTo(minimumSizeHint()));

    // Tab order follows the command numbers, not the on-screen order in which Select All comes
    // first.
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);

    connect(Command1, &QPushButton::clicked, this, &frmCookie::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, [this] { SetAllChecked(true); });
    connect(Command3, &QPushButton::clicked, this, [this] { SetAllChecked(false); });
    connect(Command4, &QPushButton::clicked, this, &QWidget::close);
}

void frmCookie::ShowOwned(QWidget* owner) {
    // setParent hides a widget, so it is shown again below. Passing windowFlags() keeps it a
    // top-level dialog rather than a child widget inside owner, and reparenting only for a new
    // owner keeps an already shown window as it is.
    if (parentWidget() != owner) setParent(owner, windowFlags());
    show();
    raise();
    activateWindow();
}

void frmCookie::SetAllChecked(bool checked) {
    // CheckBoxList rows are numbered from 1 to Count().
    for (qint32 i = 1; i <= ListView1->Count(); ++i) ListView1->SetChecked(i, checked);
}

void frmCookie::Command1_Click() {
    CacheEraser cache(m_ctx);
    QString problem;
    // Nothing is deleted while Wine runs; the list stays for another try.
    if (!cache.CanChange(&problem)) {
        MsgBox(QStringLiteral("The cookies cannot be removed: %1.").arg(problem),
               vbExclamation | vbOKOnly, AppTitle, this);
        return;
    }
    const qint32 count = ListView1->Count();
    // The bar's maximum is the whole row count. It advances only at checked rows, so it jumps past
    // unchecked ones.
    frmprogress* progress = frmprogress::Show(QStringLiteral("Removing Cookies"), count);
    for (qint32 i = 1; i <= count; ++i) {
        if (!ListView1->Checked(i)) continue;
        // Each row's text names the cache entry to delete. The cache changes only if Commit
        // succeeds.
        cache.DeleteEntry(ListView1->Text(i));
        progress->SetValue(i);
    }
    const bool saved = cache.Commit(&problem);
    // The progress window is closed before any message box, so it does not stay on top of it.
    frmprogress::Unload();
    if (!saved) {
        // The cache is as it was: the list and its ticks stay for another try.
        MsgBox(problem, vbCritical | vbOKOnly, AppTitle, this);
        return;
    }
    // The list is cleared before close(), which destroys the window.
    ListView1->Clear();
    MsgBox(kRemovedMessage, vbInformation | vbOKOnly, AppTitle, this);
    close();
}
