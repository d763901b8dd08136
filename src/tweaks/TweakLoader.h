#pragma once

struct AppContext;
class PerformancePanel;
class MiscPanel;
class IePanel;

// The last two steps of the main window's loading: they only read, and only ever check boxes.
void LoadOwnerInfo(AppContext& ctx, MiscPanel& misc);
void LoadTweakStates(AppContext& ctx, PerformancePanel& perf, MiscPanel& misc, IePanel& ie);
