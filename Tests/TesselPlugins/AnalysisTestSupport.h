#pragma once

// Shared by the analysis tests: audio fixtures made at run time, and envelopes and spectra built
// directly from chosen values.

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>

#include <QtCore/QString>

#include <vector>

namespace TesselAnalysisTest {

/// The folder holding the files written by Fixtures/analysis_audio.py (made once per process).
QString audioFolder();
QString audioPath(const QString &fileName);
/// The fixture script's path, for peers that need to know how the audio was made.
QString fixtureScript();

/// An AudioFile object for the path; no "name" when `name` is null.
TesselObjectPtr audioFile(const QString &path, const QString &name = QString());

/// An envelope holding the values as float32 samples (or, with `asList`, as its "envelope" list).
std::shared_ptr<Envelope> envelope(const std::vector<double> &values, double sampleRate, double samplesPerWindow,
    const QString &name = QStringLiteral("env"), bool asList = false);
std::vector<double> envelopeValues(const Envelope &envelope);

/// An FFT of frames × bins magnitudes (frame-major), with its geometry values set.
std::shared_ptr<FFT> spectrum(const std::vector<float> &magnitudes, std::uint64_t bins, double sampleRate,
    unsigned fftSize, unsigned hopSize, const QString &name = QStringLiteral("analysis"));
/// Adds the lobes of harmonic partials at f0, 2 f0, … (amplitude / k) to one row: each partial a
/// triangle two bins wide on either side of its exact position.
void addHarmonics(
    float *row, std::uint64_t bins, double binHz, double f0, unsigned partials, double amplitude, double rolloff = 1.0);
/// A row with a small flat floor so that frames are never taken for erased ones.
std::vector<float> floorRow(std::uint64_t bins, float level = 1e-4f);

} // namespace TesselAnalysisTest
