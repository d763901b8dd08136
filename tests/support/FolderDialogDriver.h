#pragma once

#include "ui/FolderBrowserDialog.h"

#include <QApplication>
#include <QTimer>

#include <functional>

// Runs `act` on the folder browser once it is shown modally, from within its own event loop, so
// that a test can select, read and close it as a user would. Gives up after about five seconds.
inline void WhenFolderDialogOpens(std::function<void(FolderBrowserDialog&)> act) {
    auto* timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, act] {
        auto* dialog = qobject_cast<FolderBrowserDialog*>(QApplication::activeModalWidget());
        if (!dialog && ++*ticks < 500) return;
        timer->stop();
        timer->deleteLater();
        if (dialog) act(*dialog);
    });
    timer->start(10);
}
