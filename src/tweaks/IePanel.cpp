#include "tweaks/IePanel.h"

IePanel::IePanel(AppContext& ctx, QWidget* parent)
    : QGroupBox(QStringLiteral("Internet Explorer"), parent), m_ctx(ctx) {}
