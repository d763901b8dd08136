#pragma once

#include "maintenance/DiskCleaner.h"
#include "stores/RegionalFormat.h"
#include "ui/TaskPanel.h"

#include <QElapsedTimer>
#include <QTimer>

class CheckBoxList;
class DriveList;
class QCheckBox;
class QLineEdit;
class QPushButton;
struct AppContext;

// Frame21, "Disk Cleaner": finds junk files on a drive and moves the ticked ones to the
// Recycle Bin. Each entry of the list keeps the host entry the search found, and only that entry
// is ever moved; the DOS path is only what the list shows.
//
// The search runs on threads of its own: the window keeps repainting, the hourglass shows over
// the whole application until it ends, and the list and the counters advance a few dozen times
// a second. The panel's own controls wait meanwhile; the rest of the tool stays usable.
class DiskCleanerPanel : public TaskPanel {
    Q_OBJECT
public:
    explicit DiskCleanerPanel(AppContext& ctx, QWidget* parent = nullptr);
    ~DiskCleanerPanel() override;

    // "Search SubFolders" starts checked.
    void LoadContents() override;

    // "Begin Search", "Select All", "Unselect All", "Delete Selected Files".
    void Command22_Click();
    void Command23_Click();
    void Command24_Click();
    void Command25_Click();

    bool Searching() const { return m_searching; }
    const FileSearchParams& Params() { return m_cleaner.Params(); }

    DriveList* Drive1 = nullptr;
    QCheckBox* Check15 = nullptr;
    QPushButton* Command22 = nullptr;
    CheckBoxList* ListView2 = nullptr;
    QPushButton* Command23 = nullptr;
    QPushButton* Command24 = nullptr;
    QPushButton* Command25 = nullptr;
    QLineEdit* Text4 = nullptr;  // "Files Scanned:"
    QLineEdit* Text5 = nullptr;  // "Files Found:"
    QLineEdit* Text6 = nullptr;  // "Search Time:"

signals:
    // The search has ended and the counters show their final values.
    void searchFinished();

private:
    void PollSearch();
    void EndSearch();
    void ShowCounters();
    void SetSearching(bool searching);
    // The warnings that come after the question and before anything moves: Wine runs on the
    // machine, ticked files lie outside its folder. False when the user stops there.
    bool ConfirmTicked(const QList<FoundFile>& ticked);

    AppContext& m_ctx;
    DiskCleaner m_cleaner;
    QList<FoundFile> m_found;  // one per entry of ListView2, in its order
    // Read when a search begins; the counters show every value, running and final, in it.
    RegionalFormat m_format;
    QTimer m_poll;
    QElapsedTimer m_clock;
    bool m_searching = false;
};
