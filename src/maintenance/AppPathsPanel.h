#pragma once

#include "ui/TaskPanel.h"

class QLabel;
struct AppContext;

// Frame25, "Invalid Application Paths": App Paths entries whose program is gone.
class AppPathsPanel : public TaskPanel {
    Q_OBJECT
public:
    explicit AppPathsPanel(AppContext& ctx, QWidget* parent = nullptr);

    // The captions of the two counters.
    void LoadContents() override;

    QLabel* Label15 = nullptr;  // invalid entries found
    QLabel* Label16 = nullptr;  // entries searched

private:
    AppContext& m_ctx;
};
