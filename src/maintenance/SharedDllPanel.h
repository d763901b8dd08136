#pragma once

#include "ui/TaskPanel.h"

class QLabel;
class QListWidget;
class QPushButton;
struct AppContext;

// Frame24, "Shared DLL's": shared-DLL counts whose file is gone, found and removed on request.
class SharedDllPanel : public TaskPanel {
    Q_OBJECT
public:
    explicit SharedDllPanel(AppContext& ctx, QWidget* parent = nullptr);

    // The captions of the two counters.
    void LoadContents() override;

    void Command11_Click();  // "Find Invalid DLL's"
    void Command31_Click();  // "Remove Invalid Entries Above"

    QPushButton* Command11 = nullptr;
    QPushButton* Command31 = nullptr;
    QListWidget* List1 = nullptr;  // value names whose file is gone
    QLabel* Label10 = nullptr;     // the entry being examined
    QLabel* Label13 = nullptr;     // invalid entries found
    QLabel* Label14 = nullptr;     // entries searched

private:
    AppContext& m_ctx;
};
