#pragma once

#include "TesselApp/Spectral/FFTEditSession.h"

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
