#pragma once

#include <QElapsedTimer>

// Long work that holds the one thread (a registry search, a folder deletion) calls this often;
// a few times a second it lets the windows repaint, without handling clicks or keys, which wait
// until the work is done.
class KeepPainting {
public:
    // The interval when none is given (40 ms); tests set 0 to see every step.
    static void SetDefaultInterval(int intervalMs);
    KeepPainting();

    // True at most once per interval: time to show progress and paint.
    bool Due();
    // Handles the waiting paint and other non-input events.
    static void Paint();
    // Paints when due.
    void Tick() {
        if (Due()) Paint();
    }

private:
    QElapsedTimer m_clock;
    int m_interval;
};
