#pragma once

#include "ui/TaskPanel.h"

class QPlainTextEdit;
struct AppContext;

// Frame22, "IE Spy Ads": what the zone lists are, from the text file that comes with the tool.
class SpyPanel : public TaskPanel {
    Q_OBJECT
public:
    explicit SpyPanel(AppContext& ctx, QWidget* parent = nullptr);

    // The whole of "iespy.txt" from the application's folder; empty when it cannot be read.
    void LoadContents() override;

    QPlainTextEdit* Text7 = nullptr;

private:
    AppContext& m_ctx;
};
