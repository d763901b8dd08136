#pragma once

#include "tweaks/ZoneLists.h"
#include "ui/TaskPanel.h"

class QPlainTextEdit;
class QPushButton;
struct AppContext;

// Frame22, "IE Spy Ads": what the zone lists are, from the text file that comes with the tool,
// and the buttons that put their sites into the Restricted Sites zone or take them out.
class SpyPanel : public TaskPanel {
    Q_OBJECT
public:
    explicit SpyPanel(AppContext& ctx, QWidget* parent = nullptr);

    // The whole of "iespy.txt" from the application's folder; empty when it cannot be read.
    void LoadContents() override;

    QPlainTextEdit* Text7 = nullptr;
    QPushButton* Command26 = nullptr;  // "Add IE Spy Ads to Restricted Zone"
    QPushButton* Command27 = nullptr;  // "Remove IE Spy Ads from Restricted Zone"
    QPushButton* Command28 = nullptr;  // "Add Adult Sites to Restricted Zone"
    QPushButton* Command29 = nullptr;  // "Remove Adult Sites from Restricted Zone"

private:
    QPushButton* ZoneButton(const QString& name, const QString& caption, ZoneList list);

    AppContext& m_ctx;
};
