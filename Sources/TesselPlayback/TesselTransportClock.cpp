/*
 * Keeps the transport time as a set of atomics split into an audio half and a main half, each
 * guarded by a sequence counter. state() copies both halves into a TesselClockState, which does
 * the time arithmetic for the getters. advance() adds rendered frames to the audio half, while
 * seek() works on a copy and publishes the changed main half. begin() resets both halves, so it
 * has to run before the stream starts to call advance().
 */
#include "TesselPlayback/TesselTransportClock.h"

#include <chrono>
#include <cmath>

const QString TesselTransportClock::errorDomain = QStringLiteral("de.dravolt.tessel.playback.clock");

namespace {

// An odd counter means a write is under way, and a counter that changed during the read means a
// torn copy; both lead to another try. `read` can therefore run several times and must only
// assign. The fence keeps its loads from moving past the second look at the counter.
template <typename Read> void readConsistently(const std::atomic<std::uint64_t> &sequence, Read read)
{
    for (;;) {
        const std::uint64_t before = sequence.load(std::memory_order_acquire);
        if ((before & 1) == 0) {
            read();
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) == before)
                return;
        }
    }
}

// The counter goes from 4 to 5 before the write and to 6 after it. It is raised by a plain load
// and store, so each counter allows only one writing thread at a time.
template <typename Write> void writeConsistently(std::atomic<std::uint64_t> &sequence, Write write)
{
    const std::uint64_t value = sequence.load(std::memory_order_relaxed);
    sequence.store(value + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    write();
    sequence.store(value + 2, std::memory_order_release);
}

} // namespace

TesselTransportClock::TesselTransportClock(double sampleRate)
{
    publishMain(TesselClockState::clampedRate(sampleRate), 0, -std::numeric_limits<double>::infinity());
}

void TesselTransportClock::publishMain(double rate, double offset, double floor)
{
    writeConsistently(m_mainSequence, [&] {
        m_rate.store(rate, std::memory_order_relaxed);
        m_offset.store(offset, std::memory_order_relaxed);
        m_floor.store(floor, std::memory_order_relaxed);
    });
}

TesselClockState TesselTransportClock::state() const
{
    TesselClockState state;
    readConsistently(m_mainSequence, [&] {
        state.sampleRate = m_rate.load(std::memory_order_relaxed);
        state.timeOffset = m_offset.load(std::memory_order_relaxed);
        state.startFloor = m_floor.load(std::memory_order_relaxed);
    });
    readConsistently(m_audioSequence, [&] {
        state.renderedSampleCount = m_count.load(std::memory_order_relaxed);
        // Cleared on each pass, since a try that was thrown away may have set it.
        state.lastAdvanceWallClock.reset();
        if (m_hasLastAdvance.load(std::memory_order_relaxed))
            state.lastAdvanceWallClock = m_lastAdvance.load(std::memory_order_relaxed);
    });
    return state;
}

double TesselTransportClock::interpolatedCurrentTime() const
{
    const TesselClockState snapshot = state();
    return snapshot.interpolatedTime(wallClockNow());
}

void TesselTransportClock::seek(double time, double preRoll)
{
    TesselClockState snapshot = state();
    snapshot.seek(time, preRoll);
    publishMain(snapshot.sampleRate, snapshot.timeOffset, snapshot.startFloor);
}

bool TesselTransportClock::begin(double time, double rate, TesselError *error)
{
    m_running.store(false, std::memory_order_release);
    writeConsistently(m_audioSequence, [&] {
        m_count.store(0, std::memory_order_relaxed);
        m_hasLastAdvance.store(false, std::memory_order_relaxed);
        m_lastAdvance.store(0, std::memory_order_relaxed);
    });
    publishMain(TesselClockState::clampedRate(rate), time, -std::numeric_limits<double>::infinity());
    if (!std::isfinite(rate) || !(rate > 0)) {
        TesselError::set(error, errorDomain, couldNotCreateFormat,
            QStringLiteral("The transport clock can't run at a sample rate of %1 Hz.").arg(rate));
        return false;
    }
    // Set last and with release order: whoever sees true through isRunning() also sees the state
    // published above.
    m_running.store(true, std::memory_order_release);
    return true;
}

void TesselTransportClock::forgetLastAdvance()
{
    writeConsistently(m_audioSequence, [&] { m_hasLastAdvance.store(false, std::memory_order_relaxed); });
}

void TesselTransportClock::advance(qint64 frames, double now)
{
    // A negative frame count adds nothing, so the time never runs backwards here; the block still
    // counts as the last advance.
    const qint64 count = m_count.load(std::memory_order_relaxed) + (frames > 0 ? frames : 0);
    writeConsistently(m_audioSequence, [&] {
        m_count.store(count, std::memory_order_relaxed);
        m_lastAdvance.store(now, std::memory_order_relaxed);
        m_hasLastAdvance.store(true, std::memory_order_relaxed);
    });
}

double TesselTransportClock::wallClockNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
