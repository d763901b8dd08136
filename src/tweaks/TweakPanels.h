#pragma once

class IePanel;
class MiscPanel;
class OptimizerPanel;
class PerformancePanel;
class QWidget;
class SpyPanel;
struct AppContext;

// The panels of the system tweaks, as the main window places them.
struct TweakPanels {
    PerformancePanel* Frame16;
    MiscPanel* Frame17;
    IePanel* Frame18;
    SpyPanel* Frame22;
    OptimizerPanel* Frame14;
};

TweakPanels CreateTweakPanels(AppContext& ctx, QWidget* parent);
