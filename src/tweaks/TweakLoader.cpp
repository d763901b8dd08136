/*
 * Reads the machine's current values into a TweakState and hands it to the three tweak panels. The
 * owner texts come from the registry, and the boxes come in four runs of catalogue orders, with
 * the two policy orders between the others. ReloadTweakStates does the same after a restore, and
 * it also passes every box the machine shows unchecked.
 */
#include "tweaks/TweakLoader.h"

#include "stores/AppContext.h"
#include "stores/RegistryStore.h"
#include "tweaks/IePanel.h"
#include "tweaks/MiscPanel.h"
#include "tweaks/PerformancePanel.h"
#include "tweaks/TweakEngine.h"

using namespace catalogue;

namespace {

// A text box shows a text up to its first zero character, so a value that could not be read
// (all zeros) leaves the box empty.
QString UpToZero(const QString& text) {
    // Example: "abc\0\0\0" shows as "abc", while a text with no zero character is kept whole.
    const qsizetype zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

}  // namespace

TweakState ReadOwnerInfo(AppContext& ctx) {
    TweakState state;
    // Only the Windows key under HKEY_LOCAL_MACHINE is read; the NT key is not read here.
    const HKEY key = ctx.registry.OpenKey(HKEY_LOCAL_MACHINE, OwnerKey, KEY_QUERY_VALUE);
    state.Text2 = UpToZero(ctx.registry.ReadText(key, OwnerValue));
    state.Text3 = UpToZero(ctx.registry.ReadText(key, OrganizationValue));
    ctx.registry.CloseKey(key);
    return state;
}

void LoadIeRestrictions(AppContext& ctx, TweakState& state) {
    ReadTweaks(ctx, LoadOrderIeRestrictions(), state);
}

void LoadIeControlPanelPolicies(AppContext& ctx, TweakState& state) {
    ReadTweaks(ctx, LoadOrderIeControlPanel(), state);
}

TweakState ReadTweakStates(AppContext& ctx) {
    TweakState state;
    // Because the reads only ever check boxes, a box that appears in more than one run stays
    // checked if any of its reads checks it.
    ReadTweaks(ctx, LoadOrderBeforePolicies(), state);
    LoadIeRestrictions(ctx, state);
    LoadIeControlPanelPolicies(ctx, state);
    ReadTweaks(ctx, LoadOrderAfterPolicies(), state);
    return state;
}

void LoadOwnerInfo(AppContext& ctx, MiscPanel& misc) {
    const TweakState owner = ReadOwnerInfo(ctx);
    misc.ShowOwnerInfo(owner.Text2, owner.Text3);
}

void LoadTweakStates(AppContext& ctx, PerformancePanel& perf, MiscPanel& misc, IePanel& ie) {
    const TweakState state = ReadTweakStates(ctx);
    perf.CheckLoaded(state);
    misc.CheckLoaded(state);
    ie.CheckLoaded(state);
}

void ReloadTweakStates(AppContext& ctx, PerformancePanel& perf, MiscPanel& misc, IePanel& ie) {
    TweakState state;
    // Every catalogue box starts unchecked, so the panels also clear the boxes the machine now
    // shows unchecked. Option1 stays none, and the owner texts are shown afterwards by
    // LoadOwnerInfo.
    for (const Tweak& t : Tweaks()) state.checks[t.id] = false;
    const TweakState loaded = ReadTweakStates(ctx);
    for (const auto& [id, checked] : loaded.checks) state.checks[id] = checked;
    state.Combo2 = loaded.Combo2;
    perf.ShowLoaded(state);
    misc.ShowLoaded(state);
    ie.ShowLoaded(state);
    LoadOwnerInfo(ctx, misc);
}
