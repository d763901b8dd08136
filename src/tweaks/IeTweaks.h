#pragma once

#include "tweaks/TweakCatalogue.h"

class QWidget;
struct AppContext;

// What the Internet Explorer panel's Save Settings does: all 33 policy values, 1 for a checked
// box and 0 for an unchecked one.
class IeTweaks {
public:
    static inline const QString Saved =
        QStringLiteral("Internet Explorer settings have been saved to the registry.");

    explicit IeTweaks(AppContext& ctx, QWidget* dialogParent = nullptr);

    // Command6.
    void SaveSettings(const catalogue::TweakState& state);
    void SaveIeControlPanelPolicies(const catalogue::TweakState& state);
    void SaveIeRestrictions(const catalogue::TweakState& state);

private:
    AppContext& m_ctx;
    QWidget* m_dialogParent;
};
