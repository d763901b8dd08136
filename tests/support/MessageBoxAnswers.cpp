/*
 * Installs a responder for the tool's message boxes while an instance lives, recording every box
 * and answering from the queue. The destructor hands back the responder it replaced, so nested
 * instances unwind in reverse order of creation.
 */
#include "support/MessageBoxAnswers.h"

#include "ui/modDialogs.h"

#include <QMessageBox>
#include <QStringList>

MessageBoxAnswers::MessageBoxAnswers() {
    m_previous = modDialogs::SetResponder(
        [this](QMessageBox& box, const QString& text, int flags, const QString& title) {
            m_shown.append(
                {text, flags, title, box.palette().color(QPalette::Window), box.detailedText()});
            // Queued answers come first; after that, the low four bits of flags pick the button
            // set, and yes/no boxes get vbYes while all others get vbOK.
            if (!m_answers.isEmpty()) return m_answers.takeFirst();
            const int buttons = flags & 0x0F;
            return (buttons == modDialogs::vbYesNo || buttons == modDialogs::vbYesNoCancel)
                       ? int(modDialogs::vbYes)
                       : int(modDialogs::vbOK);
        });
}

MessageBoxAnswers::~MessageBoxAnswers() {
    modDialogs::SetResponder(std::move(m_previous));
}

QStringList MessageBoxAnswers::texts() const {
    QStringList out;
    for (const auto& s : m_shown) out.append(s.text);
    return out;
}
