/*
 * Controls which part of the spectrum is visible, in time and in frequency. Time is held as a
 * first visible frame plus frames per point, and the methods that move it finish with clampScroll
 * so the view stays inside the recording. Frequency changes are made on a copy of the axis, in
 * positions from 0 to 1, and then stored through setAxis. View widths are passed in by the caller
 * rather than kept here.
 */
#include "TesselApp/Spectral/FFTEditorState.h"

#include <algorithm>
#include <cmath>

double FFTEditorState::resolvedFramesPerPoint(double width) const
{
    // A value of zero or less means no zoom has been chosen, so the whole recording is fitted to
    // the width: 1000 frames over 500 points give 2 frames per point.
    if (m_framesPerPoint > 0)
        return m_framesPerPoint;
    const double frames = frameCount() < 1 ? 1.0 : static_cast<double>(frameCount());
    return frames / (width < 1 || std::isnan(width) ? 1.0 : width);
}

std::int64_t FFTEditorState::visibleFrames(double viewWidth) const
{
    return std::max<std::int64_t>(rounded(resolvedFramesPerPoint(viewWidth) * viewWidth), 1);
}

void FFTEditorState::clampScroll(double viewWidth)
{
    // With 1000 frames and 200 visible, the first frame can be at most 800. If more frames fit
    // than exist, the upper bound becomes 0.
    const std::int64_t v = visibleFrames(viewWidth);
    setFirstVisibleFrame(
        std::max<std::int64_t>(std::min(m_firstVisibleFrame, std::max<std::int64_t>(frameCount() - v, 0)), 0));
}

void FFTEditorState::zoomTime(double factor, std::optional<double> anchorFrame, double viewWidth)
{
    const double old = resolvedFramesPerPoint(viewWidth);
    const double limit = static_cast<double>(std::max<std::int64_t>(frameCount(), 1)) / narrowestSpectrumPoints;
    // The outer minimum makes limit win over closestFramesPerPoint when a very short recording
    // puts the two in conflict.
    const double next = std::min(std::max(old * factor, closestFramesPerPoint), limit);
    if (anchorFrame) {
        // Keeps the anchor under the same point. With first frame 100, anchor 300 and 4 frames per
        // point, the anchor sits at point 50; at 2 frames per point the first frame becomes 300 -
        // 2 × 200 / 4 = 200, and the anchor is again at point 50.
        const double first
            = *anchorFrame - next * (*anchorFrame - static_cast<double>(m_firstVisibleFrame)) / std::max(old, 1e-9);
        setFirstVisibleFrame(std::max<std::int64_t>(rounded(first), 0));
    }
    setFramesPerPoint(next);
    // Has to follow setFramesPerPoint, because the number of visible frames depends on the new
    // zoom.
    clampScroll(viewWidth);
}

void FFTEditorState::panTime(double points, double viewWidth)
{
    const std::int64_t shift = rounded(points * resolvedFramesPerPoint(viewWidth));
    // Subtracting means positive points reveal earlier frames.
    setFirstVisibleFrame(std::max<std::int64_t>(m_firstVisibleFrame - shift, 0));
    clampScroll(viewWidth);
}

void FFTEditorState::zoomToSelection(double viewWidth)
{
    const auto frames = m_selection.frameBounds();
    const auto bins = m_selection.binBounds();
    if (!frames || !bins)
        return;
    // Bounds are inclusive, so frames 10 to 19 count as 10.
    const double n = static_cast<double>(frames->hi - frames->lo + 1);
    setFramesPerPoint(std::max(viewWidth < 1 || std::isnan(viewWidth) ? n : n / viewWidth, closestFramesPerPoint));
    setFirstVisibleFrame(std::max<std::int64_t>(frames->lo, 0));
    FFTFrequencyAxis axis = m_axis;
    axis.frame(bins->lo, bins->hi);
    setAxis(axis);
    clampScroll(viewWidth);
}

void FFTEditorState::followPlayhead(double time, double viewWidth)
{
    const std::int64_t v = visibleFrames(viewWidth);
    const std::int64_t f
        = std::min(std::max<std::int64_t>(m_firstVisibleFrame, 0), std::max<std::int64_t>(frameCount() - v, 0));
    const auto &shape = m_session->shape();
    double p = 0;
    if (shape.hopSize >= 1 && shape.sampleRate > 0) {
        const double hop = static_cast<double>(shape.hopSize);
        // Inverse of frameTime. At 48000 Hz with an FFT of 1024 and a hop of 256, one second is
        // (48000 - 384) / 256 = frame 186.
        p = (shape.sampleRate * time - (static_cast<double>(shape.fftSize) - hop) / 2) / hop;
    }
    if (const auto start = pageStart(p, f, v)) {
        setFirstVisibleFrame(*start);
        clampScroll(viewWidth);
    }
}

std::optional<std::int64_t> FFTEditorState::pageStart(
    double playheadFrame, std::int64_t firstVisible, std::int64_t visible)
{
    if (visible < 1 || std::isnan(playheadFrame))
        return std::nullopt;
    const double f = static_cast<double>(firstVisible);
    const double v = static_cast<double>(visible);
    if (f <= playheadFrame && playheadFrame < f + v)
        return std::nullopt;
    // Pages start at multiples of the visible width, not at the current scroll position: playhead
    // 450 with 200 visible gives floor(2.25) × 200 = 400. No value is returned while the playhead
    // is still in view, so the scroll stays put.
    return std::max<std::int64_t>(truncated(std::floor(playheadFrame / v)) * visible, 0);
}

void FFTEditorState::zoomFrequency(double factor, std::optional<double> anchorBin)
{
    FFTFrequencyAxis axis = m_axis;
    std::optional<double> anchor;
    if (anchorBin)
        anchor = axis.position(axis.sampleRate * *anchorBin / static_cast<double>(axis.fftSize));
    axis.zoom(factor, anchor);
    setAxis(axis);
}

void FFTEditorState::setAxisPositions(FFTFrequencyAxis axis, double bottom, double span)
{
    // Shifts the window instead of shrinking it at the top: bottom 0.9 with span 0.3 becomes 0.7
    // to 1.0.
    const double low = std::min(std::max(bottom, 0.0), std::max(1 - span, 0.0));
    const double high = std::min(low + span, 1.0);
    const double lowHz = axis.hz(low);
    const double highHz = axis.hz(high);
    axis.lowHz = lowHz;
    axis.highHz = highHz;
    setAxis(axis);
}

void FFTEditorState::scrollFrequency(double heightFraction)
{
    const double a = m_axis.position(m_axis.lowHz);
    const double b = m_axis.position(m_axis.highHz);
    const double lo = std::min(a, b);
    const double span = std::max(a, b) - lo;
    setAxisPositions(m_axis, lo + span * heightFraction, span);
}

void FFTEditorState::scrollFrequencyTo(double position)
{
    const double a = m_axis.position(m_axis.lowHz);
    const double b = m_axis.position(m_axis.highHz);
    setAxisPositions(m_axis, position, std::abs(b - a));
}

void FFTEditorState::panFrequency(double heightFraction, const FFTFrequencyAxis &from)
{
    // Works from the axis passed in, not m_axis, so repeated calls with the same starting axis do
    // not add up. The current logarithmic setting still applies.
    FFTFrequencyAxis axis = from;
    axis.logarithmic = m_logFrequency;
    const double a = axis.position(axis.lowHz);
    const double b = axis.position(axis.highHz);
    const double lo = std::min(a, b);
    const double span = std::max(a, b) - lo;
    setAxisPositions(axis, lo + span * heightFraction, span);
}
