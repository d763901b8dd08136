#include "tweaks/TweakPanels.h"

#include "tweaks/IePanel.h"
#include "tweaks/MiscPanel.h"
#include "tweaks/OptimizerPanel.h"
#include "tweaks/PerformancePanel.h"
#include "tweaks/SpyPanel.h"

TweakPanels CreateTweakPanels(AppContext& ctx, QWidget* parent) {
    return {new PerformancePanel(ctx, parent), new MiscPanel(ctx, parent), new IePanel(ctx, parent),
            new SpyPanel(ctx, parent), new OptimizerPanel(ctx, parent)};
}
