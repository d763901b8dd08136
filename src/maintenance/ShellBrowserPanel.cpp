#include "maintenance/ShellBrowserPanel.h"

ShellBrowserPanel::ShellBrowserPanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame23"), QStringLiteral("Shell Browser"), parent), m_ctx(ctx) {}
