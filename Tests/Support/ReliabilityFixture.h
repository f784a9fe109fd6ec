#pragma once

// The document the save reliability checks write again and again: plain events that make the
// document file large, envelopes and an edited spectrum (with phases and two channel pairs) that
// fill the cache folder. Every value depends on a generation number, so each save differs from
// the one before and a file tells which save wrote it. Shared by the save driver and the tests.

#include "TesselApp/Document/TesselDocument.h"

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCByteBlock.h>

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>
#include <QtCore/QString>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

namespace ReliabilityFixture {

struct Sizes
{
    int events = 2000;
    int envelopes = 2;
    qsizetype envelopeSamples = 1 << 16;
    qsizetype fftFrames = 64;
    qsizetype fftBins = 256;
};

inline QString eventID(int index)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0'));
}
inline QString envelopeID(int index)
{
    return QStringLiteral("E0000000-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0'));
}
inline QString fftID()
{
    return QStringLiteral("F0000000-0000-4000-8000-000000000001");
}

/// Float32 samples whose first one is the generation, the rest a ramp of the plane's own.
inline TCByteBlock plane(qsizetype count, std::uint64_t generation, float step)
{
    QByteArray bytes(count * 4, Qt::Uninitialized);
    float *out = reinterpret_cast<float *>(bytes.data());
    for (qsizetype i = 0; i < count; ++i)
        out[i] = i == 0 ? float(generation) : float(i % 1000) * step + 0.001f;
    return TCByteBlock::fromByteArray(std::move(bytes));
}

/// The generation a cache plane was written for (its first sample, which is also the peak, so the
/// 16-bit envelope form keeps it to rounding).
inline std::uint64_t generationOf(const TCByteBlock &samples)
{
    if (samples.size() < 4)
        return 0;
    float first = 0;
    std::memcpy(&first, samples.data(), 4);
    return first < 0.5f ? 0 : std::uint64_t(std::llround(first));
}

/// The generation in a "gN" name, or none.
inline std::optional<std::uint64_t> generationInName(const TCValue &name)
{
    if (!name.isText() || !name.text().startsWith(u'g'))
        return std::nullopt;
    bool ok = false;
    const std::uint64_t value = name.text().mid(1).section(u' ', 0, 0).toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

/// The objects in the order applyGeneration adds them: events, envelopes, the spectrum.
template <class T> std::shared_ptr<T> objectAt(TesselDocument &document, std::size_t index, const QString &id)
{
    auto &objects = document.model().objects();
    if (index < objects.size())
        return std::static_pointer_cast<T>(objects[index]);
    auto object = TesselObject::make<T>();
    object->adoptIdentity(id);
    objects.push_back(object);
    return object;
}

/// Gives every object the values and data of `generation`, adding the objects on the first call.
inline void applyGeneration(TesselDocument &document, const Sizes &sizes, std::uint64_t generation)
{
    const QString tag = QStringLiteral("g%1").arg(generation);
    std::size_t index = 0;
    for (int i = 0; i < sizes.events; ++i) {
        auto event = objectAt<TesselObject>(document, index++, eventID(i));
        event->setValueForKey(TCValue(tag + QStringLiteral(" event %1").arg(i)), TCKey("name"));
        event->setValueForKey(TCValue(double(i) * 0.25 + double(generation % 7)), TCKey("startTime"));
        event->setValueForKey(TCValue(0.5), TCKey("duration"));
        event->setValueForKey(
            TCValue(std::int64_t(220 + (i * 7 + std::int64_t(generation)) % 880)), TCKey("frequency"));
    }
    for (int i = 0; i < sizes.envelopes; ++i) {
        auto envelope = objectAt<Envelope>(document, index++, envelopeID(i));
        envelope->setValueForKey(TCValue(tag + QStringLiteral(" envelope %1").arg(i)), TCKey("name"));
        envelope->setSampleData(plane(sizes.envelopeSamples, generation, 0.0005f * float(i + 1)));
    }
    auto fft = objectAt<FFT>(document, index++, fftID());
    fft->setValueForKey(TCValue(tag + QStringLiteral(" spectrum")), TCKey("name"));
    fft->setValueForKey(TCValue(std::int64_t(2 * (sizes.fftBins - 1))), TCKey("fftSize"));
    fft->setValueForKey(TCValue(std::int64_t(sizes.fftBins - 1)), TCKey("hopSize"));
    fft->setBinCount(std::uint64_t(sizes.fftBins));
    fft->setSampleRate(48000);
    const qsizetype count = sizes.fftFrames * sizes.fftBins;
    fft->setMagnitudeData(plane(count, generation, 0.001f));
    fft->setPhaseData(plane(count, generation, 0.002f));
    fft->setChannelMagnitudeData({plane(count, generation, 0.003f), plane(count, generation, 0.004f)});
    fft->setChannelPhaseData({plane(count, generation, 0.005f), plane(count, generation, 0.006f)});
    fft->setIsEdited(true);
}

inline QByteArray hashOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace ReliabilityFixture
