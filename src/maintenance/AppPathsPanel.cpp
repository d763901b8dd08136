#include "maintenance/AppPathsPanel.h"

#include "ui/PanelFrame.h"

#include <QLabel>

AppPathsPanel::AppPathsPanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame25"), QStringLiteral("Invalid Application Paths"), parent),
      m_ctx(ctx) {
    Label15 = new QLabel(this);
    Label15->setObjectName(QStringLiteral("Label15"));
    Label16 = new QLabel(this);
    Label16->setObjectName(QStringLiteral("Label16"));
    PanelLayout layout(this);
    layout.addStretch();
    layout.addWidget(Label15);
    layout.addWidget(Label16);
}

void AppPathsPanel::LoadContents() {
    Label15->setText(QStringLiteral("Total Invalid App Entries Found:  "));
    Label16->setText(QStringLiteral("Total Entries Searched:  "));
}
