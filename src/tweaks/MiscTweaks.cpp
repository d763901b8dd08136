/*
 * Carries out the Miscellaneous panel's save and recommended-settings actions on a TweakState
 * snapshot of its controls. SaveSettings clears the shared failure log and opens a SaveBatch. It
 * then writes the owner and company into the registry, the catalogued misc tweaks, and the
 * [vcache] file-cache sizes into system.ini. Only after all three does it commit the batch, mark a
 * restart pending and report. VcacheSizes is static and touches no store, so the cache figures can
 * be checked on their own.
 */
#include "tweaks/MiscTweaks.h"

#include "stores/AppContext.h"
#include "stores/FailureLog.h"
#include "stores/IniStore.h"
#include "stores/RegistryStore.h"
#include "stores/SaveBatch.h"
#include "tweaks/TweakEngine.h"

#include <cmath>

using namespace catalogue;

std::optional<MiscTweaks::CacheSizes> MiscTweaks::VcacheSizes(std::optional<int> option,
                                                              qint16 ramMegabytes) {
    // No selected option, or less than 16 MB of RAM, leaves system.ini untouched; an option value
    // other than the two known ones falls through to the same result below.
    if (!option || ramMegabytes < 16) return std::nullopt;
    if (*option == OptimizeForGaming) {
        const QString size = ramMegabytes < 32    ? QStringLiteral("2048")
                             : ramMegabytes < 128 ? QStringLiteral("4096")
                                                  : QStringLiteral("8192");
        return CacheSizes{size, size};
    }
    if (*option == OptimizeForOverallPerformance) {
        // Overall performance fixes the minimum at 2048 and sets the maximum to a quarter of RAM,
        // rounded to nearest, in kilobytes. 96 MB gives 24 and a maximum of 24576, while 64 MB
        // with gaming above gives 4096 for both bounds.
        const auto quarter = qint64(std::nearbyint(ramMegabytes * 0.25));
        return CacheSizes{QStringLiteral("2048"), QString::number(quarter * 1024)};
    }
    return std::nullopt;
}

MiscTweaks::MiscTweaks(AppContext& ctx, const MemoryInfo& memory, QWidget* dialogParent)
    : m_ctx(ctx), m_memory(memory), m_dialogParent(dialogParent) {}

void MiscTweaks::SaveSettings(const TweakState& state) {
    m_ctx.failures.clear();
    SaveBatch batch(m_ctx);
    SaveOwnerInfo(state);
    SaveMiscTweaks(state);
    SaveDiskCacheSize(state);
    batch.Commit();
    MarkRestartPending(m_ctx);
    ReportSave(m_ctx, Saved, QStringLiteral("Miscellaneous"), m_dialogParent);
}

void MiscTweaks::RecommendedSettings(TweakState& state) {
    for (const ControlId id : {Check7(0), Check7(1), Check1(5), Check7(2)}) state.checks[id] = true;
    state.Option1 = OptimizeForOverallPerformance;
}

void MiscTweaks::SaveOwnerInfo(const TweakState& state) {
    for (const QString& path : {OwnerKey, OwnerKeyNt}) {
        // Windows 98 and ME always have the first key; the second belongs to Windows NT and is
        // written only where it exists.
        const HKEY key = path == OwnerKey
                             ? m_ctx.registry.CreateKey(HKEY_LOCAL_MACHINE, path)
                             : m_ctx.registry.OpenKey(HKEY_LOCAL_MACHINE, path, KEY_SET_VALUE);
        m_ctx.registry.WriteText(key, OwnerValue, state.Text2, REG_SZ);
        m_ctx.registry.WriteText(key, OrganizationValue, state.Text3, REG_SZ);
        m_ctx.registry.CloseKey(key);
    }
}

void MiscTweaks::SaveMiscTweaks(const TweakState& state) {
    WriteTweaks(m_ctx, SaveMiscOrder(), state);
}

void MiscTweaks::SaveDiskCacheSize(const TweakState& state) {
    const auto sizes = VcacheSizes(state.Option1, RamMegabytes(m_memory));
    if (!sizes) return;
    m_ctx.ini.WriteKey(m_ctx.systemIni(), VcacheSection, MinFileCacheKey, sizes->MinFileCache);
    m_ctx.ini.WriteKey(m_ctx.systemIni(), VcacheSection, MaxFileCacheKey, sizes->MaxFileCache);
}
