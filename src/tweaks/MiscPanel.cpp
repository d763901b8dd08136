#include "tweaks/MiscPanel.h"

MiscPanel::MiscPanel(AppContext& ctx, QWidget* parent)
    : QGroupBox(QStringLiteral("Miscellaneous"), parent), m_ctx(ctx) {}
