#pragma once

#include "tweaks/Memory.h"
#include "tweaks/TweakCatalogue.h"

class QWidget;
struct AppContext;

// What the Performance panel's buttons do, on a state of its controls: Save Settings writes every
// tweak of the panel (asking first when the memory is small), Recommended Settings changes the
// state only.
class PerformanceTweaks {
public:
    static inline const QString Saved =
        QStringLiteral("Performance settings have been saved to the registry.");
    static const QString SwapfileQuestion;
    static const QString CdRomQuestion;

    PerformanceTweaks(AppContext& ctx, const MemoryInfo& memory, QWidget* dialogParent = nullptr);

    // Command1: a question answered No clears its box in `state`.
    void SaveSettings(catalogue::TweakState& state);
    // Command3.
    void RecommendedSettings(catalogue::TweakState& state) const;

    void SaveFileSystemTweaks(const catalogue::TweakState& state);
    void SaveMemoryTweaks(catalogue::TweakState& state);
    void SaveCdRomTweak(catalogue::TweakState& state);
    void SaveTimeoutTweaks(const catalogue::TweakState& state);

private:
    // Asks `question` when `box` is checked and memory is below `minimum`; No clears the box.
    void ConfirmBelow(catalogue::TweakState& state, catalogue::ControlId box, int minimum,
                      const QString& question);

    AppContext& m_ctx;
    const MemoryInfo& m_memory;
    QWidget* m_dialogParent;
};
