#pragma once

#include "TesselApp/Spectral/FFTEditSession.h"
#include "TesselApp/Spectral/FFTEditorSelection.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// The texts the spectral editor shows: time labels, the pointer readout, the selection's extent,
/// the analysis summary and why the preview cannot play.
namespace FFTEditorTexts {

/// "3.25s" below a minute, else "1:02.50".
QString timeLabel(double seconds);
/// "0:05.250"; negative times read 0.
QString transportTimeLabel(double seconds);
/// Half a hop before the centre of the frame's window; 0 without a sample rate.
double frameTime(const FFTEditSession::Shape &shape, double frame);
double binFrequency(const FFTEditSession::Shape &shape, std::int64_t bin);

struct ReadoutRow
{
    QString label;
    QString value;
    friend bool operator==(const ReadoutRow &, const ReadoutRow &) = default;
};
/// time, freq, pitch and level of a cell.
QList<ReadoutRow> readout(const FFTEditSession &session, FFTCell cell, double referenceHz);
/// "nothing selected", or the extent from the first frame's cell to the end of the last one's.
QString selectionTimeSummary(const FFTEditorSelection &selection, const FFTEditSession::Shape &shape);
/// "%.0f–%.0f Hz" from half a bin below the lowest bin to half a bin above the highest; empty when nothing.
QString selectionFrequencySummary(const FFTEditorSelection &selection, const FFTEditSession::Shape &shape);
/// Up to three lines; `windowName` is the object's "windowType".
QStringList analysisSummary(const FFTEditSession::Shape &shape, const QString &windowName);
std::optional<QString> previewUnavailableNotice(const FFTEditSession &session);

} // namespace FFTEditorTexts
