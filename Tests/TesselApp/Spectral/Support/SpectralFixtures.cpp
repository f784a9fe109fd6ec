/*
 * Turns float vectors into raw bytes and back, and builds FFT objects and edit sessions on top of
 * that for spectral tests. The data crosses as plain host-order bytes, so one pair of converters
 * serves magnitude planes, analysis input and raw files alike. Both session helpers go through
 * makeFFT, which stores the magnitudes before FFTEditSession::open sees the object.
 */
#include "SpectralFixtures.h"

#include "TesselAudioIO/TesselSTFT.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace SpectralTest {

QByteArray floatBytes(const std::vector<float> &values)
{
    return QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(float)));
}

std::vector<float> floatsOf(const QByteArray &bytes)
{
    // The division rounds down, so 10 bytes give 2 floats and the last 2 bytes are dropped.
    std::vector<float> values(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    // Copying avoids reading floats through a byte pointer that may not be aligned for them.
    std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(float));
    return values;
}

std::vector<float> floatsOf(const TCByteBlock &block)
{
    return floatsOf(block.toByteArray());
}

std::shared_ptr<FFT> makeFFT(
    std::int64_t frames, std::int64_t fftSize, std::vector<float> magnitudes, double sampleRate)
{
    const std::int64_t bins = fftSize / 2 + 1;
    // `frames` counts only here: a non-empty `magnitudes` is stored as given, so its length must
    // already be frames × bins, with 33 bins for an fftSize of 64.
    if (magnitudes.empty())
        magnitudes.assign(static_cast<std::size_t>(frames * bins), 0.0f);
    auto fft = TesselObject::make<FFT>();
    fft->setMagnitudeData(TCByteBlock::fromByteArray(floatBytes(magnitudes)));
    fft->setBinCount(static_cast<std::uint64_t>(bins));
    fft->setSampleRate(sampleRate);
    fft->dictionary().insert(TCKey("fftSize"), TCValue(qint64(fftSize)));
    return fft;
}

std::shared_ptr<FFTEditSession> sineSession(double rate, double seconds)
{
    std::vector<float> signal(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000 * static_cast<double>(i) / rate));
    const auto stft = TesselSTFT::analyzeMonoFloat32(floatBytes(signal), rate, 1024, 256, TesselWindowHann);
    auto fft = makeFFT(static_cast<std::int64_t>(stft->frameCount()), 1024, floatsOf(stft->magnitudes()), rate);
    fft->setPhaseData(stft->phases());
    fft->dictionary().insert(TCKey("hopSize"), TCValue(qint64(256)));
    fft->dictionary().insert(TCKey("windowType"), TCValue(QStringLiteral("Hann")));
    return FFTEditSession::open(fft);
}

std::shared_ptr<FFTEditSession> openSession(
    std::int64_t frames, std::int64_t fftSize, std::vector<float> magnitudes, double sampleRate)
{
    auto session = FFTEditSession::open(makeFFT(frames, fftSize, std::move(magnitudes), sampleRate));
    // ASSERT_TRUE needs a void function, so a failed open is reported here and the null pointer
    // still goes back to the caller.
    EXPECT_TRUE(session);
    return session;
}

std::vector<float> planeOf(const FFTEditSession &session)
{
    return floatsOf(session.magnitudeDataCopy());
}

std::vector<float> readFloatFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return floatsOf(file.readAll());
}

void writeFloatFile(const QString &path, const std::vector<float> &values)
{
    QFile file(path);
    // The assertion leaves only this function; the calling test runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(floatBytes(values));
}

} // namespace SpectralTest
