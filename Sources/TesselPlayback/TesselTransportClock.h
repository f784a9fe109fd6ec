#pragma once

#include "TesselPlayback/TesselClockState.h"

#include <TesselCore/TesselError.h>

#include <atomic>
#include <cstdint>

/// The one playback time of the system, counted in the frames the audio host renders. The audio
/// thread writes the count and the last advance, the main thread the rate, offset and floor; each
/// side publishes under its own sequence counter, so neither ever takes a lock and readers retry a
/// torn snapshot.
class TesselTransportClock
{
public:
    /// The error domain of `begin`; its one code is couldNotCreateFormat.
    static const QString errorDomain;
    enum ErrorCode : long long { couldNotCreateFormat = 1 };

    explicit TesselTransportClock(double sampleRate = 44100);

    /// A consistent copy of the whole state.
    TesselClockState state() const;

    double sampleRate() const { return state().sampleRate; }
    /// Transport seconds from rendered frames, without the floor: what players compare against.
    double currentTime() const { return state().currentTime(); }
    double playheadTime() const { return state().playheadTime(); }
    double startFloor() const { return state().startFloor; }
    /// The playhead extrapolated by the steady clock since the last block, for smooth drawing.
    double interpolatedCurrentTime() const;
    qint64 engineSampleTime(double time) const { return state().engineSampleTime(time); }

    /// Main thread. Reads the count once.
    void seek(double time, double preRoll);
    /// Main thread, only while the stream is stopped: resets the count, offset, last advance and
    /// floor, then fails unless `rate` is finite and above 0.
    bool begin(double time, double rate, TesselError *error = nullptr);
    void end() { m_running.store(false, std::memory_order_release); }
    /// Main thread, only while no block runs: the next interpolation starts from the next advance.
    void forgetLastAdvance();
    bool isRunning() const { return m_running.load(std::memory_order_acquire); }

    /// Audio thread: counts a rendered block. Neither allocates nor locks.
    void advance(qint64 frames, double wallClockNow);

    /// Seconds of the steady clock, the wall clock of every advance and interpolation.
    static double wallClockNow();

private:
    // Audio side.
    std::atomic<std::uint64_t> m_audioSequence{0};
    std::atomic<qint64> m_count{0};
    std::atomic<double> m_lastAdvance{0};
    std::atomic<bool> m_hasLastAdvance{false};
    // Main side.
    std::atomic<std::uint64_t> m_mainSequence{0};
    std::atomic<double> m_rate{44100};
    std::atomic<double> m_offset{0};
    std::atomic<double> m_floor{0};

    std::atomic<bool> m_running{false};

    void publishMain(double rate, double offset, double floor);
};
