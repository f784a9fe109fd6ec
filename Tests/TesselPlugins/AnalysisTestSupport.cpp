/*
 * Builds inputs for the analysis tests: audio files written by a Python script, and envelopes and
 * spectra filled from given numbers. Objects are made through their "type" entry and then given
 * values by key, so they pass through the object model as loaded ones would. The audio folder is
 * made on the first request and shared by later ones, so tests must leave its files unchanged.
 */
#include "AnalysisTestSupport.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QByteArray>

#include <TesselTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace TesselAnalysisTest {

QString fixtureScript()
{
    return TesselTest::fixturePath(QStringLiteral("../TesselPlugins/Fixtures/analysis_audio.py"));
}

QString audioFolder()
{
    // The static initialiser runs the script once, even if several threads ask together. A failed
    // run is reported by EXPECT, as ASSERT can't be used in a lambda that returns a value, so the
    // tests go on without their files.
    static const std::unique_ptr<TesselTest::TemporaryFolder> folder = [] {
        auto made = std::make_unique<TesselTest::TemporaryFolder>();
        const TesselTest::ProgramResult run
            = TesselTest::runProgram(QStringLiteral("/usr/bin/python3"), {fixtureScript(), made->path()});
        EXPECT_TRUE(run.succeeded()) << run.describe();
        return made;
    }();
    return folder->path();
}

QString audioPath(const QString &fileName)
{
    return audioFolder() + QLatin1Char('/') + fileName;
}

TesselObjectPtr audioFile(const QString &path, const QString &name)
{
    const TesselObjectPtr file = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "AudioFile"}});
    file->setValueForKey(path, TCKey("filePath"));
    // Null and empty differ here: a null name removes the key, while an empty one that isn't null
    // is stored.
    if (name.isNull())
        file->removeObjectForKey(TCKey("name"));
    else
        file->setValueForKey(name, TCKey("name"));
    return file;
}

std::shared_ptr<Envelope> envelope(
    const std::vector<double> &values, double sampleRate, double samplesPerWindow, const QString &name, bool asList)
{
    auto made = std::dynamic_pointer_cast<Envelope>(
        TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "Envelope"}}));
    TCArray list;
    for (const double value : values)
        list.append(TCValue(value));
    if (asList)
        made->setEnvelope(list);
    else
        made->setSamplesFromArray(list);
    // A rate of zero or less leaves the key unset, which lets a test build an envelope without
    // timing. The window size below works the same way.
    if (sampleRate > 0)
        made->setValueForKey(TCValue(sampleRate), TCKey("sampleRate"));
    if (samplesPerWindow > 0)
        made->setValueForKey(TCValue(samplesPerWindow), TCKey("samplesPerWindow"));
    made->setValueForKey(name, TCKey("name"));
    return made;
}

std::vector<double> envelopeValues(const Envelope &envelope)
{
    std::vector<double> values;
    // Float samples win over the "envelope" list, which is read only when there are none.
    if (envelope.sampleCount() > 0) {
        for (std::uint64_t i = 0; i < envelope.sampleCount(); ++i)
            values.push_back(envelope.sampleAtIndex(i));
        return values;
    }
    const TCValue list = envelope.envelope();
    for (const TCValue &value : list.array())
        values.push_back(value.realValue());
    return values;
}

std::shared_ptr<FFT> spectrum(const std::vector<float> &magnitudes, std::uint64_t bins, double sampleRate,
    unsigned fftSize, unsigned hopSize, const QString &name)
{
    auto made = std::dynamic_pointer_cast<FFT>(TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "FFT"}}));
    // Four bytes per float, so 2 frames of 3 bins take 24 bytes. The caller must pass whole
    // frames, since the size isn't checked against the bin count.
    QByteArray bytes(static_cast<qsizetype>(magnitudes.size() * 4), Qt::Uninitialized);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!magnitudes.empty())
        std::memcpy(bytes.data(), magnitudes.data(), bytes.size());
    made->setMagnitudeData(TCByteBlock::fromByteArray(bytes));
    made->setBinCount(bins);
    made->setSampleRate(sampleRate);
    made->setValueForKey(TCValue(static_cast<unsigned long long>(fftSize)), TCKey("fftSize"));
    made->setValueForKey(TCValue(static_cast<unsigned long long>(hopSize)), TCKey("hopSize"));
    made->setValueForKey(QStringLiteral("Hann"), TCKey("windowType"));
    made->setValueForKey(name, TCKey("name"));
    return made;
}

// The row must hold at least `bins` floats. Lobes are added to what is there, so overlapping
// partials sum up.
void addHarmonics(
    float *row, std::uint64_t bins, double binHz, double f0, unsigned partials, double amplitude, double rolloff)
{
    for (unsigned k = 1; k <= partials; ++k) {
        const double position = k * f0 / binHz;
        const double level = amplitude / std::pow(double(k), rolloff);
        // Signed, because the range can start below bin 0. With f0 100 and bins of 40 Hz, the
        // first partial sits at 2.5 and the loop covers bins 0 to 5.
        for (long b = long(std::floor(position)) - 2; b <= long(std::ceil(position)) + 2; ++b) {
            if (b < 0 || b >= long(bins))
                continue;
            // For a position of 2.5, bins 2 and 3 get 0.75, bins 1 and 4 get 0.25, and the outer
            // two are clamped to 0.
            const double shape = std::max(0.0, 1 - std::fabs(double(b) - position) / 2);
            row[b] += float(level * shape);
        }
    }
}

std::vector<float> floorRow(std::uint64_t bins, float level)
{
    return std::vector<float>(bins, level);
}

} // namespace TesselAnalysisTest
