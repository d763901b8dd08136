#pragma once

#include "ui/TaskPanel.h"

struct AppContext;

// Frame20, "Drive Usage": the size of every folder of a drive, as a tree.
class DriveUsagePanel : public TaskPanel {
    Q_OBJECT
public:
    explicit DriveUsagePanel(AppContext& ctx, QWidget* parent = nullptr);

private:
    AppContext& m_ctx;
};
