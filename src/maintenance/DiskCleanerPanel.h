#pragma once

#include "ui/TaskPanel.h"

class QCheckBox;
struct AppContext;

// Frame21, "Disk Cleaner": finds junk files on a drive and moves the ticked ones to the
// Recycle Bin.
class DiskCleanerPanel : public TaskPanel {
    Q_OBJECT
public:
    explicit DiskCleanerPanel(AppContext& ctx, QWidget* parent = nullptr);

    // "Search SubFolders" starts checked.
    void LoadContents() override;

    QCheckBox* Check15 = nullptr;

private:
    AppContext& m_ctx;
};
