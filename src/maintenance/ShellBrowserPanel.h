#pragma once

#include "ui/TaskPanel.h"

struct AppContext;

// Frame23, "Shell Browser": the shell's special folders, one click away.
class ShellBrowserPanel : public TaskPanel {
    Q_OBJECT
public:
    explicit ShellBrowserPanel(AppContext& ctx, QWidget* parent = nullptr);

private:
    AppContext& m_ctx;
};
