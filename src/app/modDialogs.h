#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class QMessageBox;

// The one place that shows message boxes. Every box gets the standard colours first (black
// text on the base colour taken at start), then shows its text, icon and buttons with the flags
// and answers of the Windows message box, so callers read like the system they stand in for.
namespace modDialogs {

enum Flags : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbCritical = 0x10,
    vbQuestion = 0x20,
    vbExclamation = 0x30,
    vbInformation = 0x40,
};

enum Answer : int {
    vbOK = 1,
    vbCancel = 2,
    vbYes = 6,
    vbNo = 7,
};

inline const QString AppTitle = QStringLiteral("Veltrane");

// The base colour, the window-background colour taken by StartApplication.
void SetBaseColour(const QColor& colour);
QColor BaseColour();

// Colours of the next system dialog shown on this thread; an argument not given keeps the
// dialog's own colour for that part.
void SetDialogColours(std::optional<QColor> text, std::optional<QColor> background,
                      std::optional<QColor> editText, std::optional<QColor> editBackground);
// The standard call: black text on the base colour.
void SetStandardDialogColours();

// Sets the standard colours and shows a modal message box; returns vbOK, vbCancel, vbYes or
// vbNo. Paragraphs separated by "\r\n\r\n" show as paragraphs.
int MsgBox(const QString& text, int flags = vbOKOnly, const QString& title = AppTitle,
           QWidget* parent = nullptr);

// Tests: when set, called with every message box just before it would run its own event loop;
// the function answers in place of the user. The box is fully built and coloured by then.
using Responder = std::function<int(QMessageBox& box, const QString& text, int flags,
                                    const QString& title)>;
void SetResponder(Responder responder);

}  // namespace modDialogs
