#pragma once

#include <QWidget>

// The widget that Tab moves the focus to from `from`, as the focus chain orders them.
inline QWidget* NextTabStop(QWidget* from) {
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) return w;
    return nullptr;
}
