#pragma once

#include "tweaks/Memory.h"
#include "tweaks/TweakBoxes.h"
#include "ui/TaskPanel.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct AppContext;

// Frame17, "Miscellaneous": desktop and shell tweaks, the registered owner, the file-cache
// size, and the buttons of the restore and the two small maintenance tasks.
class MiscPanel : public TaskPanel {
    Q_OBJECT
public:
    explicit MiscPanel(AppContext& ctx, QWidget* parent = nullptr);

    // Tests feed the memory figures through this.
    void SetMemorySource(MemoryInfo::Source source);

    catalogue::TweakState State() const;
    void CheckLoaded(const catalogue::TweakState& state);
    // The controls as loaded afresh: every box as `state` has it, no cache option selected.
    void ShowLoaded(const catalogue::TweakState& state);
    void ShowOwnerInfo(const QString& owner, const QString& company);

    std::array<QCheckBox*, 6> Check1{};  // member 5 lives here
    std::array<QCheckBox*, 3> Check7{};
    QCheckBox* Check14 = nullptr;
    QLineEdit* Text2 = nullptr;  // owner
    QLineEdit* Text3 = nullptr;  // company
    std::array<QRadioButton*, 2> Option1{};
    QPushButton* Command4 = nullptr;   // "Save Settings"
    QPushButton* Command9 = nullptr;   // "Recommended Settings"
    QPushButton* Command5 = nullptr;   // "Exit"
    QPushButton* Command12 = nullptr;  // "Restore Original Settings"
    QPushButton* Command35 = nullptr;  // "Disable Critical Update Notification"
    QPushButton* Command20 = nullptr;  // "Clean Windows Temp Folder"

signals:
    // Command35 and Command20 run maintenance tasks, which live outside the tweaks.
    void disableUpdateNotificationRequested();
    void cleanTempFolderRequested();
    // Command12 changed the machine: every tweak panel shows what it holds now.
    void settingsRestored();

private:
    void onSaveClicked();
    void onRecommendedClicked();
    void Show(const catalogue::TweakState& state);

    AppContext& m_ctx;
    MemoryInfo m_memory;
    TweakBoxes m_boxes;
    QButtonGroup* m_options = nullptr;  // Option1
};
