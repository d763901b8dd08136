#include "maintenance/DriveUsagePanel.h"

DriveUsagePanel::DriveUsagePanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame20"), QStringLiteral("Drive Usage"), parent), m_ctx(ctx) {}
