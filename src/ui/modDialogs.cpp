/*
 * Implements the message boxes and the armed colouring of system dialogs. An application-wide
 * event filter, DialogHook, recolours each system dialog as it is polished and removes itself once
 * a dialog it coloured is destroyed; g_hook tracks it so that repeated calls reuse it. MsgBox arms
 * the hook, builds the box from the flags and polishes it so that the colours land. It then hands
 * the box to the test responder or runs it modally and maps Qt's answer to the vb values.
 */
#include "ui/modDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QErrorMessage>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTextEdit>

#include <algorithm>
#include <utility>

namespace modDialogs {

namespace {

// The dynamic property set by MarkSystemDialog; any window carrying it as true counts as a system
// dialog.
const char* const kSystemDialogProperty = "veltraneSystemDialog";

struct DialogColours {
    std::optional<QColor> text;
    std::optional<QColor> background;
    std::optional<QColor> editText;
    std::optional<QColor> editBackground;
};

// Only top-level windows qualify, so the child widgets polished inside a dialog are passed over.
bool IsSystemDialog(QWidget* w) {
    if (!w->isWindow()) return false;
    if (w->property(kSystemDialogProperty).toBool()) return true;
    return qobject_cast<QMessageBox*>(w) || qobject_cast<QFileDialog*>(w) ||
           qobject_cast<QInputDialog*>(w) || qobject_cast<QColorDialog*>(w) ||
           qobject_cast<QFontDialog*>(w) || qobject_cast<QProgressDialog*>(w) ||
           qobject_cast<QErrorMessage*>(w);
}

// Watches every widget being polished on the UI thread, as the system's call-window-procedure
// hook watches window creation.
class DialogHook : public QObject {
public:
    DialogColours colours;

    // Always returns false, so the filter only observes and every event still reaches its widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (IsSystemDialog(w)) Colour(w);
        }
        return false;
    }

private:
    void Colour(QWidget* dialog) {
        QPalette p = dialog->palette();
        auto set = [&p](const std::optional<QColor>& c,
                        std::initializer_list<QPalette::ColorRole> roles) {
            // An absent or invalid colour leaves those roles as the dialog had them.
            if (!c || !c->isValid()) return;
            for (auto role : roles) p.setColor(role, *c);
        };
        set(colours.text, {QPalette::WindowText, QPalette::ButtonText});
        set(colours.background, {QPalette::Window});
        set(colours.editText, {QPalette::Text});
        set(colours.editBackground, {QPalette::Base});
        dialog->setPalette(p);
        // The hook lives until the dialog it coloured is gone.
        connect(dialog, &QObject::destroyed, this, &DialogHook::Remove, Qt::UniqueConnection);
    }

    void Remove();
};

// A Windows message box with Yes and No only has no way out but its two buttons: Esc and the
// close box do nothing (Qt would answer No for them).
class WindowsMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    // MsgBox sets this for vbYesNo only.
    bool answerRequired = false;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Esc matches QKeySequence::Cancel; swallowing it here keeps the box open.
        if (answerRequired && event->matches(QKeySequence::Cancel)) return;
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (answerRequired) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

// Stays white until SetBaseColour is given a valid colour.
QColor g_base = Qt::white;
Responder g_responder;
QPointer<DialogHook> g_hook;

// Clearing g_hook at once makes DialogHookInstalled false and lets the next SetDialogColours arm a
// fresh hook, even before deleteLater has run.
void DialogHook::Remove() {
    qApp->removeEventFilter(this);
    deleteLater();
    if (g_hook == this) g_hook.clear();
}

}  // namespace

void SetBaseColour(const QColor& colour) {
    g_base = colour.isValid() ? colour : QColor(Qt::white);
}
QColor BaseColour() {
    return g_base;
}

void SetDialogColours(std::optional<QColor> text, std::optional<QColor> background,
                      std::optional<QColor> editText, std::optional<QColor> editBackground) {
    // One hook at a time: a call while one is armed only overwrites the colours that the next
    // dialog takes.
    if (!g_hook) {
        g_hook = new DialogHook;
        qApp->installEventFilter(g_hook);
    }
    g_hook->colours = {text, background, editText, editBackground};
}

void SetStandardDialogColours() {
    SetDialogColours(Qt::black, g_base, Qt::black, g_base);
}

bool DialogHookInstalled() {
    return !g_hook.isNull();
}

void MarkSystemDialog(QWidget* dialog) {
    dialog->setProperty(kSystemDialogProperty, true);
}

// Returns the previous responder so a test can put it back; an empty function hands answering back
// to exec.
Responder SetResponder(Responder responder) {
    return std::exchange(g_responder, std::move(responder));
}

int MsgBox(const QString& text, int flags, const QString& title, QWidget* parent,
           const QString& details) {
    SetStandardDialogColours();
    WindowsMessageBox box(parent);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    // Windows line breaks; a blank line between paragraphs stays a blank line.
    auto lines = [](QString t) {
        return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    };
    box.setText(lines(text));
    if (!details.isEmpty()) {
        box.setDetailedText(lines(details));
        // Qt's narrow box would break the command lines of such guidance: as wide as the longest
        // line, up to a limit.
        if (auto* edit = box.findChild<QTextEdit*>()) {
            // The width is the widest detail line plus four average characters, capped at 760
            // pixels; a widest line of 900 pixels gives 760.
            const QFontMetrics metrics = edit->fontMetrics();
            int widest = 0;
            for (const QString& line : lines(details).split(u'\n'))
                widest = std::max(widest, metrics.horizontalAdvance(line));
            edit->setMinimumWidth(std::min(widest + metrics.averageCharWidth() * 4, 760));
        }
    }
    // The icon comes from the bits masked by 0xF0 and the buttons from those masked by 0x0F.
    // Example: vbQuestion | vbYesNo = 0x24 gives the question icon with Yes and No, and the box
    // cannot be dismissed any other way.
    switch (flags & 0xF0) {
        case vbCritical:
            box.setIcon(QMessageBox::Critical);
            break;
        case vbQuestion:
            box.setIcon(QMessageBox::Question);
            break;
        case vbExclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case vbInformation:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    // Any other button code, vbOKOnly included, shows OK alone.
    switch (flags & 0x0F) {
        case vbOKCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case vbYesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case vbYesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.answerRequired = true;
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
    }
    // The default button: the first unless the flags name another, in the order Windows shows
    // the buttons.
    QList<QMessageBox::StandardButton> shown;
    for (QMessageBox::StandardButton b :
         {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
        if (box.standardButtons() & b) shown.append(b);
    // vbDefaultButton2 gives index 1 and vbDefaultButton3 index 2; an index past the buttons shown
    // falls back to the first. Example: 0x104 selects No among Yes and No, and 0x200 with OK alone
    // selects OK.
    const int defaultButton = (flags & (vbDefaultButton2 | vbDefaultButton3)) >> 8;
    box.setDefaultButton(shown.value(defaultButton, shown.first()));
    // Sends the Polish event now, so the armed hook colours the box before a responder sees it.
    box.ensurePolished();
    // The responder's value is returned as it stands, without the mapping below.
    if (g_responder) return g_responder(box, text, flags, title);
    // Any result other than OK, Yes or No reads as vbCancel.
    switch (box.exec()) {
        case QMessageBox::Ok:
            return vbOK;
        case QMessageBox::Yes:
            return vbYes;
        case QMessageBox::No:
            return vbNo;
        default:
            return vbCancel;
    }
}

}  // namespace modDialogs
