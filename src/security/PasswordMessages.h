/*
 * Holds the fixed captions and messages that the password dialogs show. As inline variables, each
 * has a single instance shared by every file that includes this header.
 */
#pragma once

#include <QString>

// Captions and messages of the password commands and dialogs.
namespace PasswordMessages {

// Window titles the four dialogs pass to PasswordDialog.
inline const QString LoginCaption = QStringLiteral("Quorlex Login");
inline const QString CreateCaption = QStringLiteral("Create Password");
inline const QString ChangeCaption = QStringLiteral("Change Password");
inline const QString RemoveCaption = QStringLiteral("Remove Password");

inline const QString AlreadySet = QStringLiteral("A password is already set");
inline const QString NeedsToBeSet =
    QStringLiteral("A password needs to be set in order to change it");
inline const QString NothingToRemove = QStringLiteral("A there is no password to remove!");

// Answers the dialogs give to the outcomes of Verify and StorePassword.
inline const QString LoginIncorrect = QStringLiteral("Incorrect Password!");
inline const QString NoMatch =
    QStringLiteral("The passwords entered do not match.  Please try again.");
inline const QString NoMatchCaption = QStringLiteral("Passwords Don't Match");
inline const QString Set = QStringLiteral("Password successfully set.");
inline const QString OldIncorrect = QStringLiteral("Incorrect password!");
inline const QString Blank = QStringLiteral("You cannot set a blank password!");
inline const QString Changed = QStringLiteral("Password successfully changed.");
inline const QString Removed = QStringLiteral("Password protection successfully removed!");
inline const QString RemoveIncorrect = QStringLiteral("Incorrect Password.  Please try again.");
inline const QString RemoveIncorrectCaption = QStringLiteral("Incorrect Password");

// Shown for Verdict::Unreadable. The \r\n\r\n leaves a blank line between the paragraphs, and the
// text tells how to turn protection off by hand.
inline const QString Unreadable = QStringLiteral(
    "The stored password cannot be read, so no password can be accepted.\r\n\r\n"
    "The value \"Password\" of HKEY_LOCAL_MACHINE\\Software\\Harnbeck Software\\Veltrane is "
    "missing or damaged. Remove the value \"Password Set\" of "
    "HKEY_CURRENT_USER\\Software\\Harnbeck Software\\Veltrane to turn the password off.");
// Shown for StoreResult::NotStorable, matching the Windows-1252 rule of IsStorable.
inline const QString NotStorable = QStringLiteral(
    "The password holds characters that Windows cannot store.\r\n\r\n"
    "Use only letters, digits and signs of the Western European character set "
    "(Windows-1252).");
// Headlines for ShowStoreFailure, which appends what the failure log says could not be written.
inline const QString NotSaved = QStringLiteral("The password could not be saved.");
inline const QString NotRemoved = QStringLiteral("The password could not be removed.");

}  // namespace PasswordMessages
