/*
 * Builds the optimizer panel: a step-by-step frame with the editable speed box, the PPPoE box and
 * the run button, beside an information frame. The panel also acts as the OptimizerView through
 * which its ConnectionOptimizer reads and changes those controls. The optimizer gets this panel as
 * view, the panel's probe, and a pause that hands Pause the optimizer's StopRequested as its
 * second argument. A click runs one optimization synchronously, and StopTask forwards to
 * ConnectionOptimizer::Stop. Until LoadContents fills the speed box, its empty text is rejected as
 * an invalid speed.
 */
#include "tweaks/OptimizerPanel.h"

#include "stores/AppContext.h"
#include "tweaks/Pause.h"
#include "tweaks/frminettest.h"
#include "ui/PanelFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QString OptimizerPanel::OptimizerInformation = QStringLiteral(
    "Veltrane's Internet Optimization uses a test to determine the latency of your connection.  "
    "Select the rated (advertised) speed of your internet connection.  Veltrane will take these "
    "two variables and do a series of complex calculations and tweak your internet connection "
    "to the optimum setting for your individual computer.  You should get the best speed "
    "possible from your internet connection utilizing Veltrane's Internet Optimizer.  You must "
    "be connected to the internet.");

namespace {

QLabel* StepLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel* WrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

OptimizerPanel::OptimizerPanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame14"), QStringLiteral("Quorlex's Internet Optimizer"), parent),
      m_ctx(ctx),
      m_optimizer(ctx, *this, m_probe, [this](float seconds) {
          // m_optimizer is named inside its own initializer; this lambda is only invoked from a
          // run, after construction has finished.
          Pause(seconds, [this] { return m_optimizer.StopRequested(); });
      }) {
    auto* autoFrame = MakeFrame(QStringLiteral("Auto Optimizer"), this);
    Label24 = StepLabel(QStringLiteral("Step 1:"), autoFrame);
    Label25 = WrappedLabel(QStringLiteral("Select your rated (advertised) connection speed in "
                                          "kilobits per second (kbps):"),
                           autoFrame);
    Combo3 = new QComboBox(autoFrame);
    Combo3->setEditable(true);
    // Typed speeds stay as the box's text without becoming list entries, and SpeedText returns
    // them as typed.
    Combo3->setInsertPolicy(QComboBox::NoInsert);
    Combo3->setMinimumWidth(220);
    Label25->setBuddy(Combo3);
    Check9 = new QCheckBox(QStringLiteral("I use a PPOE Connection"), autoFrame);
    Label26 = StepLabel(QStringLiteral("Step 2:"), autoFrame);
    Label27 =
        WrappedLabel(QStringLiteral("Push the button to optimize your connection:"), autoFrame);
    Command36 = new QPushButton(QStringLiteral("Optimize My Connection"), autoFrame);
    Label28 = WrappedLabel(QStringLiteral("Make sure your connection to the internet is active!  "
                                          "Do not hit the button if it isn't!"),
                           autoFrame);
    QFont warning = Label28->font();
    warning.setBold(true);
    Label28->setFont(warning);

    auto* grid = new QGridLayout(autoFrame);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    grid->addWidget(Label24, 0, 0);
    grid->addWidget(Label25, 0, 1, 1, 2);
    grid->addWidget(Combo3, 1, 1, Qt::AlignLeft);
    grid->addWidget(Check9, 2, 1, 1, 2);
    grid->setRowMinimumHeight(3, 8);
    grid->addWidget(Label26, 4, 0);
    grid->addWidget(Label27, 4, 1, 1, 2);
    grid->addWidget(Command36, 5, 1, Qt::AlignLeft);
    grid->setRowMinimumHeight(6, 8);
    grid->addWidget(Label28, 7, 0, 1, 3);

    auto* infoFrame = MakeFrame(QStringLiteral("Information"), this);
    Label23 = WrappedLabel(QString(), infoFrame);
    auto* infoLayout = new QVBoxLayout(infoFrame);
    infoLayout->addWidget(Label23);
    infoLayout->addStretch(1);

    PanelLayout layout(this);
    layout.addWidget(autoFrame);
    layout.addWidget(infoFrame, 1);

    connect(Command36, &QPushButton::clicked, this, [this] {
        m_optimizer.OptimizeConnection();
        // StopRequested stays set after a stopped run returns, which is how the panel tells a
        // stopped run from a finished one.
        if (m_optimizer.StopRequested()) emit taskStopped();
    });
}

bool OptimizerPanel::StopTask() {
    return m_optimizer.Stop();
}

void OptimizerPanel::LoadContents() {
    Combo3->addItems(DownloadSpeeds());
    // Index 0 is the placeholder, so a run started without a choice gets the no-speed message.
    Combo3->setCurrentIndex(0);
    Label23->setText(OptimizerInformation);
}

QString OptimizerPanel::SpeedText() const {
    return Combo3->currentText();
}

bool OptimizerPanel::PppoeChecked() const {
    return Check9->isChecked();
}

void OptimizerPanel::CheckPppoe() {
    Check9->setChecked(true);
}

void OptimizerPanel::ShowTestWindow() {
    // The window is created once and then reused; WA_DeleteOnClose lets a close by the user
    // destroy it as well.
    if (!m_testWindow) {
        m_testWindow = new frminettest(m_ctx.appFolder, window());
        m_testWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_testWindow->show();
    m_testWindow->repaint();
}

void OptimizerPanel::UnloadTestWindow() {
    delete m_testWindow;
}

QWidget* OptimizerPanel::DialogParent() const {
    return window();
}

frminettest* OptimizerPanel::TestWindow() const {
    return m_testWindow;
}
