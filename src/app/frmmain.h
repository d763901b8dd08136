#pragma once

#include "app/RestartPrompt.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
struct AppContext;
class AppPathsPanel;
class DiskCleanerPanel;
class DriveUsagePanel;
class IE2;
class IECacheList;
class IePanel;
class MiscPanel;
class OptimizerPanel;
class PasswordStore;
class PerformancePanel;
class SharedDllPanel;
class ShellBrowserPanel;
class SpyPanel;
class TaskPane;
class TaskPanel;
class HTMLHelp;
class frmAbout;
class frmchangepass;
class frmcreatepass;
class frmremovepass;

// The main window: the banner, the menus, the task pane on the left and the ten panels stacked
// on the right. Form_Load runs the loading sequence; closing runs the closing steps and ends
// the tool (processEnded).
class frmmain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmmain(AppContext& ctx, QWidget* parent = nullptr);
    ~frmmain() override;

    // Run: the loading sequence, which on the first use of a machine also writes the backup set
    // and the tool's keys. Check: the same sequence, writing nothing into the machine.
    enum class LoadMode { Run, Check };

    // The loading sequence. False when the machine is not Windows 98, 98 SE or ME: the refusal
    // has been shown and the tool must end with a non-zero status.
    bool Form_Load(LoadMode mode = LoadMode::Run);

    // The password scrambling, usable before the window loads.
    static QString Encrypt(const QString& text);
    static QString Decrypt(const QString& text);

    void PlacePanels();
    void BuildTaskPane();
    void OnTaskItemClick(const QString& key);
    QWidget* FrontPanel() const;

    // Menu commands (also run by the task pane).
    void mnu_createpass_Click();
    void mnu_changepass_Click();
    void mnu_rempassword_Click();
    void restore_menu_Click();
    void mnu_exit_Click();
    void help_menu2_Click();
    void about_menu_Click();
    // The About box, single instance; owned by this window or without an owner.
    void ShowAbout(bool owned);
    // The default-folders window of the Internet Explorer panel's "More...", single instance,
    // modeless, owned by this window.
    void ShowDefaultFolders();
    // The cache eraser of the Internet Explorer panel's "Erase IE Internet Files", single
    // instance, modeless, owned by this window: the first click runs it, a click while it is
    // open brings it forward.
    void ShowCacheEraser();

    // The help object: created by the first Help command or by the closing steps.
    std::unique_ptr<HTMLHelp> hHelp;

    // The outer size of the window: 11160 x 7405 twips at 15 twips per pixel.
    static constexpr int kOuterWidth = 744;
    static constexpr int kOuterHeight = 494;

    static const QString WrongVersionMessage;

    // Banner.
    QLabel* Label5 = nullptr;
    QLabel* Label21 = nullptr;
    QLabel* Label22 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    TaskPane* TaskPane1 = nullptr;

    // Panels, each made by its feature.
    PerformancePanel* Frame16 = nullptr;
    MiscPanel* Frame17 = nullptr;
    IePanel* Frame18 = nullptr;
    SpyPanel* Frame22 = nullptr;
    OptimizerPanel* Frame14 = nullptr;
    DriveUsagePanel* Frame20 = nullptr;
    DiskCleanerPanel* Frame21 = nullptr;
    ShellBrowserPanel* Frame23 = nullptr;
    SharedDllPanel* Frame24 = nullptr;
    AppPathsPanel* Frame25 = nullptr;

    // Menus.
    QMenu* file_menu = nullptr;
    QMenu* help_menu = nullptr;
    QAction* mnu_createpass = nullptr;
    QAction* mnu_changepass = nullptr;
    QAction* mnu_rempassword = nullptr;
    QAction* restore_menu = nullptr;
    QAction* mnu_exit = nullptr;
    QAction* help_menu2 = nullptr;
    QAction* about_menu = nullptr;

    frmAbout* About() const;
    frmcreatepass* CreatePassDialog() const;
    frmchangepass* ChangePassDialog() const;
    frmremovepass* RemovePassDialog() const;
    IE2* DefaultFoldersWindow() const;
    IECacheList* CacheEraserWindow() const;

signals:
    // The closing steps are done: the tool ends.
    void processEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildBanner(QWidget* central);
    void BuildMenus();
    void BuildPanels();
    QList<TaskPanel*> Panels() const;
    // The closing steps after the close request: the restart prompt, then the end.
    void FinishClosing();
    void ApplyResizeRule();
    void BringToFront(TaskPanel* panel);
    // A task-pane item's panel: the panel's own refresh, then to the front.
    void ShowPanel(TaskPanel* panel);

    AppContext& m_ctx;
    std::unique_ptr<PasswordStore> m_passwords;
    RestartPrompt m_restart;
    QStackedWidget* m_stack = nullptr;
    QPointer<frmAbout> m_about;
    QPointer<frmcreatepass> m_createpass;
    QPointer<frmchangepass> m_changepass;
    QPointer<frmremovepass> m_removepass;
    QPointer<IE2> m_ie2;
    QPointer<IECacheList> m_cacheList;
    bool m_inResizeRule = false;
    bool m_closed = false;
    int m_stopping = 0;  // tasks still to return before the closing steps go on
};
