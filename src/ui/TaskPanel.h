#pragma once

#include <QGroupBox>

// One of the panels the task pane brings to the front: a frame with a caption, named as on the
// form ("Frame16"). The main window calls the two hooks; a panel does the rest itself.
class TaskPanel : public QGroupBox {
    Q_OBJECT
public:
    TaskPanel(const QString& name, const QString& caption, QWidget* parent);

    // The panel's share of the main window's loading, after the version check: its lists,
    // captions and texts.
    virtual void LoadContents() {}
    // The task pane brought it to the front.
    virtual void Activated() {}
    // The tool is closing. A task of the panel that waits in the event loop stops where it is and
    // writes nothing more: true when one was running, and taskStopped follows once it has
    // returned.
    virtual bool StopTask() { return false; }

signals:
    // Its "Exit" button: the main window closes.
    void exitRequested();
    // A task stopped by StopTask has returned.
    void taskStopped();
};
