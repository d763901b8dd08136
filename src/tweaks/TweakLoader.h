#pragma once

#include "tweaks/TweakCatalogue.h"

struct AppContext;
class PerformancePanel;
class MiscPanel;
class IePanel;

// The last two steps of the main window's loading: they only read, and only ever check boxes.
void LoadOwnerInfo(AppContext& ctx, MiscPanel& misc);
void LoadTweakStates(AppContext& ctx, PerformancePanel& perf, MiscPanel& misc, IePanel& ie);
// After the machine changed under the panels (a restore): every box, the contiguous file size
// and the owner as the machine holds them now, unchecked boxes included, and no cache option.
void ReloadTweakStates(AppContext& ctx, PerformancePanel& perf, MiscPanel& misc, IePanel& ie);

// The reads behind them, without widgets: the boxes shown checked, Combo2's number, the owner.
catalogue::TweakState ReadOwnerInfo(AppContext& ctx);
catalogue::TweakState ReadTweakStates(AppContext& ctx);
void LoadIeRestrictions(AppContext& ctx, catalogue::TweakState& state);
void LoadIeControlPanelPolicies(AppContext& ctx, catalogue::TweakState& state);
