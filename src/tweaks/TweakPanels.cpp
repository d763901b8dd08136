#include "tweaks/TweakPanels.h"

#include "tweaks/IePanel.h"
#include "tweaks/MiscPanel.h"
#include "tweaks/OptimizerPanel.h"
#include "tweaks/PerformancePanel.h"
#include "tweaks/SpyPanel.h"
#include "tweaks/TweakLoader.h"

TweakPanels CreateTweakPanels(AppContext& ctx, QWidget* parent) {
    const TweakPanels panels{new PerformancePanel(ctx, parent), new MiscPanel(ctx, parent),
                             new IePanel(ctx, parent), new SpyPanel(ctx, parent),
                             new OptimizerPanel(ctx, parent)};
    // A restore changes what every tweak panel shows; boxes left as they were would undo it at
    // their panel's next save.
    QObject::connect(panels.Frame17, &MiscPanel::settingsRestored, panels.Frame17, [&ctx, panels] {
        ReloadTweakStates(ctx, *panels.Frame16, *panels.Frame17, *panels.Frame18);
    });
    return panels;
}
