#pragma once

#include "ui/TaskPanel.h"

class QLabel;
class QListWidget;
class QPushButton;
struct AppContext;

// Frame25, "Invalid Application Paths": App Paths entries whose program is gone, found and
// removed on request.
class AppPathsPanel : public TaskPanel {
    Q_OBJECT
public:
    explicit AppPathsPanel(AppContext& ctx, QWidget* parent = nullptr);

    // The captions of the two counters.
    void LoadContents() override;

    void Command32_Click();  // "Find Invalid Application Paths"
    void Command30_Click();  // "Remove Invalid Entries Above"

    QPushButton* Command32 = nullptr;
    QPushButton* Command30 = nullptr;
    QListWidget* List2 = nullptr;  // program paths whose file is gone
    QListWidget* List3 = nullptr;  // hidden: the subkey of each entry of List2
    QLabel* Label19 = nullptr;     // the path being examined
    QLabel* Label15 = nullptr;     // invalid entries found
    QLabel* Label16 = nullptr;     // entries searched

private:
    AppContext& m_ctx;
};
