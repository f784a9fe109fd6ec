/*
 * Samples an automation's "volume" curve every 10 ms and stores it as an envelope of linear float
 * samples. perform() finds the latest point, rejects an end time that is not finite, not positive
 * or too far out, and only then allocates its buffers. The source fills in the levels for a list
 * of times, and these are converted from decibels. The envelope is created after the conversion,
 * so a rejected input leaves no output behind.
 */
#include "TesselPlugins/Automation/Auto2Env.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/Envelope.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QtCore/QRegularExpression>

std::vector<TesselInputDescriptor> Auto2Env::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("Automation"))};
}

QString Auto2Env::outputType() const
{
    return QStringLiteral("Envelope");
}

void Auto2Env::perform()
{
    const auto source = std::dynamic_pointer_cast<Automation>(objectForPurpose(QStringLiteral("source")));
    if (!source || source->subObjects().empty()) {
        TesselReportError(*this, QStringLiteral("needs an Automation with at least one point"));
        return;
    }
    // Starting below every real time lets the first point set the value. Once it turns NaN it
    // stays NaN, whatever points follow.
    double end = -HUGE_VAL;
    for (const TesselObjectPtr &point : source->subObjects()) {
        const double start = point->absoluteStart();
        // NaN must not hide behind a comparison that is always false.
        end = std::isnan(start) || std::isnan(end) ? NAN : std::max(end, start);
    }
    // A NaN or infinite end passes this test on purpose and is reported by the isfinite check
    // further down with its own message.
    if (std::isfinite(end) && !(end > 0)) {
        TesselReportError(*this, QStringLiteral("the automation has no real duration (needs at least two points)"));
        return;
    }
    // The sample count is bounded before anything is allocated: a point far out, or at an infinite
    // time, would otherwise ask for more memory than any machine has.
    static_assert(maximumSamples == 10000000, "the message names the limit");
    const QString limit = QStringLiteral("the limit is 10,000,000 samples (about 27.7 hours at 100 per second)");
    if (!std::isfinite(end)) {
        TesselReportError(*this, QStringLiteral("the automation's last point has no finite time; %1").arg(limit));
        return;
    }
    // This counts intervals, and the samples are one more: an end of 0.255 s gives 26 steps and 27
    // samples, the last time being clamped to 0.255. The limit is tested in double, before the
    // cast to an integer.
    const double steps = std::ceil(end / 0.01);
    if (!(steps + 1 <= double(maximumSamples))) {
        // Two decimals are printed first so that the pattern strips only zeros of the fraction:
        // "12.50" becomes "12.5" and "100.00" becomes "100".
        TesselReportError(*this,
            QStringLiteral("the automation ends at %1 s, which would need %2 samples; %3")
                .arg(QString::number(end, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$"))))
                .arg(steps + 1, 0, 'f', 0)
                .arg(limit));
        return;
    }
    const auto n = static_cast<std::uint64_t>(steps);
    source->adoptOwningThread();
    std::vector<double> times(n + 1);
    for (std::uint64_t i = 0; i <= n; ++i)
        times[i] = std::min(double(i) * 0.01, end);
    std::vector<double> levels(n + 1);
    source->values(QStringLiteral("volume"), times.data(), times.size(), levels.data());
    QByteArray bytes(static_cast<qsizetype>((n + 1) * 4), Qt::Uninitialized);
    for (std::uint64_t i = 0; i <= n; ++i) {
        // A NaN level counts as 0 dB, which is gain 1. Otherwise -20 dB gives 0.1.
        const double v = std::isnan(levels[i]) ? 0 : levels[i];
        const auto sample = static_cast<float>(std::pow(10.0, v / 20));
        std::memcpy(bytes.data() + i * 4, &sample, sizeof sample);
    }
    const auto envelope = std::dynamic_pointer_cast<Envelope>(outputObjectOfType(QStringLiteral("Envelope")));
    if (!envelope)
        return;
    envelope->setSampleData(TCByteBlock::fromByteArray(std::move(bytes)));
    // One sample per window at rate 100 describes the 0.01 s spacing used above; the three values
    // must change together.
    envelope->setValueForKey(TCValue(1LL), TCKey("samplesPerWindow"));
    envelope->setValueForKey(TCValue(100LL), TCKey("sampleRate"));
    envelope->setValueForKey(TCValue(end), TCKey("duration"));
    envelope->setValueForKey(TesselNamedAfter(QStringLiteral("%@_Env"), *source), TCKey("name"));
    setOutputObject(envelope);
}
