/*
 * Builds the Miscellaneous panel: five tweak boxes, the owner and company fields, two exclusive
 * cache-size options, the restore button, two task buttons and a button row. State gathers the
 * boxes, both texts and the checked option into one TweakState. Save Settings passes that state to
 * MiscTweaks together with the memory reader set by SetMemorySource. Recommended Settings only
 * rewrites the controls, a restore that reports success emits settingsRestored, and the task and
 * Exit buttons only emit signals.
 */
#include "tweaks/MiscPanel.h"

#include "tweaks/MiscTweaks.h"
#include "tweaks/SettingsRestore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace catalogue;

MiscPanel::MiscPanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame17"), QStringLiteral("Miscellaneous"), parent), m_ctx(ctx) {
    auto* miscTweaks = MakeFrame(FrameMiscTweaks, this);
    auto* tweakGrid = MakeFrameGrid(miscTweaks);
    int row = 0;
    // One box per row in a single column, in the order listed.
    for (const ControlId id : {catalogue::Check1(5), catalogue::Check14(), catalogue::Check7(0),
                               catalogue::Check7(1), catalogue::Check7(2)})
        tweakGrid->addWidget(m_boxes.Add(id, miscTweaks), row++, 0);
    // The public pointers are taken from m_boxes after all five boxes are added.
    Check1[5] = m_boxes.Box(catalogue::Check1(5));
    for (int i = 0; i < 3; ++i) Check7[i] = m_boxes.Box(catalogue::Check7(i));
    Check14 = m_boxes.Box(catalogue::Check14());

    auto* owner = MakeFrame(QStringLiteral("Owner Information"), this);
    auto* ownerForm = new QFormLayout(owner);
    Text2 = new QLineEdit(owner);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setToolTip(QStringLiteral("Change the name of the owner."));
    Text3 = new QLineEdit(owner);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text3->setToolTip(QStringLiteral("Change the company name."));
    ownerForm->addRow(QStringLiteral("Name:"), Text2);
    ownerForm->addRow(QStringLiteral("Company:"), Text3);

    auto* cache = MakeFrame(QStringLiteral("Optimize Hard Drive Cache"), this);
    auto* cacheGrid = MakeFrameGrid(cache);
    cacheGrid->addWidget(
        new QLabel(QStringLiteral("Select an option to optimize your system:"), cache), 0, 0, 1, 2);
    // Index 1 is the overall-performance option and index 0 is gaming. Each button's id in the
    // group equals its index, and State reads that index back.
    Option1[1] = new QRadioButton(QStringLiteral("Optimize For Overall System Performance"), cache);
    Option1[1]->setToolTip(
        QStringLiteral("This option uses a larger cache to increase performance in running "
                       "applications, browsing, etc.  Cache size is determined by amount of "
                       "system memory."));
    Option1[0] = new QRadioButton(QStringLiteral("Optimize For Gaming"), cache);
    Option1[0]->setToolTip(
        QStringLiteral("This option uses a smaller cache to free up memory for gaming.  Cache "
                       "size is determined by amount of system memory."));
    // Parented to the panel, so it lives as long as the buttons it groups.
    m_options = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        Option1[i]->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        m_options->addButton(Option1[i], i);
    }
    // The overall-performance option sits left of the gaming one, although its index is higher.
    cacheGrid->addWidget(Option1[1], 1, 0);
    cacheGrid->addWidget(Option1[0], 1, 1);

    auto* restore = MakeFrame(QStringLiteral("Restore Original Settings"), this);
    auto* restoreBox = MakeFrameGrid(restore);
    Command12 = MakeButton(
        QStringLiteral("Command12"), QStringLiteral("Restore Original Settings"),
        QStringLiteral("Will restore your original settings from before Veltrane was installed."),
        restore);
    restoreBox->addWidget(Command12, 0, 0, Qt::AlignTop);

    auto* tasks = MakeFrame(QStringLiteral("Misc Tasks"), this);
    auto* tasksBox = MakeFrameGrid(tasks);
    Command35 = MakeButton(
        QStringLiteral("Command35"), QStringLiteral("Disable Critical Update Notification"),
        QStringLiteral("This removes the annoying Critical Update Notification."), tasks);
    Command20 = MakeButton(QStringLiteral("Command20"), QStringLiteral("Clean Windows Temp Folder"),
                           QStringLiteral("Clean out your Windows Temporary Folder.  This will "
                                          "remove all files it is able to.  It does not remove "
                                          "folders."),
                           tasks);
    tasksBox->setVerticalSpacing(4);
    tasksBox->addWidget(Command35, 0, 0);
    tasksBox->addWidget(Command20, 1, 0);

    Command4 = MakeButton(QStringLiteral("Command4"), QStringLiteral("Save Settings"),
                          QStringLiteral("Save Miscellaneous Settings"), this);
    Command9 =
        MakeButton(QStringLiteral("Command9"), QStringLiteral("Recommended Settings"),
                   QStringLiteral("Set recommended settings for optimum performance."), this);
    Command5 = MakeButton(QStringLiteral("Command5"), QStringLiteral("Exit"), QString(), this);

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    grid->addWidget(miscTweaks, 0, 0);
    grid->addWidget(owner, 0, 1);
    grid->addWidget(cache, 1, 0, 1, 2);
    grid->addWidget(restore, 2, 0);
    grid->addWidget(tasks, 2, 1);
    // Row 3 takes the spare height, which keeps the frames at the top.
    grid->setRowStretch(3, 1);
    PanelLayout outer(this);
    outer.addLayout(grid, 1);
    outer.addButtonRow({}, {Command4, Command9, Command5});

    connect(Command4, &QPushButton::clicked, this, &MiscPanel::onSaveClicked);
    connect(Command9, &QPushButton::clicked, this, &MiscPanel::onRecommendedClicked);
    connect(Command5, &QPushButton::clicked, this, &MiscPanel::exitRequested);
    // settingsRestored is emitted only when RestoreOriginalSettings returns true.
    connect(Command12, &QPushButton::clicked, this, [this] {
        if (SettingsRestore(m_ctx, window()).RestoreOriginalSettings()) emit settingsRestored();
    });
    connect(Command35, &QPushButton::clicked, this, &MiscPanel::disableUpdateNotificationRequested);
    connect(Command20, &QPushButton::clicked, this, &MiscPanel::cleanTempFolderRequested);
}

// Replaces the reader whose installed memory the next saves use.
void MiscPanel::SetMemorySource(MemoryInfo::Source source) {
    m_memory = MemoryInfo(std::move(source));
}

TweakState MiscPanel::State() const {
    TweakState state;
    m_boxes.Capture(state);
    state.Text2 = Text2->text();
    state.Text3 = Text3->text();
    // Option1 stays unset when no button is checked, as after ShowLoaded has cleared them.
    for (int i = 0; i < 2; ++i)
        if (Option1[i]->isChecked()) state.Option1 = i;
    return state;
}

void MiscPanel::CheckLoaded(const TweakState& state) {
    m_boxes.CheckLoaded(state);
}

// Leaves Text2 and Text3 as they are; ShowOwnerInfo fills them separately.
void MiscPanel::ShowLoaded(const TweakState& state) {
    m_boxes.Show(state);
    // An exclusive group keeps one button checked; the sizes are never read back, so none is.
    m_options->setExclusive(false);
    for (QRadioButton* option : Option1) option->setChecked(false);
    m_options->setExclusive(true);
}

void MiscPanel::ShowOwnerInfo(const QString& owner, const QString& company) {
    Text2->setText(owner);
    Text3->setText(company);
}

// Unlike ShowLoaded, a state without Option1 leaves the checked button as it is. Checking one
// button unchecks the other through the exclusive group.
void MiscPanel::Show(const TweakState& state) {
    m_boxes.Show(state);
    if (state.Option1) Option1[*state.Option1]->setChecked(true);
}

void MiscPanel::onSaveClicked() {
    // The panel's current controls are saved, with m_memory as the source of the installed memory.
    MiscTweaks(m_ctx, m_memory, window()).SaveSettings(State());
}

// Starts from the current controls, so whatever RecommendedSettings leaves alone keeps its value.
// Only the controls change, and nothing is written until Save Settings is clicked.
void MiscPanel::onRecommendedClicked() {
    TweakState state = State();
    MiscTweaks::RecommendedSettings(state);
    Show(state);
}
