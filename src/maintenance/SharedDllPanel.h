#pragma once

#include "ui/TaskPanel.h"

class QLabel;
struct AppContext;

// Frame24, "Shared DLL's": shared-DLL counts whose file is gone.
class SharedDllPanel : public TaskPanel {
    Q_OBJECT
public:
    explicit SharedDllPanel(AppContext& ctx, QWidget* parent = nullptr);

    // The captions of the two counters.
    void LoadContents() override;

    QLabel* Label13 = nullptr;  // invalid entries found
    QLabel* Label14 = nullptr;  // entries searched

private:
    AppContext& m_ctx;
};
