/*
 * Looks up the update notifier's entry in the HKLM uninstall list and starts its UninstallString
 * through WineCommand without waiting for it. The outcome, the command and any start error are
 * kept in a Result. Message and Icon turn that Result into the user's text and dialog icon.
 */
#include "maintenance/UpdateNotifierRemoval.h"

#include "platform/machine/WineCommand.h"
#include "stores/AppContext.h"
#include "stores/RegistryStore.h"
#include "ui/modDialogs.h"

const QString UpdateNotifierRemoval::KeyPath = QStringLiteral(
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Microsoft Windows Critical Update "
    "Notification");
const QString UpdateNotifierRemoval::NotInstalledText = QStringLiteral(
    "Critical Updates Notification does not appear to be installed on this computer.");
const QString UpdateNotifierRemoval::DisabledText =
    QStringLiteral("Critical Updates Notification has been disabled!");

UpdateNotifierRemoval::UpdateNotifierRemoval(AppContext& ctx) : m_ctx(ctx) {}

UpdateNotifierRemoval::Result UpdateNotifierRemoval::Run() {
    Result result;
    RegistryStore& registry = m_ctx.registry;
    const HKEY key = registry.OpenKey(HKEY_LOCAL_MACHINE, KeyPath, KEY_QUERY_VALUE);
    // A key that cannot be opened leaves the outcome at its default, NotInstalled. Nothing is
    // started, and no key needs closing.
    if (!key) return result;
    const QString text = registry.ReadText(key, QStringLiteral("UninstallString"));
    // A value that cannot be read comes back as zero characters: no command at all.
    result.command = text.left(text.indexOf(QChar(0)));
    const WineCommand::Result start =
        WineCommand(m_ctx.prefix, m_ctx.environment).Start(result.command);
    // The key is closed only after Start has returned, whether or not the command started.
    result.outcome = start.started ? Outcome::Started : Outcome::NotStarted;
    result.error = start.error;
    registry.CloseKey(key);
    return result;
}

QString UpdateNotifierRemoval::Message(const Result& result) {
    switch (result.outcome) {
        case Outcome::NotInstalled:
            return NotInstalledText;
        case Outcome::Started:
            return DisabledText;
        case Outcome::NotStarted:
            // NotStarted leaves the switch and gets the error text built below.
            break;
    }
    const QString text = QStringLiteral(
                             "Critical Updates Notification could not be disabled: its uninstaller "
                             "could not be started (%1).")
                             .arg(result.error);
    // The command line is added only when one was read, so the user sees what failed to start.
    if (result.command.isEmpty()) return text;
    return text + QStringLiteral("\r\n\r\nThe uninstall command is: ") + result.command;
}

int UpdateNotifierRemoval::Icon(const Result& result) {
    // Only a failed start gets the exclamation icon; NotInstalled and Started are both
    // informational.
    return result.outcome == Outcome::NotStarted ? modDialogs::vbExclamation
                                                 : modDialogs::vbInformation;
}
