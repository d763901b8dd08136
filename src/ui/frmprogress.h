#pragma once

#include <QWidget>

class QProgressBar;

// The progress window of the long deletions (disk cleaner, cache eraser, cookie cleaner): one
// segmented bar, shown modeless and without an owner. A single instance, created when first
// shown and destroyed when unloaded.
class frmprogress : public QWidget {
    Q_OBJECT
public:
    // Shows the window, creating it first when needed, with the caption and the bar's maximum;
    // the bar starts at 0.
    static frmprogress* Show(const QString& caption, int maximum);
    // The window while it is loaded, else nullptr.
    static frmprogress* Instance();
    static void Unload();

    int Value() const;
    // Advances the bar, painting it at once when that changes its drawing, so that it moves
    // while the caller holds the thread.
    void SetValue(int value);

    QProgressBar* ProgressBar1 = nullptr;

private:
    frmprogress();
};
