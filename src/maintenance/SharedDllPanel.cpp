#include "maintenance/SharedDllPanel.h"

#include "ui/PanelFrame.h"

#include <QLabel>

SharedDllPanel::SharedDllPanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame24"), QStringLiteral("Shared DLL's"), parent), m_ctx(ctx) {
    Label13 = new QLabel(this);
    Label13->setObjectName(QStringLiteral("Label13"));
    Label14 = new QLabel(this);
    Label14->setObjectName(QStringLiteral("Label14"));
    PanelLayout layout(this);
    layout.addStretch();
    layout.addWidget(Label13);
    layout.addWidget(Label14);
}

void SharedDllPanel::LoadContents() {
    Label13->setText(QStringLiteral("Total invalid Dll's Found:  "));
    Label14->setText(QStringLiteral("Total Entries Searched:  "));
}
