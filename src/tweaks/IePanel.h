#pragma once

#include "tweaks/TweakBoxes.h"

#include <QGroupBox>

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;
struct AppContext;

// Frame18, "Internet Explorer": the browser's per-user policies, and the buttons to its
// clean-up windows.
class IePanel : public QGroupBox {
    Q_OBJECT
public:
    explicit IePanel(AppContext& ctx, QWidget* parent = nullptr);

    catalogue::TweakState State() const;
    void CheckLoaded(const catalogue::TweakState& state);

    std::array<QCheckBox*, 23> Check1{};  // members 6..22 live here
    std::array<QCheckBox*, 16> Check10{};
    QPushButton* Command10 = nullptr;  // "Erase IE Internet Files", connected by the cache eraser
    QLabel* EraseLabel = nullptr;
    QPushButton* Command8 = nullptr;  // "More...", connected by the default-folders window
    QPushButton* Command6 = nullptr;  // "Save Settings"
    QPushButton* Command7 = nullptr;  // "Exit"

signals:
    void exitRequested();  // Command7 "Exit"

private:
    void onSaveClicked();

    AppContext& m_ctx;
    TweakBoxes m_boxes;
};
