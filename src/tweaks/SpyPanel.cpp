#include "tweaks/SpyPanel.h"

#include "platform/Cp1252.h"
#include "stores/AppContext.h"
#include "ui/PanelFrame.h"

#include <QFile>
#include <QPlainTextEdit>

SpyPanel::SpyPanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame22"), QStringLiteral("IE Spy Ads"), parent), m_ctx(ctx) {
    Text7 = new QPlainTextEdit(this);
    Text7->setObjectName(QStringLiteral("Text7"));
    Text7->setReadOnly(true);
    Text7->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text7->setAccessibleName(QStringLiteral("IE Spy Ads"));
    PanelLayout layout(this);
    layout.addWidget(Text7, 1);
}

void SpyPanel::LoadContents() {
    QFile file(m_ctx.appFolder + QStringLiteral("/iespy.txt"));
    if (!file.open(QIODevice::ReadOnly)) return;
    // Single-byte text: one character per byte.
    Text7->setPlainText(Cp1252::decode(file.readAll()));
}
