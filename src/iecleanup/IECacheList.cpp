/*
 * Runs the cache eraser. The constructor only builds the window, and Form_Load, called before the
 * window is shown, does the work through a CacheEraser. It lists the cache, puts cookie URLs into
 * the cookie cleaner's list and the rest into List1, asks for confirmation and checks CanChange.
 * Then DeleteEntries deletes each listed entry under a progress window, and HistoryAndRestart
 * clears History, commits, registers erase.exe and offers the cookie cleaner. frmCookie is a
 * shared instance that Form_Load loads first; DeleteEntries and showEvent look it up afterwards.
 */
#include "iecleanup/IECacheList.h"

#include "iecleanup/CacheEraser.h"
#include "iecleanup/frmCookie.h"
#include "stores/AppContext.h"
#include "stores/FailureLog.h"
#include "ui/CheckBoxList.h"
#include "ui/PanelFrame.h"
#include "ui/frmprogress.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace modDialogs;

namespace {

const QString kDeleteQuestion =
    QStringLiteral("Do you wish to delete the Internet Explorer cache?");
const QString kCookieQuestion =
    QStringLiteral("Do you want to erase Cookies stored on your computer?");

}  // namespace

IECacheList::IECacheList(AppContext& ctx, QWidget* owner)
    : QDialog(owner), m_ctx(ctx), m_eraser(std::make_unique<CacheEraser>(ctx)) {
    setObjectName(QStringLiteral("IECacheList"));
    setWindowTitle(QStringLiteral("IE Cache Info"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);

    Frame1 = MakeFrame(QStringLiteral("Cache Files Deleted "), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    List1 = new QListWidget(Frame1);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setAccessibleName(QStringLiteral("Cache Files Deleted"));
    List1->setUniformItemSizes(true);
    // Long URLs scroll sideways, as in a list box, rather than being cut short.
    List1->setTextElideMode(Qt::ElideNone);
    List1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* frameLayout = new QVBoxLayout(Frame1);
    frameLayout->addWidget(List1);

    Label1 = new QLabel(QStringLiteral("Total Files:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label1->setBuddy(Label2);
    Command1 = MakeButton(QStringLiteral("Command1"), QStringLiteral("Close this Window"),
                          QString(), this);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label1);
    bottom->addWidget(Label2);
    bottom->addStretch();
    bottom->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1, 1);
    layout->addLayout(bottom);
    resize(480, 360);

    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
}

IECacheList::~IECacheList() = default;

bool IECacheList::Form_Load() {
    // The cookie cleaner is loaded, hidden, with an empty list.
    frmCookie* cookies = frmCookie::Load(m_ctx);
    // Emptied before the fresh listing is added, so only this run's cookies appear in it.
    cookies->ListView1->Clear();

    const CacheEraser::Listing listing = m_eraser->ListEntries();
    List1->addItems(listing.cache);
    for (const QString& url : listing.cookies) cookies->ListView1->Add(url);
    // Messages are owned by the parent because this window is not shown yet while it loads.
    QWidget* owner = parentWidget();
    const QStringList problems = m_eraser->Problems();
    if (!problems.isEmpty())
        MsgBox(QStringLiteral("Part of the Internet Explorer cache cannot be erased:\r\n\r\n") +
                   problems.join(QStringLiteral("\r\n")),
               vbExclamation | vbOKOnly, AppTitle, owner);

    // vbDefaultButton2 makes No the default, so pressing Enter keeps the cache.
    if (MsgBox(kDeleteQuestion, vbYesNo | vbQuestion | vbDefaultButton2, AppTitle, owner) != vbYes)
        return false;
    // While Wine runs the cache is left as it is, and so is everything else of the erase.
    QString why;
    if (!m_eraser->CanChange(&why)) {
        MsgBox(QStringLiteral("The Internet Explorer cache was not erased: %1.").arg(why),
               vbExclamation | vbOKOnly, AppTitle, owner);
        return false;
    }

    // Order matters: HistoryAndRestart commits only after the entry deletions, and again after the
    // History deletions.
    DeleteEntries();
    HistoryAndRestart();
    if (frmCookie* shown = frmCookie::Instance(); shown && shown->isVisible())
        shown->activateWindow();
    // Set only once the erase went ahead; both false returns above leave it untouched.
    m_ctx.RestartPending = true;
    // Counts List1's rows, which are the entries tried. A failed DeleteEntry is still counted.
    Label2->setText(QString::number(List1->count()));
    return true;
}

void IECacheList::DeleteEntries() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    frmCookie* cookies = frmCookie::Instance();
    // Relies on frmCookie::Instance being non-null, which Form_Load's frmCookie::Load provides.
    cookies->Label1->setText(frmCookie::CountText(m_ctx, cookies->ListView1->Count()));
    const int count = List1->count();
    // The loop lets the window system in, so the user may close the progress window.
    const QPointer<frmprogress> progress =
        frmprogress::Show(QStringLiteral("Erasing IE Cache"), count - 1);
    for (int i = 0; i < count; ++i) {
        // Lets paint and close events through during a long run.
        QCoreApplication::processEvents();
        // Reads the URL back from List1, so each entry is deleted exactly as listed.
        m_eraser->DeleteEntry(List1->item(i)->text());
        // QPointer becomes null if the user closed the progress window, and deleting goes on
        // without it.
        if (progress) progress->SetValue(i);
    }
    QApplication::restoreOverrideCursor();
    frmprogress::Unload();
}

void IECacheList::HistoryAndRestart() {
    QWidget* owner = parentWidget();
    // Built before the History loop. An empty result is reported after Commit rather than stopping
    // the erase.
    const QString commandLine = m_eraser->EraseCommandLine();
    for (const QString& item : m_eraser->HistoryItems()) {
        // The colours of a confirmation the shell might show for the item.
        SetStandardDialogColours();
        m_eraser->DeleteHistoryItem(item);
    }
    QString error;
    // A failed Commit is reported, but the RunOnce registration and the cookie offer still follow.
    if (!m_eraser->Commit(&error)) MsgBox(error, vbCritical | vbOKOnly, AppTitle, owner);

    if (commandLine.isEmpty()) {
        MsgBox(QStringLiteral("The index files cannot be erased at the next start of Windows: no "
                              "drive of this machine reaches %1, the folder of erase.exe. Give "
                              "the machine a drive for it (winecfg) and erase the cache again.")
                   .arg(m_ctx.appFolder),
               vbExclamation | vbOKOnly, AppTitle, owner);
    } else if (!m_eraser->RegisterAtNextStart(commandLine)) {
        MsgBox(m_ctx.failures.describe(QStringLiteral(
                   "The erase of the index files at the next start of Windows could not be "
                   "registered:")),
               vbCritical | vbOKOnly, AppTitle, owner);
        m_ctx.failures.clear();
    }

    // Yes shows the cleaner owned by this window. showEvent later raises it in front.
    if (MsgBox(kCookieQuestion, vbYesNo | vbQuestion, AppTitle, owner) == vbYes)
        if (frmCookie* cookies = frmCookie::Instance()) cookies->ShowOwned(this);
}

void IECacheList::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The cookie cleaner, shown while this window loaded, stays in front of it.
    if (frmCookie* cookies = frmCookie::Instance(); cookies && cookies->isVisible()) {
        cookies->raise();
        cookies->activateWindow();
    }
}
