#pragma once

#include <QStringList>

class QMessageBox;

// Every GUI test starts with this responder in place: a message box that no test prepared an
// answer for (with MessageBoxAnswers) is answered at once with its first button, so nothing waits
// for a user, recorded, and fails the running test with its text.
namespace UnexpectedMessageBoxes {

int Answer(QMessageBox& box, const QString& text, int flags, const QString& title);
// The texts of the unexpected boxes so far.
const QStringList& Shown();

}  // namespace UnexpectedMessageBoxes
