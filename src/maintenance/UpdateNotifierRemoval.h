#pragma once

#include <QString>

struct AppContext;

// "Disable Critical Update Notification": runs the uninstall command that the update notifier
// registered in the machine's uninstall list, without waiting for it.
class UpdateNotifierRemoval {
public:
    enum class Outcome { NotInstalled, Started, NotStarted };
    struct Result {
        Outcome outcome = Outcome::NotInstalled;
        QString command;  // the uninstall command line
        QString error;    // why it could not be started
    };

    explicit UpdateNotifierRemoval(AppContext& ctx);

    Result Run();
    // The message for the user, and its icon flag.
    static QString Message(const Result& result);
    static int Icon(const Result& result);

    static const QString KeyPath;
    static const QString NotInstalledText;
    static const QString DisabledText;

private:
    AppContext& m_ctx;
};
