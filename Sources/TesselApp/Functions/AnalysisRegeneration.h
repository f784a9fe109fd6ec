#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class Envelope;
class FFT;
class TesselDocument;
class TesselErrorReportingFunctionContext;

/// Makes an envelope's samples or a spectrum's planes again by running the built-in analysis
/// ("Audio2Envelope", "Audio2FFT") on the linked audio file with the settings the object keeps,
/// and takes the result's data into the existing object, which keeps its id, name and place. The
/// function performs on a pool thread on a deep copy of the audio file; everything else runs on
/// the main thread. The new data goes to the object's cache file from another pool thread.
namespace AnalysisRegeneration {

/// Called on the main thread: none on success, else the one-line reason (also logged).
using Completion = std::function<void(const std::optional<QString> &error)>;

/// "channels" always ("audioChannels" as text, a number's decimal text, else "all"); "window"
/// when "envelopeWindow" is a number above 0; "aggregation" when "envelopeMeasure" is non-empty text.
TCDictionary envelopeParameters(const TesselObject &envelope);
/// "fftSize" (default 2048), "overlap" = fftSize / hop (hop default fftSize / 4; 4 below a hop of
/// 1; at least 1), "window" (default "Hann"), "gaussWidth" when a number, "channels" as for
/// envelopes, "channelMode" and "normalize".
TCDictionary fftParameters(const FFT &fft);

void regenerateEnvelope(TesselDocument &document, const std::shared_ptr<Envelope> &target,
    const TesselObjectPtr &audioFile, const std::shared_ptr<TesselErrorReportingFunctionContext> &context,
    Completion completion = {});
void regenerateFFT(TesselDocument &document, const std::shared_ptr<FFT> &target, const TesselObjectPtr &audioFile,
    const std::shared_ptr<TesselErrorReportingFunctionContext> &context, Completion completion = {});

} // namespace AnalysisRegeneration
