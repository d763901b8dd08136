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
//
// Colouring works like a one-shot window hook: SetDialogColours records the colours and arms
// the hook; the next system dialog polished on this thread (a message box, a file, input,
// colour, font or progress dialog, or a widget marked with MarkSystemDialog) takes them, and
// the hook disarms when that dialog is destroyed. The tool's own forms are never recoloured.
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
    vbDefaultButton2 = 0x100,
    vbDefaultButton3 = 0x200,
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

// Colours of the next system dialog shown on this thread; an argument not given (or an invalid
// colour) keeps the dialog's own colour for that part. A second call before the dialog appears
// only replaces the values.
void SetDialogColours(std::optional<QColor> text, std::optional<QColor> background,
                      std::optional<QColor> editText, std::optional<QColor> editBackground);
// The standard call: black text on the base colour.
void SetStandardDialogColours();
// True between a SetDialogColours call and the destruction of the dialog it coloured.
bool DialogHookInstalled();
// Lets a dialog built by the tool in place of a system dialog (the folder chooser) take the
// colours like one.
void MarkSystemDialog(QWidget* dialog);

// Sets the standard colours and shows a modal message box; returns vbOK, vbCancel, vbYes or
// vbNo. Paragraphs separated by "\r\n\r\n" show as paragraphs. Details, when given, are the
// box's detailed text: plain lines behind its "Show Details..." button, for guidance that would
// crowd the message.
int MsgBox(const QString& text, int flags = vbOKOnly, const QString& title = AppTitle,
           QWidget* parent = nullptr, const QString& details = {});

// Tests: when set, called with every message box just before it would run its own event loop;
// the function answers in place of the user. The box is fully built and coloured by then.
// Returns the responder it replaces.
using Responder =
    std::function<int(QMessageBox& box, const QString& text, int flags, const QString& title)>;
Responder SetResponder(Responder responder);

}  // namespace modDialogs
