/*
 * Builds the Performance panel: a frame of memory figures, four frames of tweak check boxes filled
 * from the catalogue by `m_boxes`, an editable contiguous-size combo and three buttons. Each
 * activation rereads memory through `m_memory` and writes seven figures beside their captions.
 * `State` gathers the boxes and the combo text into a `TweakState`. The Save and Recommended
 * buttons hand that state to a `PerformanceTweaks`, which may change it, and `Show` then puts the
 * changed state back on the controls so they match what was decided.
 */
#include "tweaks/PerformancePanel.h"

#include "tweaks/PerformanceTweaks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace catalogue;

namespace {

// Captions in the same order as the figures `ShowMemoryInfo` writes into `Label4[7..13]`; there
// are seven, matching the count of the loop that uses them.
const char* const kMemoryCaptions[] = {
    "Free Resources:",      "Total Ram:",           "Total Ram Free:",
    "Total PageFile Size:", "Total PageFile Free:", "Total Virtual Memory:",
    "Free Virtual Memory:",
};

// The sizes the combo offers; `RecommendedSettings` chooses "1024" among them.
const QStringList kContiguousSizes = {QStringLiteral("512"), QStringLiteral("1024"),
                                      QStringLiteral("2048")};

// For example, 512 becomes "512 MB".
QString Megabytes(qint64 mb) {
    return QString::number(mb) + QStringLiteral(" MB");
}

}  // namespace

PerformancePanel::PerformancePanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame16"), QStringLiteral("Performance"), parent), m_ctx(ctx) {
    auto* memoryInfo = MakeFrame(QStringLiteral("Memory Info"), this);
    auto* memoryGrid = MakeFrameGrid(memoryInfo);
    // Row i holds caption `Label4[i]` in column 0 and its figure `Label4[i + 7]` in column 1; for
    // example, row 2 pairs "Total Ram Free:" with `Label4[9]`.
    for (int i = 0; i < 7; ++i) {
        Label4[i] = new QLabel(QString::fromLatin1(kMemoryCaptions[i]), memoryInfo);
        Label4[i + 7] = new QLabel(memoryInfo);
        Label4[i + 7]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        memoryGrid->addWidget(Label4[i], i, 0);
        memoryGrid->addWidget(Label4[i + 7], i, 1);
    }
    // Names each label "Label4(0)" through "Label4(13)", by its index in the array.
    for (int i = 0; i < 14; ++i) Label4[i]->setObjectName(QStringLiteral("Label4(%1)").arg(i));

    auto* fileSystem = MakeFrame(FrameFileSystem, this);
    auto* fileGrid = MakeFrameGrid(fileSystem);
    // The counts passed to the four `Fill` calls (5, 1, 3 and 3) add up to twelve, the number of
    // boxes collected below into `Check1`, `Check2`, `Check3` and `Check5`.
    m_boxes.Fill(fileGrid, fileSystem, Panel::Performance, 5);
    Combo2 = new QComboBox(fileSystem);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setEditable(true);
    // A typed size is used as typed; the list keeps its three sizes.
    Combo2->setInsertPolicy(QComboBox::NoInsert);
    // Its caption is the check box beside it, which cannot be its buddy.
    Combo2->setAccessibleName(QStringLiteral("Contiguous file size"));
    // Wide enough for the sizes it offers, so that the caption beside it keeps its room.
    Combo2->setFixedWidth(Combo2->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 36);
    // Combo2 sits beside its box without widening the other rows.
    auto* contiguous = new QHBoxLayout;
    contiguous->setSpacing(4);
    // The box is taken out of the grid before the row layout takes it, so that only one layout
    // manages it; the row then fills grid row 3, column 0.
    fileGrid->removeWidget(m_boxes.Box(catalogue::Check1(3)));
    contiguous->addWidget(m_boxes.Box(catalogue::Check1(3)));
    contiguous->addWidget(Combo2);
    contiguous->addStretch();
    fileGrid->addLayout(contiguous, 3, 0);

    auto* cdRom = MakeFrame(FrameCdRom, this);
    auto* cdGrid = MakeFrameGrid(cdRom);
    m_boxes.Fill(cdGrid, cdRom, Panel::Performance, 1);

    auto* memory = MakeFrame(FrameMemory, this);
    auto* memGrid = MakeFrameGrid(memory);
    m_boxes.Fill(memGrid, memory, Panel::Performance, 3);

    auto* timeOuts = MakeFrame(FrameTimeOuts, this);
    auto* timeGrid = MakeFrameGrid(timeOuts);
    m_boxes.Fill(timeGrid, timeOuts, Panel::Performance, 3);

    for (int i = 0; i < 5; ++i) Check1[i] = m_boxes.Box(catalogue::Check1(i));
    // `Check2[2]` is never set and stays null.
    for (int i : {0, 1, 3}) Check2[i] = m_boxes.Box(catalogue::Check2(i));
    for (int i = 0; i < 3; ++i) Check3[i] = m_boxes.Box(catalogue::Check3(i));
    Check5 = m_boxes.Box(catalogue::Check5());

    Command1 = MakeButton(QStringLiteral("Command1"), QStringLiteral("Save Settings"),
                          QStringLiteral("Save settings for performance tab"), this);
    Command3 = MakeButton(QStringLiteral("Command3"), QStringLiteral("Recommended Settings"),
                          QStringLiteral("Sets settings based on your system  for optimum "
                                         "performance"),
                          this);
    Command2 = MakeButton(QStringLiteral("Command2"), QStringLiteral("Exit"), QString(), this);

    // The left column holds memory info, CD-ROM and time-outs, and the right column holds file
    // system and memory; stretch factors 4 and 5 give the right column five ninths of any extra
    // width.
    auto* left = new QVBoxLayout;
    left->addWidget(memoryInfo);
    left->addWidget(cdRom);
    left->addWidget(timeOuts);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(fileSystem);
    right->addWidget(memory);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->setSpacing(6);
    columns->addLayout(left, 4);
    columns->addLayout(right, 5);
    PanelLayout outer(this);
    outer.addLayout(columns, 1);
    outer.addButtonRow({}, {Command1, Command3, Command2});

    connect(Command1, &QPushButton::clicked, this, &PerformancePanel::onSaveClicked);
    connect(Command3, &QPushButton::clicked, this, &PerformancePanel::onRecommendedClicked);
    // Exit does no work of its own; it only emits `exitRequested`.
    connect(Command2, &QPushButton::clicked, this, &PerformancePanel::exitRequested);
}

void PerformancePanel::LoadContents() {
    Combo2->addItems(kContiguousSizes);
    // Index -1 leaves the combo with no selection and empty text until `CheckLoaded` or `Show`
    // sets a stored size.
    Combo2->setCurrentIndex(-1);
}

void PerformancePanel::Activated() {
    ShowMemoryInfo();
}

void PerformancePanel::SetMemorySource(MemoryInfo::Source source) {
    m_memory = MemoryInfo(std::move(source));
}

void PerformancePanel::ShowMemoryInfo() {
    // Every figure as a Windows 98 program gets it: from the 32-bit record, so a host with more
    // than 2 GB shows 2048 MB.
    const MemoryStatus status = ToMemoryStatus(m_memory.Read());
    // Free resources are shown as the complement of the load; a `MemoryLoad` of 37 shows "63 %".
    Label4[7]->setText(QString::number(100 - status.MemoryLoad) + QStringLiteral(" %"));
    Label4[8]->setText(Megabytes(RamMegabytes(status)));
    Label4[9]->setText(Megabytes(WholeMegabytes(status.AvailPhys)));
    Label4[10]->setText(Megabytes(WholeMegabytes(status.TotalPageFile)));
    Label4[11]->setText(Megabytes(WholeMegabytes(status.AvailPageFile)));
    Label4[12]->setText(Megabytes(WholeMegabytes(status.TotalVirtual)));
    Label4[13]->setText(Megabytes(WholeMegabytes(status.AvailVirtual)));
}

TweakState PerformancePanel::State() const {
    TweakState state;
    m_boxes.Capture(state);
    // Whatever the combo shows is recorded, typed or chosen, and may be empty.
    state.Combo2 = Combo2->currentText();
    return state;
}

void PerformancePanel::CheckLoaded(const TweakState& state) {
    m_boxes.CheckLoaded(state);
    Combo2->setCurrentText(state.Combo2);
}

void PerformancePanel::Show(const TweakState& state) {
    m_boxes.Show(state);
    Combo2->setCurrentText(state.Combo2);
}

// Saving may clear a box whose question was answered No, so `Show` redraws the state as it was
// written. The top-level window is the parent of any question or report.
void PerformancePanel::onSaveClicked() {
    TweakState state = State();
    PerformanceTweaks(m_ctx, m_memory, window()).SaveSettings(state);
    Show(state);
}

// Only the state changes here; nothing reaches the registry until Save is clicked.
void PerformancePanel::onRecommendedClicked() {
    TweakState state = State();
    PerformanceTweaks(m_ctx, m_memory, window()).RecommendedSettings(state);
    Show(state);
}
