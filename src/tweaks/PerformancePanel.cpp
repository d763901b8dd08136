#include "tweaks/PerformancePanel.h"

#include <QComboBox>

PerformancePanel::PerformancePanel(AppContext& ctx, QWidget* parent)
    : QGroupBox(QStringLiteral("Performance"), parent), m_ctx(ctx) {
    Combo2 = new QComboBox(this);
    Combo2->setEditable(true);
}

void PerformancePanel::ShowMemoryInfo() {}
