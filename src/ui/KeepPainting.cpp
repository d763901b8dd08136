/*
 * Each KeepPainting copies the default interval when it is built, so SetDefaultInterval affects
 * only objects built later. Due restarts the clock each time it fires.
 */
#include "ui/KeepPainting.h"

#include <QCoreApplication>

namespace {

int defaultInterval = 40;

}  // namespace

void KeepPainting::SetDefaultInterval(int intervalMs) {
    defaultInterval = intervalMs;
}

KeepPainting::KeepPainting() : m_interval(defaultInterval) {
    m_clock.start();
}

bool KeepPainting::Due() {
    if (m_clock.elapsed() < m_interval) return false;
    m_clock.restart();
    return true;
}

void KeepPainting::Paint() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
