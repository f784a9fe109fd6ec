/*
 * Builds the texts the spectral editor shows: time labels, the readout for a cell, summaries of
 * selection and analysis, and the reason a preview is unavailable. The functions work from their
 * arguments alone and keep no state. Times of frames and frequencies of bins come from the shared
 * helpers frameTime and binFrequency, and missing or zero shape values yield 0 or a fixed text
 * instead of a division by zero.
 */
#include "TesselApp/Spectral/FFTEditorTexts.h"

#include "TesselUI/Values/TesselPitchNaming.h"

#include <cmath>
#include <cstdio>

namespace {

QString formatted(const char *format, double value)
{
    // snprintf cuts longer output to fit, so the buffer cannot overflow.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer);
}

} // namespace

QString FFTEditorTexts::timeLabel(double seconds)
{
    const double whole = std::trunc(seconds);
    if (whole < 60)
        return formatted("%.2fs", seconds);
    const auto minutes = static_cast<long long>(whole) / 60;
    char buffer[64];
    // The width of 5 pads seconds to two digits: 65.5 seconds become "1:05.50". Below a minute the
    // label is plain seconds, such as "12.34s".
    std::snprintf(buffer, sizeof buffer, "%lld:%05.2f", minutes, seconds - 60.0 * static_cast<double>(minutes));
    return QString::fromLatin1(buffer);
}

QString FFTEditorTexts::transportTimeLabel(double seconds)
{
    // Negative times show as zero. 65.5 seconds give "1:05.500", and the minutes part appears even
    // when it is 0.
    const double t = std::max(seconds, 0.0);
    const auto minutes = static_cast<long long>(std::trunc(t / 60));
    return QString::number(minutes) + QLatin1Char(':') + formatted("%06.3f", t - 60.0 * static_cast<double>(minutes));
}

double FFTEditorTexts::frameTime(const FFTEditSession::Shape &shape, double frame)
{
    if (!(shape.sampleRate > 0))
        return 0;
    const auto hop = static_cast<double>(shape.hopSize);
    // Same formula as FFTEditorState::frameTime, so labels agree with playback times.
    return (frame * hop + (static_cast<double>(shape.fftSize) - hop) / 2) / shape.sampleRate;
}

double FFTEditorTexts::binFrequency(const FFTEditSession::Shape &shape, std::int64_t bin)
{
    if (shape.fftSize < 1)
        return 0;
    // Bin 100 of a 1024-point FFT at 48000 Hz lies at 4687.5 Hz.
    return shape.sampleRate * static_cast<double>(bin) / static_cast<double>(shape.fftSize);
}

QList<FFTEditorTexts::ReadoutRow> FFTEditorTexts::readout(
    const FFTEditSession &session, FFTCell cell, double referenceHz)
{
    const auto &shape = session.shape();
    const double hz = binFrequency(shape, cell.bin);
    const float m = session.magnitude(cell.frame, cell.bin);
    const float peak = session.peakMagnitude();
    // Level is relative to the session's peak, so half the peak reads -6.0 dB. A zero magnitude or
    // peak has no logarithm to show and reads "silent".
    const QString level = m > 0 && peak > 0 ? formatted("%.1f dB", 20 * std::log10(double(m) / double(peak)))
                                            : QStringLiteral("silent");
    return {{QStringLiteral("time"), timeLabel(frameTime(shape, static_cast<double>(cell.frame)))},
        {QStringLiteral("freq"), formatted("%.1f Hz", hz)},
        {QStringLiteral("pitch"), TesselPitchNaming::name(hz, referenceHz, true)}, {QStringLiteral("level"), level}};
}

QString FFTEditorTexts::selectionTimeSummary(const FFTEditorSelection &selection, const FFTEditSession::Shape &shape)
{
    const auto bounds = selection.isEmpty() ? std::nullopt : selection.frameBounds();
    if (!bounds)
        return QStringLiteral("nothing selected");
    return timeLabel(frameTime(shape, static_cast<double>(bounds->lo))) + QStringLiteral("–")
        + timeLabel(frameTime(shape, static_cast<double>(bounds->hi) + 1));
}

QString FFTEditorTexts::selectionFrequencySummary(
    const FFTEditorSelection &selection, const FFTEditSession::Shape &shape)
{
    const auto bounds = selection.isEmpty() ? std::nullopt : selection.binBounds();
    if (!bounds)
        return {};
    const double perBin = shape.fftSize < 1 ? 0 : shape.sampleRate / static_cast<double>(shape.fftSize);
    // A bin is taken to reach half a bin to either side. At 46.875 Hz per bin, bins 10 to 20 run
    // from 9.5 to 20.5 bins and print as 445–961 Hz. Bin 0 would start below zero, so the lower
    // end is held at 0.
    const double lo = std::max(0.0, (static_cast<double>(bounds->lo) - 0.5) * perBin);
    const double hi = (static_cast<double>(bounds->hi) + 0.5) * perBin;
    char buffer[96];
    // The dash is written as UTF-8 bytes, so the buffer has to be decoded with fromUtf8, not as
    // Latin-1 like the other labels.
    std::snprintf(buffer, sizeof buffer, "%.0f\xE2\x80\x93%.0f Hz", lo, hi);
    return QString::fromUtf8(buffer);
}

QStringList FFTEditorTexts::analysisSummary(const FFTEditSession::Shape &shape, const QString &windowName)
{
    QStringList lines;
    const double duration = shape.sampleRate > 0
        ? static_cast<double>(shape.frameCount) * static_cast<double>(shape.hopSize) / shape.sampleRate
        : 0;
    lines << timeLabel(duration) + QStringLiteral(" · ") + QString::number(shape.frameCount)
            + QStringLiteral(" frames · ") + QString::number(shape.binCount) + QStringLiteral(" bins");
    lines << QString::number(static_cast<long long>(std::trunc(shape.sampleRate))) + QStringLiteral(" Hz · FFT ")
            + QString::number(shape.fftSize) + QStringLiteral(" · hop ") + QString::number(shape.hopSize);
    QStringList parts;
    if (!windowName.isEmpty())
        parts << windowName;
    // Integer division: an FFT of 1024 with a hop of 256 gives 4. A ratio of 1 or less means no
    // overlap and is left out, and the third line disappears when there is no window name either.
    const std::int64_t overlap = shape.hopSize < 1 ? 0 : shape.fftSize / shape.hopSize;
    if (overlap > 1)
        parts << QString::number(overlap) + QStringLiteral("× overlap");
    if (!parts.isEmpty())
        lines << parts.join(QStringLiteral(" · "));
    return lines;
}

std::optional<QString> FFTEditorTexts::previewUnavailableNotice(const FFTEditSession &session)
{
    if (session.canPreview())
        return std::nullopt;
    const auto &s = session.shape();
    const QString withoutOverlap = QStringLiteral("Analysed without overlap, so it can't be played.");
    if (s.frameCount < 1 || s.hopSize < 1 || s.fftSize < 1)
        return withoutOverlap;
    // An invalid shape has already returned, so the sizes compared here are at least 1. What
    // remains after this test is a hop as long as the FFT or longer, which is the case without
    // overlap.
    if (s.window == 0 || s.hopSize < s.fftSize)
        return QStringLiteral("No phase — recompute the FFT to be able to play it.");
    return withoutOverlap;
}
