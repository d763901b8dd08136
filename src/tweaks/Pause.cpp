#include "tweaks/Pause.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

void Pause(float seconds, const std::function<bool()>& interrupted) {
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (interrupted && interrupted()) return;
        if (double(QDateTime::currentSecsSinceEpoch() - start) >= double(seconds)) return;
        // Keeps the loop from spinning a core while nothing happens.
        QThread::msleep(10);
    }
}
