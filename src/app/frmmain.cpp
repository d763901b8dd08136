/*
 * Builds and runs the tool's main window: a gradient banner, a File and Help menu, a task pane on
 * the left and ten task panels stacked on the right, all at fixed pixel positions. The constructor
 * only creates widgets and wires signals. Form_Load must follow: it checks the Windows version,
 * writes the first-start backup in Run mode, fills the task pane from the kGroups and kItems
 * tables and loads every panel. Task-pane clicks and menu commands either bring a panel to the
 * front of the stack or open a single-instance window held through a QPointer. Closing first waits
 * for running panel tasks, then closes help, may show the restart prompt and emits processEnded.
 */
#include "app/frmmain.h"

#include "app/MachineReport.h"
#include "app/TaskPane.h"
#include "help/HTMLHelp.h"
#include "help/frmAbout.h"
#include "iecleanup/IE2.h"
#include "iecleanup/IECacheList.h"
#include "maintenance/AppPathsPanel.h"
#include "maintenance/DiskCleanerPanel.h"
#include "maintenance/DriveUsagePanel.h"
#include "maintenance/MaintenancePanels.h"
#include "maintenance/MiscTasks.h"
#include "maintenance/SharedDllPanel.h"
#include "maintenance/ShellBrowserPanel.h"
#include "platform/machine/AppInfo.h"
#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "security/PasswordMessages.h"
#include "security/PasswordStore.h"
#include "security/frmchangepass.h"
#include "security/frmcreatepass.h"
#include "security/frmremovepass.h"
#include "stores/AppContext.h"
#include "stores/ToolKeys.h"
#include "tweaks/BackupSet.h"
#include "tweaks/IePanel.h"
#include "tweaks/MiscPanel.h"
#include "tweaks/OptimizerPanel.h"
#include "tweaks/PerformancePanel.h"
#include "tweaks/SpyPanel.h"
#include "tweaks/TweakLoader.h"
#include "tweaks/TweakPanels.h"
#include "ui/ilsIcons.h"
#include "ui/modDialogs.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStackedWidget>

using namespace modDialogs;

// Shown in the critical box of Form_Load when the version check fails.
const QString frmmain::WrongVersionMessage =
    QStringLiteral("Veltrane is designed only for Windows 98, Windows 98 SE, and Windows ME.");

namespace {

// Geometry in pixels (15 twips each).
constexpr int kBannerHeight = 41;  // 615 twips
// The task pane spans x 0 to 186 and the panel stack starts at x 192, so a 6-pixel gap separates
// them.
constexpr int kPaneWidth = 186;
const QRect kPanelRect(192, 48, 545, 428);  // 2880, 720, 8175 x 6420 twips

// One task-pane group. special and expanded go straight to SetSpecial and SetExpanded, and key is
// the string items name in their group field.
struct GroupSpec {
    const char* key;
    const char* title;
    const char* tip;
    bool special;
    bool expanded;
};

// One task-pane item, added to the group whose key equals group. A null text takes the title and
// version at build time, key is what OnTaskItemClick receives, and link makes a Link item,
// otherwise plain text.
struct ItemSpec {
    const char* group;
    const char* key;
    const char* text;
    int icon;
    const char* tip;
    bool link;
    bool bold;
};

// Groups are added in this order, so Tweaks comes first; Tweaks and Details start expanded.
const GroupSpec kGroups[] = {
    {"TWEAKS", "&Tweaks", "These tasks apply tweaks to your Windows XP Operating System.", true,
     true},
    {"MAINTENANCE", "&Maintenance", "These tasks help maintain your Windows XP system.", false,
     false},
    {"PASS", "&Passwords", "Add, remove, and change password for Veltrane", false, false},
    {"DETAILS", "&Details", "", false, true},
};

// The Details group's version line is filled in from the tool's version.
const ItemSpec kItems[] = {
    {"TWEAKS", "PERF", "Performance", 11, "Windows XP Performance Tweaks.", true, false},
    {"TWEAKS", "MISC", "Miscellaneous", 12, "Miscellaneous Settings For Windows XP.", true, false},
    {"TWEAKS", "IE", "Internet Explorer", 10, "Configure security and erase cache for IE.", true,
     false},
    {"TWEAKS", "SPY", "IE Spy Ads", 1, "Use IE Spy Ads to protect your computer.", true, false},
    {"TWEAKS", "INT", "Internet Optimizer", 15, "Optimize your internet connection to perfection",
     true, false},
    {"MAINTENANCE", "DRIVE", "Disk Usage", 5,
     "This task tells you how much each directory is using up on each drive.", true, false},
    {"MAINTENANCE", "DISK", "Disk Cleaner", 6, "This task will find useless files on your drives.",
     true, false},
    {"MAINTENANCE", "DLL", "Shared DLL's", 13,
     "This task finds invalid Shared DLL's in your registry.", true, false},
    {"MAINTENANCE", "APP", "App Paths", 0,
     "This task finds invalid application paths in the registry.", true, false},
    {"MAINTENANCE", "SHELL", "Shell Browser", 4,
     "This task allows you to get to system directories faster and easier.", true, false},
    {"PASS", "CREATE", "Create Password", 9, "This task allows you to create Veltrane's password.",
     true, false},
    {"PASS", "CHANGE", "Change Password", 8, "This task allows you to change Veltrane's password.",
     true, false},
    {"PASS", "REMOVE", "Remove Password", 7, "This task allows you to remove password protection.",
     true, false},
    {"DETAILS", "VERSION", nullptr, -1, "", false, true},
    {"DETAILS", "COPY", "Copyright \u00a9 2003", -1, "", false, false},
    {"DETAILS", "BLANK", "", -1, "", false, false},
    {"DETAILS", "COMPANY", "Harnbeck Software", -1, "", false, false},
    {"DETAILS", "ABOUT", "About...", -1, "", true, false},
};

// Shows the single instance of a window, creating it first when needed.
template <typename Window, typename Make>
void ShowSingle(QPointer<Window>& window, Make make) {
    // The QPointer turns null once the window is destroyed, so a deleted window is built again;
    // one that is merely hidden is reused as it is.
    if (!window) window = make();
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

// The password store works on the context's registry and the restart prompt on the prefix
// directory; both live as long as the window.
frmmain::frmmain(AppContext& ctx, QWidget* parent)
    : QMainWindow(parent),
      m_ctx(ctx),
      m_passwords(std::make_unique<PasswordStore>(ctx.registry)),
      m_restart(ctx.prefix.dir()) {
    setObjectName(QStringLiteral("frmmain"));
    setWindowTitle(AppInfo::Title);
    auto* central = new QWidget(this);
    setCentralWidget(central);
    // With this filter, each resize of the central widget also resizes the task pane to its height
    // (see eventFilter).
    central->installEventFilter(this);
    BuildBanner(central);
    TaskPane1 = new TaskPane(central);
    TaskPane1->setObjectName(QStringLiteral("TaskPane1"));
    TaskPane1->setAccessibleName(QStringLiteral("Tasks"));
    m_stack = new QStackedWidget(central);
    // Panels are created here with the stack as parent but only join the stack in PlacePanels,
    // which Form_Load calls.
    BuildPanels();
    BuildMenus();
    connect(TaskPane1, &TaskPane::itemClicked, this, &frmmain::OnTaskItemClick);
    // This fixes the client size to the outer size; ApplyResizeRule later subtracts the window
    // frame once the frame is known.
    setFixedSize(kOuterWidth, kOuterHeight);
}

frmmain::~frmmain() {
    // Help windows have no owner; they go with the main window, as with the process.
    HTMLHelp().HHClose();
    // An About box without an owner goes with the main window, as it would with the process.
    delete m_about;
}

// Static forwarders to the password store, so neither a window nor a context is needed.
QString frmmain::Encrypt(const QString& text) {
    return PasswordStore::Encrypt(text);
}
QString frmmain::Decrypt(const QString& text) {
    return PasswordStore::Decrypt(text);
}

void frmmain::BuildBanner(QWidget* central) {
    Label5 = new QLabel(central);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setStyleSheet(QStringLiteral(
        "QLabel#Label5 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0a2a8c, "
        "stop:0.45 #1d4fc4, stop:1 #6b93e3); border-bottom: 1px solid #0a1f66; }"));
    Image1 = new QLabel(central);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The logo is 32 pixels and is centred vertically in the 41-pixel banner: (41 - 32) / 2 = 4.
    Image1->setPixmap(LoadPicture(m_ctx.appFolder, QStringLiteral("logo.svg"), 32));
    Image1->setAccessibleName(AppInfo::Title);
    Label21 = new QLabel(central);
    Label21->setObjectName(QStringLiteral("Label21"));
    QFont titleFont = Label21->font();
    titleFont.setPointSize(15);
    titleFont.setBold(true);
    Label21->setFont(titleFont);
    Label21->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    Image2 = new QLabel(central);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(LoadPicture(m_ctx.appFolder, QStringLiteral("help.svg"), 20));
    Image2->setAccessibleName(QStringLiteral("Help"));
    Label22 = new QLabel(QStringLiteral("Help"), central);
    Label22->setObjectName(QStringLiteral("Label22"));
    QFont helpFont = Label22->font();
    helpFont.setBold(true);
    helpFont.setUnderline(true);
    Label22->setFont(helpFont);
    Label22->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // The help icon and its caption are both clickable: the window's event filter opens help on a
    // mouse release over either one.
    for (QLabel* link : {Image2, Label22}) {
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }

    Label5->setGeometry(0, 0, kOuterWidth, kBannerHeight);
    Image1->setGeometry(8, (kBannerHeight - 32) / 2, 32, 32);
    Label21->setGeometry(48, 0, 320, kBannerHeight);
    // Both sit right-aligned from the 744-pixel outer width. The caption runs from 692 to 736, and
    // the icon from 666 to 686, 6 pixels to its left.
    Label22->setGeometry(kOuterWidth - 52, 0, 44, kBannerHeight);
    Image2->setGeometry(kOuterWidth - 78, (kBannerHeight - 20) / 2, 20, 20);
}

void frmmain::BuildMenus() {
    file_menu = menuBar()->addMenu(QStringLiteral("&File"));
    file_menu->setObjectName(QStringLiteral("file_menu"));
    // Creates one menu command with an object name, a shortcut and a connection to a frmmain slot,
    // and returns the action so it can be stored in its member.
    auto add = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& key,
                      void (frmmain::*slot)()) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        // WindowShortcut keeps the function keys working while any widget of this window has
        // focus, but not while a separate dialog window is active.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    mnu_createpass = add(file_menu, "mnu_createpass", QStringLiteral("Create Password"), Qt::Key_F3,
                         &frmmain::mnu_createpass_Click);
    mnu_changepass = add(file_menu, "mnu_changepass", QStringLiteral("Change Password"), Qt::Key_F4,
                         &frmmain::mnu_changepass_Click);
    mnu_rempassword = add(file_menu, "mnu_rempassword", QStringLiteral("Remove Password"),
                          Qt::Key_F5, &frmmain::mnu_rempassword_Click);
    restore_menu = add(file_menu, "restore_menu", QStringLiteral("Create Restore Point"),
                       Qt::Key_F6, &frmmain::restore_menu_Click);
    file_menu->addSeparator();
    // Exit is bound to Ctrl+X, not to a function key like the other commands.
    mnu_exit = add(file_menu, "mnu_exit", QStringLiteral("Exit"), Qt::CTRL | Qt::Key_X,
                   &frmmain::mnu_exit_Click);

    help_menu = menuBar()->addMenu(QStringLiteral("&Help"));
    help_menu->setObjectName(QStringLiteral("help_menu"));
    help_menu2 = add(help_menu, "help_menu2", QStringLiteral("Help"), Qt::Key_F1,
                     &frmmain::help_menu2_Click);
    about_menu = add(help_menu, "about_menu", QStringLiteral("About"), Qt::Key_F2,
                     &frmmain::about_menu_Click);
}

void frmmain::BuildPanels() {
    // Each feature builds its own panels, and the pointers are copied out so that the rest of the
    // window reaches them by member.
    const TweakPanels tweaks = CreateTweakPanels(m_ctx, m_stack);
    Frame16 = tweaks.Frame16;
    Frame17 = tweaks.Frame17;
    Frame18 = tweaks.Frame18;
    Frame22 = tweaks.Frame22;
    Frame14 = tweaks.Frame14;
    const MaintenancePanels maintenance = CreateMaintenancePanels(m_ctx, m_stack);
    Frame20 = maintenance.Frame20;
    Frame21 = maintenance.Frame21;
    Frame23 = maintenance.Frame23;
    Frame24 = maintenance.Frame24;
    Frame25 = maintenance.Frame25;
    // Every panel's exit request closes this window, and each stopped task counts m_stopping down.
    // The count is above zero only after closeEvent found running tasks, so a stop at any other
    // time does nothing.
    for (TaskPanel* panel : Panels()) {
        connect(panel, &TaskPanel::exitRequested, this, &QWidget::close);
        connect(panel, &TaskPanel::taskStopped, this, [this] {
            if (m_stopping > 0 && --m_stopping == 0) FinishClosing();
        });
    }
    // The Internet Explorer panel's two buttons open windows owned by the main window.
    connect(Frame18, &IePanel::defaultFoldersRequested, this, &frmmain::ShowDefaultFolders);
    connect(Frame18, &IePanel::eraseCacheRequested, this, &frmmain::ShowCacheEraser);
    // The Miscellaneous panel's two maintenance tasks.
    connect(Frame17, &MiscPanel::disableUpdateNotificationRequested, this,
            [this] { DisableCriticalUpdateNotification(m_ctx, this); });
    connect(Frame17, &MiscPanel::cleanTempFolderRequested, this,
            [this] { CleanWindowsTempFolder(m_ctx, this); });
}

bool frmmain::Form_Load(LoadMode mode) {
    // 1. The memory figures of the Performance panel.
    Frame16->ShowMemoryInfo();
    // 2. The Windows folder.
    m_ctx.sSave = m_ctx.environment.value(QStringLiteral("WINDIR"));
    // 3-4. Windows 98 (4.10), 98 SE (4.10) and ME (4.90) only; compared in whole numbers. The
    // window has not been shown, so the refusal stands alone. The way on is in the box's
    // details, since a start from the desktop's menu shows no standard error, and on standard
    // error for a start from a terminal.
    const WindowsVersion version = m_ctx.environment.windowsVersionFound();
    // Nothing has been written into the machine on this path yet; only the memory figures and the
    // Windows folder have been read.
    if (!version.supported()) {
        MachineReport::PrintRefusal(m_ctx.prefix, version);
        MsgBox(WrongVersionMessage, vbCritical | vbOKOnly, AppTitle, nullptr,
               MachineReport::RefusalGuidance(m_ctx.prefix, version).join(u'\n'));
        return false;
    }
    // On Windows the installer kept the original settings and made the tool's key; here the
    // first accepted start does, before anything is changed. A check changes nothing.
    bool restoreFinished = false;
    // RestartPending is cleared first, so that afterwards it reads true only when
    // BackupSet::Install itself finished a restore. Check mode skips both the install and the
    // keys, so restoreFinished stays false there.
    if (mode == LoadMode::Run) {
        m_ctx.RestartPending = false;
        BackupSet::Install(m_ctx, this);
        restoreFinished = m_ctx.RestartPending;
        EnsureToolKeys(m_ctx.registry);
    }
    // 5.
    setWindowTitle(AppInfo::TitleAndVersion());
    // The banner title and the window title both carry the version, which is only known here, not
    // in the constructor.
    Label21->setText(AppInfo::TitleAndVersion());
    // 6-8. The coordinate unit is pixels throughout.
    PlacePanels();
    BuildTaskPane();
    // 9. The shell browser's folder list.
    Frame23->LoadContents();
    // 10. Unless a restore cut short at the last run was finished just now: what it put back
    // takes effect at Windows' next start.
    m_ctx.RestartPending = restoreFinished;
    // 11. "Search SubFolders".
    Frame21->LoadContents();
    // 12. The IE Spy Ads text.
    Frame22->LoadContents();
    // 13-15. The lists and captions of the panels.
    Frame16->LoadContents();
    Frame14->LoadContents();
    Frame24->LoadContents();
    Frame25->LoadContents();
    // 16.
    LoadOwnerInfo(m_ctx, *Frame17);
    // Owner information and the tweak states of the Performance, Miscellaneous and Internet
    // Explorer panels are read last, after every panel has loaded its lists and captions.
    LoadTweakStates(m_ctx, *Frame16, *Frame17, *Frame18);
    return true;
}

// In the order in which they are placed; the last one ends on top.
QList<TaskPanel*> frmmain::Panels() const {
    // This list is also the set of panels whose signals BuildPanels connects and whose tasks
    // closeEvent stops.
    return {Frame25, Frame14, Frame24, Frame23, Frame22,
            Frame21, Frame20, Frame18, Frame17, Frame16};
}

void frmmain::PlacePanels() {
    // The indexOf check keeps a second call from adding a panel twice.
    for (TaskPanel* frame : Panels())
        if (m_stack->indexOf(frame) < 0) m_stack->addWidget(frame);
    m_stack->setGeometry(kPanelRect);
    BringToFront(Frame16);
}

void frmmain::BuildTaskPane() {
    // Drawing stays suspended while all the groups and items are added, and resumes once at the
    // end.
    TaskPane1->SuspendDrawing();
    TaskPane1->SetImageList(LoadImageList(m_ctx.appFolder));
    for (const GroupSpec& g : kGroups) {
        TaskGroup* group = TaskPane1->AddGroup(QLatin1String(g.key), QString::fromUtf8(g.title));
        group->SetToolTip(QString::fromUtf8(g.tip));
        group->SetSpecial(g.special);
        group->SetExpanded(g.expanded);
        // Items are matched to groups by comparing key strings, so each group gets its items in
        // table order. An item whose group matches no kGroups key is never added.
        for (const ItemSpec& i : kItems) {
            if (qstrcmp(i.group, g.key) != 0) continue;
            // The VERSION item has no text and shows the title and version instead.
            const QString text = i.text ? QString::fromUtf8(i.text) : AppInfo::TitleAndVersion();
            TaskItem* item = TaskPane1->AddItem(group, QLatin1String(i.key), text, i.icon);
            item->setToolTip(QString::fromUtf8(i.tip));
            item->SetKind(i.link ? TaskItem::Link : TaskItem::PlainText);
            item->SetBold(i.bold);
        }
    }
    TaskPane1->ResumeDrawing();
}

void frmmain::OnTaskItemClick(const QString& key) {
    // Each key comes from kItems. Keys not listed here, such as the Details lines other than
    // About, do nothing.
    if (key == QLatin1String("PERF")) {
        ShowPanel(Frame16);
    } else if (key == QLatin1String("SPY")) {
        ShowPanel(Frame22);
    } else if (key == QLatin1String("IE")) {
        ShowPanel(Frame18);
    } else if (key == QLatin1String("MISC")) {
        ShowPanel(Frame17);
    } else if (key == QLatin1String("APP")) {
        ShowPanel(Frame25);
    } else if (key == QLatin1String("DLL")) {
        ShowPanel(Frame24);
    } else if (key == QLatin1String("DRIVE")) {
        ShowPanel(Frame20);
    } else if (key == QLatin1String("DISK")) {
        ShowPanel(Frame21);
    } else if (key == QLatin1String("SHELL")) {
        ShowPanel(Frame23);
    } else if (key == QLatin1String("CREATE")) {
        mnu_createpass_Click();
    } else if (key == QLatin1String("CHANGE")) {
        mnu_changepass_Click();
    } else if (key == QLatin1String("REMOVE")) {
        mnu_rempassword_Click();
    } else if (key == QLatin1String("ABOUT")) {
        // From the task pane the About box is owned by this window; the Help menu's About opens it
        // without an owner.
        ShowAbout(true);
    } else if (key == QLatin1String("INT")) {
        ShowPanel(Frame14);
    }
}

void frmmain::BringToFront(TaskPanel* panel) {
    m_stack->setCurrentWidget(panel);
}

void frmmain::ShowPanel(TaskPanel* panel) {
    // The panel refreshes itself before it becomes visible.
    panel->Activated();
    BringToFront(panel);
}

QWidget* frmmain::FrontPanel() const {
    return m_stack->currentWidget();
}

void frmmain::mnu_createpass_Click() {
    // Each password command checks the stored state first, and when there is nothing to do it
    // explains with a message box instead of opening a form.
    if (m_passwords->IsPasswordSet()) {
        MsgBox(PasswordMessages::AlreadySet, vbInformation, AppTitle, this);
        return;
    }
    // The form gets the shared store and has this window as parent.
    ShowSingle(m_createpass, [this] { return new frmcreatepass(*m_passwords, this); });
}

void frmmain::mnu_changepass_Click() {
    if (!m_passwords->IsPasswordSet()) {
        MsgBox(PasswordMessages::NeedsToBeSet, vbInformation, AppTitle, this);
        return;
    }
    ShowSingle(m_changepass, [this] { return new frmchangepass(*m_passwords, this); });
}

void frmmain::mnu_rempassword_Click() {
    if (!m_passwords->IsPasswordSet()) {
        MsgBox(PasswordMessages::NothingToRemove, vbInformation, AppTitle, this);
        return;
    }
    ShowSingle(m_removepass, [this] { return new frmremovepass(*m_passwords, this); });
}

// Restore points do not exist on Windows 98; the command is offered and does nothing.
void frmmain::restore_menu_Click() {}

// The Help command: the help file's contents in the help viewer.
void frmmain::help_menu2_Click() {
    // The help object is created once and kept. The help file path is set again before each
    // display.
    if (!hHelp) hHelp = std::make_unique<HTMLHelp>();
    hHelp->CHMFile = m_ctx.appFolder + QStringLiteral("/veltrane.chm");
    hHelp->HHDisplayContents();
}

void frmmain::mnu_exit_Click() {
    close();
}

void frmmain::about_menu_Click() {
    ShowAbout(false);
}

void frmmain::ShowAbout(bool owned) {
    // ShowSingle builds the box only when none exists, so owned matters only at creation: an open
    // box keeps its first owner when asked for again the other way.
    ShowSingle(m_about, [this, owned] {
        auto* about = new frmAbout(m_ctx.appFolder, m_ctx.prefix.displayDir(),
                                   AboutLinks::Read(m_ctx.registry), owned ? this : nullptr);
        about->setObjectName(QStringLiteral("frmAbout"));
        return about;
    });
}

void frmmain::ShowDefaultFolders() {
    // The default-folders window is owned by this window and reused while it exists.
    ShowSingle(m_ie2, [this] { return new IE2(m_ctx, this); });
}

IE2* frmmain::DefaultFoldersWindow() const {
    return m_ie2;
}

void frmmain::ShowCacheEraser() {
    // Also while it loads, hidden: its work is under way and a second click must not start it
    // again.
    if (m_cacheList) {
        if (m_cacheList->isVisible()) {
            m_cacheList->raise();
            m_cacheList->activateWindow();
        }
        return;
    }
    // Form_Load runs before the window is shown. It can fail, in which case the window is deleted
    // here.
    m_cacheList = new IECacheList(m_ctx, this);
    const bool loaded = m_cacheList->Form_Load();
    // If the window was destroyed while it loaded, the QPointer is already null and there is
    // nothing to show or delete.
    if (!m_cacheList) return;
    if (!loaded) {
        delete m_cacheList;
        return;
    }
    m_cacheList->show();
    m_cacheList->raise();
    m_cacheList->activateWindow();
}

IECacheList* frmmain::CacheEraserWindow() const {
    return m_cacheList;
}

frmAbout* frmmain::About() const {
    return m_about;
}
frmcreatepass* frmmain::CreatePassDialog() const {
    return m_createpass;
}
frmchangepass* frmmain::ChangePassDialog() const {
    return m_changepass;
}
frmremovepass* frmmain::RemovePassDialog() const {
    return m_removepass;
}

void frmmain::closeEvent(QCloseEvent* event) {
    // The event is accepted first so that the plain path closes. m_closed makes any later close
    // request return at once, still accepted.
    event->accept();
    if (m_closed) return;
    m_closed = true;
    // A task waiting in the event loop (the optimizer's pauses) stops where it is first. The
    // window goes at once; the closing steps follow once the task has returned, so that nothing
    // is written after the restart prompt.
    for (TaskPanel* panel : Panels())
        if (panel->StopTask()) ++m_stopping;
    // Ignoring the event keeps the window alive while hidden, so the taskStopped connections still
    // run and call FinishClosing when the count reaches zero.
    if (m_stopping > 0) {
        event->ignore();
        hide();
        return;
    }
    FinishClosing();
}

void frmmain::FinishClosing() {
    // Every help window the tool opened goes with the main window.
    if (!hHelp) hHelp = std::make_unique<HTMLHelp>();
    hHelp->HHClose();
    hHelp.reset();
    // The restart prompt comes only when RestartPending is set on the shared context, and always
    // before processEnded.
    if (m_ctx.RestartPending) m_restart.Run(this);
    emit processEnded();
}

void frmmain::ApplyResizeRule() {
    // m_inResizeRule stops the recursion through setFixedSize, which sends a resize event back
    // here. The minimized, maximized and full-screen states are left alone.
    if (m_inResizeRule || isMinimized() || isMaximized() || isFullScreen()) return;
    m_inResizeRule = true;
    // The outer size includes the window manager's frame, known once the window is shown.
    const QSize frame = frameGeometry().size() - size();
    // For example, a frame of 8 by 30 pixels gives an inner size of 736 by 464, so the framed
    // window measures 744 by 494.
    const QSize inner(kOuterWidth - frame.width(), kOuterHeight - frame.height());
    if (size() != inner) setFixedSize(inner);
    // Centres the framed window on its screen. On a 1024 by 768 screen, x = (1024 - 744) / 2 = 140
    // and y = (768 - 494) / 2 = 137.
    if (const QScreen* s = screen()) {
        const QRect area = s->geometry();
        move(area.x() + (area.width() - kOuterWidth) / 2,
             area.y() + (area.height() - kOuterHeight) / 2);
    }
    m_inResizeRule = false;
}

void frmmain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    ApplyResizeRule();
}

void frmmain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    ApplyResizeRule();
}

void frmmain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The rule is applied again on return from minimized or maximized, since the guard skipped
    // those states.
    if (event->type() == QEvent::WindowStateChange) ApplyResizeRule();
}

bool frmmain::eventFilter(QObject* watched, QEvent* event) {
    // The task pane sits below the banner at a fixed width and takes the rest of the central
    // widget's height: a 464-pixel central widget gives a 423-pixel pane.
    if (watched == centralWidget() && event->type() == QEvent::Resize) {
        const int height = centralWidget()->height();
        TaskPane1->setGeometry(0, kBannerHeight, kPaneWidth, height - kBannerHeight);
    }
    if ((watched == Label22 || watched == Image2) && event->type() == QEvent::MouseButtonRelease) {
        help_menu2_Click();
        // The release is consumed, so the labels handle it no further.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
