/*
 * Keeps meter levels in linear units and converts them to decibels only when read. Processing a
 * block steps the levels by its duration and remembers the peak and date before it, from which the
 * extrapolated read-outs move the level between blocks without changing any state.
 */
#include "TesselPlayback/TesselLevelMeter.h"

#include "TesselPlayback/TesselTransportClock.h"

#include <algorithm>
#include <cmath>

TesselLevelMeter::TesselLevelMeter(double floorDB, double peakDecayPerSecond, double peakHoldTime,
    double rmsTimeConstant, double peakAttackTimeConstant, double now)
    : m_floorDB(floorDB)
    , m_peakDecayPerSecond(peakDecayPerSecond)
    , m_peakHoldTime(peakHoldTime)
    , m_rmsTimeConstant(rmsTimeConstant)
    , m_peakAttackTimeConstant(peakAttackTimeConstant)
    , m_lastProcessDate(now)
    , m_previousProcessDate(now)
{ }

double TesselLevelMeter::currentDate()
{
    return TesselTransportClock::wallClockNow();
}

double TesselLevelMeter::decibels(double linear) const
{
    if (linear > 0)
        return std::max(m_floorDB, 20 * std::log10(linear));
    return m_floorDB;
}

double TesselLevelMeter::rmsDB() const
{
    return decibels(std::sqrt(m_meanSquare));
}

void TesselLevelMeter::process(double peak, double meanSquare, double duration, double date)
{
    // The negated test refuses a NaN duration as well.
    if (!(duration > 0))
        return;
    m_previousPeakLinear = m_peakLinear;
    m_previousProcessDate = m_lastProcessDate;
    // At the default 200/17 dB per second, a 0.1 s block lowers the level by about 1.18 dB, a
    // factor of about 0.873.
    const double decay = std::pow(10.0, -(m_peakDecayPerSecond * duration) / 20);
    double k = m_peakLinear * decay;
    // A rising peak closes only part of the gap: with the 5 ms default, a 5 ms block covers about
    // 63 %. An attack constant of 0 jumps straight to the peak.
    if (peak > k && m_peakAttackTimeConstant > 0)
        k = k + (peak - k) * (1 - std::exp(-duration / m_peakAttackTimeConstant));
    else
        k = std::max(k, peak);
    m_peakLinear = k;
    m_maxRecordedLinear = std::max(m_maxRecordedLinear, peak);
    if (peak >= m_peakHoldLinear) {
        m_peakHoldLinear = peak;
        m_peakHoldAge = 0;
    } else {
        m_peakHoldAge += duration;
        // The age keeps growing past the hold time, so later blocks go on decaying the held peak
        // until one reaches it and zeroes the age.
        if (m_peakHoldAge > m_peakHoldTime)
            m_peakHoldLinear = std::max(m_peakHoldLinear * decay, peak);
    }
    m_meanSquare = m_meanSquare + (meanSquare - m_meanSquare) * (1 - std::exp(-duration / m_rmsTimeConstant));
    m_lastProcessDate = date;
}

void TesselLevelMeter::process(const float *samples, std::size_t count, double duration)
{
    if (count == 0)
        return;
    double peak = 0;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = samples[i];
        peak = std::max(peak, std::abs(x));
        sum += x * x;
    }
    process(peak, sum / static_cast<double>(count), duration, currentDate());
}

void TesselLevelMeter::reset(double now)
{
    m_peakLinear = 0;
    m_peakHoldLinear = 0;
    m_peakHoldAge = 0;
    m_meanSquare = 0;
    m_lastProcessDate = now;
    m_previousPeakLinear = 0;
    m_previousProcessDate = now;
}

double TesselLevelMeter::extrapolatedPeakDB(double date) const
{
    const double interval = m_lastProcessDate - m_previousProcessDate;
    const double elapsed = date - m_lastProcessDate;
    double value = 0;
    // A steady or rising peak is ramped from the previous one over at most 8 ms; a falling peak or
    // an unusual block spacing decays instead.
    if (interval > 0.001 && interval < 0.25 && m_previousPeakLinear <= m_peakLinear) {
        const double window = interval <= 0.008 ? interval : 0.008;
        const double fraction = elapsed <= 0 ? 0 : std::min(1.0, elapsed / window);
        value = m_previousPeakLinear + (m_peakLinear - m_previousPeakLinear) * fraction;
    } else {
        value = m_peakLinear * std::pow(10.0, -(std::max(0.0, elapsed) * m_peakDecayPerSecond) / 20);
    }
    return decibels(value);
}

double TesselLevelMeter::extrapolatedPeakHoldDB(double date) const
{
    const double elapsed = std::max(0.0, date - m_lastProcessDate);
    // Past the hold time, process has already applied the earlier fall, so only the time since the
    // last block counts. Before that the rest of the hold is used up first: age 1.0 s plus 0.7 s
    // elapsed, less a 1.5 s hold, leaves 0.2 s of fall.
    const double falling = m_peakHoldTime < m_peakHoldAge ? elapsed : m_peakHoldAge + elapsed - m_peakHoldTime;
    double value = m_peakHoldLinear;
    if (falling > 0)
        value *= std::pow(10.0, -(falling * m_peakDecayPerSecond) / 20);
    return decibels(value);
}

TesselChannelLevel TesselLevelMeter::level(double date) const
{
    return {extrapolatedPeakDB(date), extrapolatedPeakHoldDB(date), rmsDB(), maxRecordedDB()};
}
