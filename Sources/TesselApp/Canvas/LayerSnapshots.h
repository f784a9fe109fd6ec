#pragma once

#include "Values/EnvelopeSnapshot.h"
#include "Values/FFTSnapshot.h"
#include "Values/PitchContourSnapshot.h"

#include <QtCore/QString>

#include <cstdint>
#include <utility>

class Envelope;
class FFT;
class PitchContour;

/// The snapshots of the objects that envelope, pitch contour and spectrum layers draw, read from
/// the object model; the view values themselves never see an object.
namespace LayerSnapshots {

/// The pyramid's finest bin (seconds) and its coarsest level's bin limit.
inline constexpr double finestBinSeconds = 0.001;
inline constexpr std::int64_t maxBins = 2048;

/// "start" and "duration" as numbers (else 0), the pyramid as given, "envColour" when it is text.
EnvelopeSnapshot envelopeSnapshot(const Envelope &envelope, EnvelopePyramid pyramid);
/// Envelope values per second: 1 ÷ window when the window is above 0, else the (inherited)
/// "sampleRate" when it is a number, else 0.
double envelopeRate(const Envelope &envelope);
/// "start", "duration", "sampleRate" as numbers (else 0), the curve's elements as doubles,
/// "colour" when it is text.
PitchContourSnapshot pitchContourSnapshot(const PitchContour &contour);
/// The object's magnitude plane without copying it, its largest magnitude, geometry and colours;
/// unversioned.
FFTSnapshot fftSnapshot(const FFT &fft);

} // namespace LayerSnapshots

/// A pyramid with what it was built from: the byte length of the samples and the window.
struct PyramidCacheEntry
{
    std::int64_t sampleBytes = 0;
    double window = 0;
    EnvelopePyramid pyramid;
};

/// Fields in order: (structure revision, edit revision) at build time, and the object id.
struct PitchContourSnapshotCacheKey
{
    std::pair<std::int64_t, std::int64_t> revision;
    QString objectID;
    friend bool operator==(const PitchContourSnapshotCacheKey &, const PitchContourSnapshotCacheKey &) = default;
};

struct PitchContourSnapshotCacheEntry
{
    PitchContourSnapshotCacheKey key;
    PitchContourSnapshot snapshot;
};

/// A spectrum snapshot with the byte length of the magnitudes it was built from.
struct FFTCacheEntry
{
    std::int64_t magnitudeBytes = 0;
    FFTSnapshot snapshot;
};
