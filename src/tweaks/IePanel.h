#pragma once

#include "tweaks/TweakBoxes.h"
#include "ui/TaskPanel.h"

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;
struct AppContext;

// Frame18, "Internet Explorer": the browser's per-user policies, and the buttons to its
// clean-up windows.
class IePanel : public TaskPanel {
    Q_OBJECT
public:
    explicit IePanel(AppContext& ctx, QWidget* parent = nullptr);

    catalogue::TweakState State() const;
    void CheckLoaded(const catalogue::TweakState& state);
    // The controls as loaded afresh: every box as `state` has it.
    void ShowLoaded(const catalogue::TweakState& state) { m_boxes.Show(state); }

    std::array<QCheckBox*, 23> Check1{};  // members 6..22 live here
    std::array<QCheckBox*, 16> Check10{};
    QPushButton* Command10 = nullptr;  // "Erase IE Internet Files"
    QLabel* EraseLabel = nullptr;
    QPushButton* Command8 = nullptr;  // "More..."
    QPushButton* Command6 = nullptr;  // "Save Settings"
    QPushButton* Command7 = nullptr;  // "Exit"

signals:
    // Command10: the cache eraser's window.
    void eraseCacheRequested();
    // Command8: the default-folders window.
    void defaultFoldersRequested();

private:
    void onSaveClicked();

    AppContext& m_ctx;
    TweakBoxes m_boxes;
};
