/*
 * Builds the IE Spy Ads panel: a read-only text view and a two-by-two grid of four buttons, each
 * bound to one ZoneList. A click hands that list, the shared AppContext and the panel's window to
 * ImportZoneList. The text is not read at construction; LoadContents fills it later from iespy.txt
 * in the application folder.
 */
#include "tweaks/SpyPanel.h"

#include "platform/text/Cp1252.h"
#include "stores/AppContext.h"
#include "ui/PanelFrame.h"

#include <QFile>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>

SpyPanel::SpyPanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame22"), QStringLiteral("IE Spy Ads"), parent), m_ctx(ctx) {
    Text7 = new QPlainTextEdit(this);
    Text7->setObjectName(QStringLiteral("Text7"));
    Text7->setReadOnly(true);
    Text7->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text7->setAccessibleName(QStringLiteral("IE Spy Ads"));
    Command26 =
        ZoneButton(QStringLiteral("Command26"), QStringLiteral("Add IE Spy Ads to Restricted Zone"),
                   ZoneList::AddIeSpyAds);
    Command27 = ZoneButton(QStringLiteral("Command27"),
                           QStringLiteral("Remove IE Spy Ads from Restricted Zone"),
                           ZoneList::RemoveIeSpyAds);
    Command28 =
        ZoneButton(QStringLiteral("Command28"),
                   QStringLiteral("Add Adult Sites to Restricted Zone"), ZoneList::AddAdultSites);
    Command29 = ZoneButton(QStringLiteral("Command29"),
                           QStringLiteral("Remove Adult Sites from Restricted Zone"),
                           ZoneList::RemoveAdultSites);

    auto* buttons = new QGridLayout;
    buttons->setSpacing(6);
    buttons->addWidget(Command26, 0, 0);
    buttons->addWidget(Command27, 0, 1);
    buttons->addWidget(Command28, 1, 0);
    buttons->addWidget(Command29, 1, 1);
    PanelLayout layout(this);
    layout.addWidget(Text7, 1);
    layout.addLayout(buttons);
}

QPushButton* SpyPanel::ZoneButton(const QString& name, const QString& caption, ZoneList list) {
    QPushButton* button = MakeButton(name, caption, QString(), this);
    // The lambda captures the list by value, so each of the four buttons keeps its own list.
    // window() is evaluated at click time, so the dialogs get whatever top-level window holds the
    // panel then.
    connect(button, &QPushButton::clicked, this,
            [this, list] { ImportZoneList(m_ctx, list, window()); });
    return button;
}

void SpyPanel::LoadContents() {
    QFile file(m_ctx.appFolder + QStringLiteral("/iespy.txt"));
    // A failed open returns without touching the view, so any earlier text stays.
    if (!file.open(QIODevice::ReadOnly)) return;
    // Single-byte text: one character per byte.
    Text7->setPlainText(Cp1252::decode(file.readAll()));
}
