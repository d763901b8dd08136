#pragma once

#include "tweaks/Memory.h"
#include "tweaks/TweakBoxes.h"
#include "ui/TaskPanel.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
struct AppContext;

// Frame16, "Performance": memory figures and the file-system, memory, CD-ROM and time-out
// tweaks.
class PerformancePanel : public TaskPanel {
    Q_OBJECT
public:
    explicit PerformancePanel(AppContext& ctx, QWidget* parent = nullptr);

    // "512", "1024", "2048"; no size is selected until the stored one is loaded.
    void LoadContents() override;
    // Every visit refreshes the memory figures.
    void Activated() override;

    void ShowMemoryInfo();
    // Tests feed the memory figures through this.
    void SetMemorySource(MemoryInfo::Source source);

    catalogue::TweakState State() const;
    void CheckLoaded(const catalogue::TweakState& state);
    // The controls as loaded afresh: every box as `state` has it.
    void ShowLoaded(const catalogue::TweakState& state) { Show(state); }

    QComboBox* Combo2 = nullptr;
    std::array<QCheckBox*, 5> Check1{};
    std::array<QCheckBox*, 4> Check2{};  // there is no member 2
    std::array<QCheckBox*, 3> Check3{};
    QCheckBox* Check5 = nullptr;
    std::array<QLabel*, 14> Label4{};  // 0..6 captions, 7..13 the figures beside them
    QPushButton* Command1 = nullptr;   // "Save Settings"
    QPushButton* Command2 = nullptr;   // "Exit"
    QPushButton* Command3 = nullptr;   // "Recommended Settings"

private:
    void onSaveClicked();
    void onRecommendedClicked();
    void Show(const catalogue::TweakState& state);

    AppContext& m_ctx;
    MemoryInfo m_memory;
    TweakBoxes m_boxes;
};
