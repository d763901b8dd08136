#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

struct AppContext;
class PasswordStore;
class frmLogin;
class frmmain;

// The running tool: from start-up, through the login dialog or straight to the main window,
// to the moment it ends.
class Application : public QObject {
    Q_OBJECT
public:
    explicit Application(AppContext& ctx, QObject* parent = nullptr);
    ~Application() override;

    // The base colour of message boxes, then the login dialog when a password is set, else the
    // main window. Returns the exit status when the tool must end at once, -1 when it goes on
    // in the event loop.
    int StartApplication();
    // Creates, loads and shows the main window. False when the machine was refused; the tool
    // ends with RefusedStatus (ended is emitted when the event loop is already running).
    bool ShowMainWindow();

    // Loads the main window without showing it or asking for the password, answering every
    // message box on standard error, and writes nothing into the machine: 0 when the machine is
    // accepted, RefusedStatus when not.
    int CheckMachine();

    frmmain* MainWindow() const;
    frmLogin* LoginWindow() const;

    static constexpr int RefusedStatus = 1;

signals:
    // The tool ends now with this exit status.
    void ended(int status);

private:
    AppContext& m_ctx;
    std::unique_ptr<PasswordStore> m_passwords;
    QPointer<frmmain> m_main;
    QPointer<frmLogin> m_login;
    bool m_started = false;
};
