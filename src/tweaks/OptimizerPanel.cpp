#include "tweaks/OptimizerPanel.h"

#include <QComboBox>
#include <QLabel>

OptimizerPanel::OptimizerPanel(AppContext& ctx, QWidget* parent)
    : QGroupBox(QStringLiteral("Quorlex's Internet Optimizer"), parent), m_ctx(ctx) {
    Combo3 = new QComboBox(this);
    Combo3->setEditable(true);
    Label23 = new QLabel(this);
}
