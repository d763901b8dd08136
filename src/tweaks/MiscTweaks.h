#pragma once

#include "tweaks/Memory.h"
#include "tweaks/TweakCatalogue.h"

#include <optional>

class QWidget;
struct AppContext;

// What the Miscellaneous panel's Save Settings and Recommended Settings do, on a state of its
// controls.
class MiscTweaks {
public:
    static inline const QString Saved =
        QStringLiteral("Miscellaneous settings have been saved to the registry.");

    // Option1 members.
    static constexpr int OptimizeForGaming = 0;
    static constexpr int OptimizeForOverallPerformance = 1;

    struct CacheSizes {
        QString MinFileCache;
        QString MaxFileCache;
        friend bool operator==(const CacheSizes&, const CacheSizes&) = default;
    };
    // The [vcache] sizes in kilobytes for the selected option and `ramMegabytes`; none when
    // nothing is to be written.
    static std::optional<CacheSizes> VcacheSizes(std::optional<int> option, qint16 ramMegabytes);

    MiscTweaks(AppContext& ctx, const MemoryInfo& memory, QWidget* dialogParent = nullptr);

    // Command4.
    void SaveSettings(const catalogue::TweakState& state);
    // Command9: "Disable Recycle Bin" and the owner boxes stay as they are.
    static void RecommendedSettings(catalogue::TweakState& state);

    void SaveOwnerInfo(const catalogue::TweakState& state);
    void SaveMiscTweaks(const catalogue::TweakState& state);
    void SaveDiskCacheSize(const catalogue::TweakState& state);

private:
    AppContext& m_ctx;
    const MemoryInfo& m_memory;
    QWidget* m_dialogParent;
};
