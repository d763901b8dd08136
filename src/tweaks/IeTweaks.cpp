/*
 * Saves the Internet Explorer panel inside one SaveBatch, so both groups of policy values are
 * committed together. It then marks a restart as pending and reports the save.
 */
#include "tweaks/IeTweaks.h"

#include "stores/AppContext.h"
#include "stores/FailureLog.h"
#include "stores/SaveBatch.h"
#include "tweaks/TweakEngine.h"

using namespace catalogue;

IeTweaks::IeTweaks(AppContext& ctx, QWidget* dialogParent)
    : m_ctx(ctx), m_dialogParent(dialogParent) {}

void IeTweaks::SaveSettings(const TweakState& state) {
    // Cleared before the batch opens, so the report shows only this save's failures.
    m_ctx.failures.clear();
    SaveBatch batch(m_ctx);
    SaveIeControlPanelPolicies(state);
    SaveIeRestrictions(state);
    batch.Commit();
    MarkRestartPending(m_ctx);
    ReportSave(m_ctx, Saved, QStringLiteral("Internet Explorer"), m_dialogParent);
}

void IeTweaks::SaveIeControlPanelPolicies(const TweakState& state) {
    WriteTweaks(m_ctx, SaveIeControlPanelOrder(), state);
}

void IeTweaks::SaveIeRestrictions(const TweakState& state) {
    WriteTweaks(m_ctx, SaveIeRestrictionsOrder(), state);
}
