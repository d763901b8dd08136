/*
 * Builds the Internet Explorer panel: an erase button beside its note, a frame of control-panel
 * boxes filled from the catalogue, a three-column frame of restriction boxes, and a row of
 * buttons. The boxes belong to m_boxes, which captures, checks and shows their state; Check1 and
 * Check10 only point into it. Save Settings hands the captured state to IeTweaks, while the other
 * buttons only emit signals.
 */
#include "tweaks/IePanel.h"

#include "tweaks/IeTweaks.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace catalogue;

IePanel::IePanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame18"), QStringLiteral("Internet Explorer"), parent),
      m_ctx(ctx) {
    Command10 = MakeButton(
        QStringLiteral("Command10"), QStringLiteral("Erase IE Internet Files"),
        QStringLiteral("Erase IE cookies, cache, history and index.dat files.  Requires a reboot."),
        this);
    EraseLabel = new QLabel(
        QStringLiteral("This option erases Internet Explorer's cache, all cookies and history.  "
                       "It also requires a reboot to erase the terrible index.dat files."),
        this);
    EraseLabel->setWordWrap(true);
    Command8 = MakeButton(
        QStringLiteral("Command8"), QStringLiteral("More..."),
        QStringLiteral("Change default directories for cookies, cache, favorites, and history."),
        this);

    auto* controlPanel = MakeFrame(FrameControlPanelOptions, this);
    m_boxes.Fill(MakeFrameGrid(controlPanel), controlPanel, Panel::InternetExplorer, 6);

    auto* restrictions = MakeFrame(FrameRestrictions, this);
    // The long captions share one column, so that three columns fit the panel's width.
    const int columns[3][6] = {{0, 7, 8, 9, 10, 13}, {1, 2, 3, 4, 5, -1}, {6, 11, 12, 14, 15, -1}};
    auto* rGrid = MakeFrameGrid(restrictions);
    // Each column lists Check10 indices from top to bottom, and -1 leaves a cell empty. The first
    // column holds six boxes, the others five, and each index 0..15 appears once.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 6; ++r)
            if (columns[c][r] >= 0)
                rGrid->addWidget(m_boxes.Add(catalogue::Check10(columns[c][r]), restrictions), r,
                                 c);

    // Looked up after both frames are filled; entries of Check1 below index 6 stay null in this
    // panel.
    for (int i = 6; i <= 22; ++i) Check1[i] = m_boxes.Box(catalogue::Check1(i));
    for (int i = 0; i < 16; ++i) Check10[i] = m_boxes.Box(catalogue::Check10(i));

    Command6 = MakeButton(QStringLiteral("Command6"), QStringLiteral("Save Settings"),
                          QStringLiteral("Save Settings for Internet Explorer tab"), this);
    Command7 = MakeButton(QStringLiteral("Command7"), QStringLiteral("Exit"), QString(), this);

    auto* top = new QHBoxLayout;
    top->addWidget(Command10, 0, Qt::AlignTop);
    top->addWidget(EraseLabel, 1);
    PanelLayout outer(this);
    outer.addLayout(top);
    outer.addWidget(controlPanel);
    outer.addWidget(restrictions);
    outer.addStretch();
    outer.addButtonRow({Command8}, {Command6, Command7});

    connect(Command6, &QPushButton::clicked, this, &IePanel::onSaveClicked);
    connect(Command7, &QPushButton::clicked, this, &IePanel::exitRequested);
    connect(Command10, &QPushButton::clicked, this, &IePanel::eraseCacheRequested);
    connect(Command8, &QPushButton::clicked, this, &IePanel::defaultFoldersRequested);
}

// Only the boxes go into the state; this panel sets no text or option field.
TweakState IePanel::State() const {
    TweakState state;
    m_boxes.Capture(state);
    return state;
}

void IePanel::CheckLoaded(const TweakState& state) {
    m_boxes.CheckLoaded(state);
}

// Builds a fresh IeTweaks on each click, with the top-level window as the parent of its dialogs.
void IePanel::onSaveClicked() {
    IeTweaks(m_ctx, window()).SaveSettings(State());
}
