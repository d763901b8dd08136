#include "maintenance/DiskCleanerPanel.h"

#include "ui/PanelFrame.h"

#include <QCheckBox>

DiskCleanerPanel::DiskCleanerPanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame21"), QStringLiteral("Disk Cleaner"), parent), m_ctx(ctx) {
    Check15 = new QCheckBox(QStringLiteral("Search SubFolders"), this);
    Check15->setObjectName(QStringLiteral("Check15"));
    PanelLayout layout(this);
    layout.addWidget(Check15);
    layout.addStretch();
}

void DiskCleanerPanel::LoadContents() {
    Check15->setChecked(true);
}
