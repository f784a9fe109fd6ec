#pragma once

#include <cstddef>

/// One channel's read-out in dB.
struct TesselChannelLevel
{
    double peakDB = -60;
    double peakHoldDB = -60;
    double rmsDB = -60;
    double maxRecordedDB = -60;
    friend bool operator==(const TesselChannelLevel &, const TesselChannelLevel &) = default;
};

/// Ballistics of one meter channel: a peak with a short attack that falls at a fixed rate, a held
/// peak, an averaged RMS and the maximum recorded. Dates are steady-clock seconds. The owner
/// serialises access; `process` neither allocates nor locks.
class TesselLevelMeter
{
public:
    explicit TesselLevelMeter(double floorDB = -60, double peakDecayPerSecond = 200.0 / 17.0, double peakHoldTime = 1.5,
        double rmsTimeConstant = 0.3, double peakAttackTimeConstant = 0.005, double now = currentDate());

    static double currentDate();

    void process(double peak, double meanSquare, double duration, double date);
    /// A block of samples, dated now; nothing for an empty block.
    void process(const float *samples, std::size_t count, double duration);
    /// Levels to zero, the maximum recorded kept.
    void reset(double now = currentDate());
    void clearMaxRecorded() { m_maxRecordedLinear = 0; }

    double peakDB() const { return decibels(m_peakLinear); }
    double peakHoldDB() const { return decibels(m_peakHoldLinear); }
    double maxRecordedDB() const { return decibels(m_maxRecordedLinear); }
    double rmsDB() const;
    double extrapolatedPeakDB(double date) const;
    double extrapolatedPeakHoldDB(double date) const;
    TesselChannelLevel level(double date) const;

    double floorDB() const { return m_floorDB; }
    /// The time a full-scale held peak needs to reach the floor.
    double settleTime() const { return m_peakHoldTime - m_floorDB / m_peakDecayPerSecond; }

private:
    double decibels(double linear) const;

    double m_floorDB;
    double m_peakDecayPerSecond;
    double m_peakHoldTime;
    double m_rmsTimeConstant;
    double m_peakAttackTimeConstant;
    double m_peakLinear = 0;
    double m_peakHoldLinear = 0;
    double m_peakHoldAge = 0;
    double m_meanSquare = 0;
    double m_maxRecordedLinear = 0;
    double m_lastProcessDate;
    double m_previousPeakLinear = 0;
    double m_previousProcessDate;
};
