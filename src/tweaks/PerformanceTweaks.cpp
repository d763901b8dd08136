/*
 * Carries out the Performance panel's two buttons on a `TweakState`. `SaveSettings` clears the
 * failure log and opens a `SaveBatch`. It then writes four groups of tweaks in a fixed order
 * through `WriteTweaks`, commits the batch, marks a restart as pending and reports the result. The
 * memory and CD-ROM groups first pass through `ConfirmBelow`, which can uncheck a box so that the
 * unchecked value is what gets written. `RecommendedSettings` only edits the state, basing two
 * boxes on the installed RAM.
 */
#include "tweaks/PerformanceTweaks.h"

#include "stores/AppContext.h"
#include "stores/FailureLog.h"
#include "stores/SaveBatch.h"
#include "tweaks/TweakEngine.h"
#include "ui/modDialogs.h"

using namespace catalogue;

namespace {

// Thresholds in megabytes, compared with `RamMegabytes`; they are the same numbers the two
// questions quote.
constexpr int kSwapfileMinimumMb = 128;
constexpr int kCdRomMinimumMb = 64;

}  // namespace

const QString PerformanceTweaks::SwapfileQuestion = QStringLiteral(
    "You have chosen the \"Enable Conservative Swapfile\" tweak.  You have less "
    "than 128 MB of memory.  This is not recommended.  Enabling this tweak with "
    "less than 128 MB of memory can cause low system performance, stability "
    "problems, and crashes.\r\n\r\nDo you wish to continue using this tweak?");

const QString PerformanceTweaks::CdRomQuestion = QStringLiteral(
    "You have chosen the \"Optimize CD ROM/RW\" tweak.  You have less than 64 MB "
    "of memory.  This tweak sets a large cache for your CD Drive using up system "
    "memory.  Enabling this option with less than 64MB of memory can cause low "
    "performance, system instability and crashes.\r\n\r\nDo you wish to continue "
    "with this tweak?");

PerformanceTweaks::PerformanceTweaks(AppContext& ctx, const MemoryInfo& memory,
                                     QWidget* dialogParent)
    : m_ctx(ctx), m_memory(memory), m_dialogParent(dialogParent) {}

void PerformanceTweaks::SaveSettings(TweakState& state) {
    // Starts each save with an empty failure list, so the report covers only this save.
    m_ctx.failures.clear();
    SaveBatch batch(m_ctx);
    SaveFileSystemTweaks(state);
    SaveMemoryTweaks(state);
    SaveCdRomTweak(state);
    SaveTimeoutTweaks(state);
    // Commits only after all four groups are written, including any boxes unchecked by a No
    // answer.
    batch.Commit();
    MarkRestartPending(m_ctx);
    ReportSave(m_ctx, Saved, QStringLiteral("Performance"), m_dialogParent);
}

// Every Performance box is cleared first, so any box not set below ends unchecked. For example,
// with 96 MB of RAM, `Check2(0)` ends false because 96 is below 128, and `Check5` ends true
// because 96 is at least 64.
void PerformanceTweaks::RecommendedSettings(TweakState& state) const {
    const qint16 ram = RamMegabytes(m_memory);
    for (const Tweak& t : Tweaks())
        if (t.panel == Panel::Performance) state.checks[t.id] = false;
    for (int i = 0; i <= 4; ++i) state.checks[Check1(i)] = true;
    state.Combo2 = QStringLiteral("1024");
    state.checks[Check2(0)] = ram >= kSwapfileMinimumMb;
    state.checks[Check2(1)] = true;
    state.checks[Check2(3)] = true;
    for (int i = 0; i <= 2; ++i) state.checks[Check3(i)] = true;
    state.checks[Check5()] = ram >= kCdRomMinimumMb;
}

void PerformanceTweaks::SaveFileSystemTweaks(const TweakState& state) {
    WriteTweaks(m_ctx, SaveFileSystemOrder(), state);
}

void PerformanceTweaks::SaveMemoryTweaks(TweakState& state) {
    ConfirmBelow(state, Check2(0), kSwapfileMinimumMb, SwapfileQuestion);
    WriteTweaks(m_ctx, SaveMemoryOrder(), state);
}

void PerformanceTweaks::SaveCdRomTweak(TweakState& state) {
    ConfirmBelow(state, Check5(), kCdRomMinimumMb, CdRomQuestion);
    WriteTweaks(m_ctx, SaveCdRomOrder(), state);
}

void PerformanceTweaks::SaveTimeoutTweaks(const TweakState& state) {
    WriteTweaks(m_ctx, SaveTimeoutOrder(), state);
}

// Returns without asking when the box is unchecked or RAM meets the minimum. With 100 MB and
// `Check2(0)` checked, the swapfile question is asked; only No clears the box, and any other
// answer keeps it.
void PerformanceTweaks::ConfirmBelow(TweakState& state, ControlId box, int minimum,
                                     const QString& question) {
    const qint16 ram = RamMegabytes(m_memory);
    if (!state.checked(box) || ram >= minimum) return;
    if (modDialogs::MsgBox(question, modDialogs::vbYesNo | modDialogs::vbExclamation,
                           modDialogs::AppTitle, m_dialogParent) == modDialogs::vbNo)
        state.checks[box] = false;
}
