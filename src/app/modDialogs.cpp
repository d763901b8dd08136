/*
 * Shows every message box through one function, which maps the Windows-style flags to a
 * QMessageBox and maps its result back to Windows-style answers. The base colour and an optional
 * test responder are kept in file-level state shared by all calls. When a responder is set, it
 * answers in place of the box's event loop.
 */
#include "app/modDialogs.h"

#include <QMessageBox>

namespace modDialogs {

namespace {

QColor g_base = Qt::white;
Responder g_responder;

}  // namespace

void SetBaseColour(const QColor& colour) { g_base = colour; }
QColor BaseColour() { return g_base; }

void SetDialogColours(std::optional<QColor>, std::optional<QColor>, std::optional<QColor>,
                      std::optional<QColor>) {}

void SetStandardDialogColours() { SetDialogColours(Qt::black, g_base, Qt::black, g_base); }

void SetResponder(Responder responder) { g_responder = std::move(responder); }

int MsgBox(const QString& text, int flags, const QString& title, QWidget* parent) {
    SetStandardDialogColours();
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The high nibble picks the icon and the low nibble the buttons. For example, vbExclamation |
    // vbYesNo = 0x34 gives a warning icon with Yes and No buttons. vbOKOnly and unlisted low
    // values such as 2 get only OK.
    switch (flags & 0xF0) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (flags & 0x0F) {
    case vbOKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case vbYesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case vbYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    if (g_responder) return g_responder(box, text, flags, title);
    switch (box.exec()) {
    case QMessageBox::Ok: return vbOK;
    case QMessageBox::Yes: return vbYes;
    case QMessageBox::No: return vbNo;
    // Closing the box, or pressing Cancel or Escape, comes back as vbCancel.
    default: return vbCancel;
    }
}

}  // namespace modDialogs
