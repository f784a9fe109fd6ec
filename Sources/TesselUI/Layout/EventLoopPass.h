#pragma once

#include <algorithm>
#include <chrono>

// glib's: how deep this thread is in dispatching sources (0 outside any pass). Declared here so that
// the model's headers do not take in glib's macros.
extern "C" int g_main_depth(void);

/// The pass of this thread's event loop that is running: where long work goes on a slice per turn,
/// several slices (a count, a preparation, a refresh) and the window's own paint can come due in one
/// pass, and the window answers nothing until the pass ends. A slice that ends by `sliceEnd` stops
/// early where the pass has already spent its budget.
namespace EventLoopPass {

using Clock = std::chrono::steady_clock;

/// When the running pass began, kept by the turn source of the views (see NextTurn); zero where it
/// is not known.
inline thread_local Clock::time_point started{};

/// What one pass spends before the slices in it stop early (NextTurn's budget as well).
inline constexpr std::chrono::milliseconds budget{24};

/// Whether this runs inside a pass of the loop, and the pass is known.
inline bool inPass()
{
    return started != Clock::time_point{} && g_main_depth() > 0;
}

/// The end of a slice of at most `slice` from now: no later than the pass's budget, and never less
/// than `least` from now, so that the work goes on. Outside a pass (called directly, or with no pass
/// known) the slice is whole.
inline Clock::time_point sliceEnd(
    std::chrono::milliseconds slice, std::chrono::milliseconds least = std::chrono::milliseconds(2))
{
    const Clock::time_point now = Clock::now();
    const Clock::time_point whole = now + slice;
    if (!inPass())
        return whole;
    return std::clamp(started + budget, now + std::min(least, slice), whole);
}

} // namespace EventLoopPass
