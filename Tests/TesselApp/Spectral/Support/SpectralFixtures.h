#pragma once

#include "TesselApp/Spectral/FFTEditSession.h"
#include "TesselApp/Spectral/FFTEditorSelection.h"

#include "TesselCore/ObjectModel/FFT.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>
#include <vector>

namespace SpectralTest {

QByteArray floatBytes(const std::vector<float> &values);
std::vector<float> floatsOf(const QByteArray &bytes);
std::vector<float> floatsOf(const TCByteBlock &block);

/// An FFT object of `frames` × (fftSize / 2 + 1) bins holding `magnitudes` (zeros when empty).
std::shared_ptr<FFT> makeFFT(
    std::int64_t frames, std::int64_t fftSize, std::vector<float> magnitudes = {}, double sampleRate = 48000);
/// The same opened in a session; fails the test when the session does not open.
std::shared_ptr<FFTEditSession> openSession(
    std::int64_t frames, std::int64_t fftSize, std::vector<float> magnitudes = {}, double sampleRate = 48000);

/// 100 frames × 33 bins (fftSize 64, hop 16, 48 kHz) of `level`.
inline std::shared_ptr<FFTEditSession> flatSession(std::int64_t frames = 100, float level = 1.0f)
{
    return openSession(frames, 64, std::vector<float>(static_cast<std::size_t>(frames * 33), level));
}

/// The rectangle of frames f0…f1 and bins b0…b1.
inline FFTEditorSelection box(std::int64_t f0, std::int64_t f1, std::int64_t b0, std::int64_t b1)
{
    return FFTEditorSelection::rectangle({f0, f1}, {b0, b1});
}

/// A soft mask of the given columns.
inline FFTSoftMask maskOf(std::initializer_list<std::pair<const std::int64_t, FFTSoftMask::Column>> columns)
{
    FFTSoftMask mask;
    mask.columns = columns;
    return mask;
}

/// A Hann analysis (fft 1024, hop 256) of `seconds` of a 1 kHz sine of amplitude 0.5 at `rate`,
/// with its phases, opened in a session.
std::shared_ptr<FFTEditSession> sineSession(double rate, double seconds = 0.5);

/// The whole current plane.
std::vector<float> planeOf(const FFTEditSession &session);

/// Reads a raw float32 file that numpy wrote.
std::vector<float> readFloatFile(const QString &path);
/// Writes floats as a raw float32 file for numpy.
void writeFloatFile(const QString &path, const std::vector<float> &values);

} // namespace SpectralTest
