/*
 * Takes the tool from start-up to its main window or its end. StartApplication prints the machine,
 * sets the message-box colour and window icon, then opens either the login dialog, whose callback
 * calls ShowMainWindow, or the main window directly. ShowMainWindow loads frmmain and, when the
 * machine is refused, reports that by its return value before start-up has finished and by the
 * ended signal afterwards; m_started tells the two cases apart. CheckMachine runs the same load in
 * check mode, with message boxes replaced by lines on standard error.
 */
#include "app/StartApplication.h"

#include "app/MachineReport.h"
#include "app/frmmain.h"
#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "security/PasswordStore.h"
#include "security/frmLogin.h"
#include "stores/AppContext.h"
#include "ui/ilsIcons.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>
#include <QTextStream>

Application::Application(AppContext& ctx, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_passwords(std::make_unique<PasswordStore>(ctx.registry)) {}

// Both are guarded pointers, so a window already destroyed elsewhere reads as null here and is not
// deleted twice.
Application::~Application() {
    delete m_login;
    delete m_main;
}

frmmain* Application::MainWindow() const {
    return m_main;
}
frmLogin* Application::LoginWindow() const {
    return m_login;
}

int Application::StartApplication() {
    MachineReport::PrintMachine(m_ctx.prefix, m_ctx.environment.windowsVersionFound());
    // Message boxes take the window background of the system's colour scheme.
    // (Windows' system colour 5, COLOR_WINDOW: the background of text fields and lists, white
    // by default, not the grey face of dialogs.)
    const QColor window = QApplication::palette().color(QPalette::Base);
    // White when the palette gives no valid Base colour.
    modDialogs::SetBaseColour(window.isValid() ? window : QColor(Qt::white));
    QApplication::setWindowIcon(
        QIcon(LoadPicture(m_ctx.appFolder, QStringLiteral("logo.svg"), 48)));

    if (m_passwords->IsPasswordSet()) {
        // The callback runs ShowMainWindow once the password is accepted, which by then is after
        // StartApplication has returned.
        m_login = new frmLogin(*m_passwords, [this] { return ShowMainWindow(); });
        m_login->setObjectName(QStringLiteral("frmLogin"));
        m_login->show();
        // Set before returning, so a refusal that comes later through the login callback is
        // reported by the ended signal.
        m_started = true;
        return -1;
    }
    const bool shown = ShowMainWindow();
    // Set only after ShowMainWindow, so a refusal at this point is returned as RefusedStatus
    // instead of being emitted.
    m_started = true;
    return shown ? -1 : RefusedStatus;
}

bool Application::ShowMainWindow() {
    // A second call keeps the existing window and makes no new one.
    if (m_main) return true;
    auto* main = new frmmain(m_ctx);
    if (!main->Form_Load()) {
        delete main;
        // Before start-up has finished the caller gets false and returns the status itself, so no
        // signal is sent.
        if (m_started) emit ended(RefusedStatus);
        return false;
    }
    m_main = main;
    // The main window's end becomes exit status 0.
    connect(main, &frmmain::processEnded, this, [this] { emit ended(0); });
    main->show();
    return true;
}

int Application::CheckMachine() {
    MachineReport::PrintMachine(m_ctx.prefix, m_ctx.environment.windowsVersionFound());
    // While checking, each message box is answered without being shown: its text goes to standard
    // error with "\r\n" turned into "\n", and a question is answered No.
    modDialogs::SetResponder([](QMessageBox&, const QString& text, int flags, const QString&) {
        QTextStream(stderr) << "veltrane: "
                            << QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                            << '\n';
        // The low four bits of the flags select the buttons; for example vbYesNo | vbQuestion
        // gives vbYesNo and so the answer vbNo, any other set gives vbOK.
        const int buttons = flags & 0xF;
        return buttons == modDialogs::vbYesNo || buttons == modDialogs::vbYesNoCancel
                   ? int(modDialogs::vbNo)
                   : int(modDialogs::vbOK);
    });
    // A stack object, never shown, and destroyed on return.
    frmmain main(m_ctx);
    const bool loaded = main.Form_Load(frmmain::LoadMode::Check);
    // Restores normal message boxes for whatever runs after the check.
    modDialogs::SetResponder({});
    return loaded ? 0 : RefusedStatus;
}
