#pragma once

#include "tweaks/OptimizeConnection.h"

#include "ui/TaskPanel.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class frminettest;
struct AppContext;

// Frame14, "Quorlex's Internet Optimizer": the rated speed, the PPPoE box and the button that
// optimizes the connection.
class OptimizerPanel : public TaskPanel, public OptimizerView {
    Q_OBJECT
public:
    explicit OptimizerPanel(AppContext& ctx, QWidget* parent = nullptr);

    // The speed list with its prompt selected, and the information text.
    void LoadContents() override;
    // A run waiting in one of its pauses ends there.
    bool StopTask() override;

    static const QString OptimizerInformation;

    QLabel* Label24 = nullptr;
    QLabel* Label25 = nullptr;
    QComboBox* Combo3 = nullptr;
    QCheckBox* Check9 = nullptr;
    QLabel* Label26 = nullptr;
    QLabel* Label27 = nullptr;
    QPushButton* Command36 = nullptr;
    QLabel* Label28 = nullptr;
    QLabel* Label23 = nullptr;  // information text

    // The tests window while a run shows it.
    frminettest* TestWindow() const;

    QString SpeedText() const override;
    bool PppoeChecked() const override;
    void CheckPppoe() override;
    void ShowTestWindow() override;
    void UnloadTestWindow() override;
    QWidget* DialogParent() const override;

private:
    AppContext& m_ctx;
    EchoProbe m_probe;
    ConnectionOptimizer m_optimizer;
    QPointer<frminettest> m_testWindow;
};
