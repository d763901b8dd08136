#pragma once

#include "ui/modDialogs.h"

#include <QColor>
#include <QList>
#include <QString>

// Answers the tool's message boxes in a test and records each one shown.
class MessageBoxAnswers {
public:
    struct Shown {
        QString text;
        int flags = 0;
        QString title;
        QColor background;  // the box's window colour as it was shown
        QString details;    // the box's detailed text
    };

    MessageBoxAnswers();   // installs itself as the responder
    ~MessageBoxAnswers();  // and puts the one it replaced back

    // Answers given in order; once used up every box is answered with its first button
    // (vbOK, vbYes).
    void queue(int answer) { m_answers.append(answer); }
    const QList<Shown>& shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

private:
    modDialogs::Responder m_previous;
    QList<int> m_answers;
    QList<Shown> m_shown;
};
