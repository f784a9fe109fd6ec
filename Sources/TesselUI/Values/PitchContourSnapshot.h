#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <cmath>
#include <optional>
#include <utility>

/// What the pitch contour container draws: one pitch per frame at `sampleRate` frames per second
/// (sample i at start + i / sampleRate); a value not above 0, or not a number, is a frame without
/// pitch. Copies share the samples.
struct PitchContourSnapshot
{
    double start = 0;
    double duration = 0;
    double sampleRate = 0;
    QList<double> samples;
    std::optional<QString> colorHex;

    PitchContourSnapshot() = default;
    PitchContourSnapshot(
        double start, double duration, double sampleRate, QList<double> samples, std::optional<QString> colorHex)
        : start(start)
        , duration(duration)
        , sampleRate(sampleRate)
        , samples(std::move(samples))
        , colorHex(std::move(colorHex))
    { }

    static const PitchContourSnapshot &empty()
    {
        static const PitchContourSnapshot value;
        return value;
    }

    bool isEmpty() const { return samples.isEmpty(); }

    /// Element by element, where two not-a-number samples (both frames without pitch) are equal, so
    /// a snapshot always equals its copy and the host does not redraw an unchanged contour.
    friend bool operator==(const PitchContourSnapshot &a, const PitchContourSnapshot &b)
    {
        if (a.start != b.start || a.duration != b.duration || a.sampleRate != b.sampleRate
            || a.samples.size() != b.samples.size() || a.colorHex != b.colorHex)
            return false;
        if (a.samples.constData() == b.samples.constData())
            return true;
        for (qsizetype i = 0; i < a.samples.size(); ++i) {
            const double x = a.samples[i];
            const double y = b.samples[i];
            if (x != y && !(std::isnan(x) && std::isnan(y)))
                return false;
        }
        return true;
    }
};
