/*
 * Writes frequencies taken from a spectrum into the direct children of a target. perform() sorts
 * the children by time, groups nearly simultaneous ones into chords and pairs each chord with bins
 * from the frame at its start. The pairs go into a table keyed by event, from which one worm per
 * paired event is built; the worms then advance together through the later frames and leave their
 * last frequency in frequencyB. Children without a pair keep their values, and the target itself
 * becomes the output.
 */
#include "TesselPlugins/NoteTracking/ApplyFFT.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Pitch/TOTopBinsInFrame.h"

#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TOValueReading.h>

#include <QtCore/QHash>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr unsigned kChordBins = 16;
constexpr float kUsable = 0.000001f;

// Rounds a time to the nearest frame and clamps it to the frames that exist. The limits are tested
// on doubles before the cast, because casting a negative or too large value to an unsigned integer
// is undefined; the negated test also sends NaN to frame 0. The FFT must have at least one frame,
// or frameCount() - 1 wraps around.
std::uint64_t frameOf(const FFT &fft, double seconds)
{
    const double frame = std::round(fft.frameForTime(seconds));
    const double last = double(fft.frameCount() - 1);
    if (!(frame >= 0))
        return 0;
    return frame >= last ? fft.frameCount() - 1 : static_cast<std::uint64_t>(frame);
}

} // namespace

std::vector<TesselInputDescriptor> ApplyFFT::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("target"), QStringLiteral("TesselObject")),
        TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("FFT"))};
}

void ApplyFFT::perform()
{
    const TesselObjectPtr target = objectForPurpose(QStringLiteral("target"));
    const auto fft = std::dynamic_pointer_cast<FFT>(objectForPurpose(QStringLiteral("source")));
    if (!target || !fft) {
        TesselReportError(*this, QStringLiteral("needs a target and an FFT"));
        return;
    }
    const double hop = TOReadReal(fft->hopSize());
    const std::uint64_t frames = fft->frameCount();
    if (!(hop > 0) || !(fft->sampleRate() > 0) || frames == 0) {
        TesselReportError(*this, QStringLiteral("source FFT has no analysis data"));
        return;
    }
    // The grouping below makes a single pass and compares starts in sequence, so the sort has to
    // come before the list is taken.
    target->sortChronologically();
    const TesselObjectList events = target->subObjects();
    if (events.empty()) {
        setOutputToInputForPurpose(QStringLiteral("target"));
        return;
    }
    std::vector<TesselObjectList> chords;
    // Start of the first event in the current chord. Comparing with it rather than with the
    // previous event stops a chord from growing in small steps: starts of 0, 0.0008 and 0.0016 s
    // give a chord of two and then a new one.
    double chordStart = 0;
    for (const TesselObjectPtr &event : events) {
        const double start = TOReadReal(event->valueForKey("start"));
        // Starts typed 1 ms apart can differ by a hair more once stored as binary fractions.
        if (chords.empty() || !(std::fabs(start - chordStart) <= 0.001 + 1e-9)) {
            chords.push_back({});
            chordStart = start;
        }
        chords.back().push_back(event);
    }

    // Raw pointers are good enough as keys because the events list keeps the objects alive until
    // the end.
    QHash<const TesselObject *, unsigned> paired;
    std::array<unsigned, kChordBins> bins;
    std::array<float, kChordBins> magnitudes;
    const auto binsPerSecond = fft->sampleRate() / hop;
    for (const TesselObjectList &chord : chords) {
        const std::uint64_t frame = frameOf(*fft, TOReadReal(chord.front()->valueForKey("start")));
        const unsigned wanted = unsigned(std::min<std::size_t>(chord.size(), kChordBins));
        const unsigned found = TOTopBinsInFrame(*fft, frame, wanted, bins.data(), magnitudes.data());
        // Counting stops at the first bin that is too weak, which cuts off just the quiet tail as
        // long as the bins come loudest first.
        unsigned usable = 0;
        while (usable < found && magnitudes[usable] > kUsable)
            ++usable;
        if (usable == 0)
            continue;
        TesselObjectList withFrequency;
        TesselObjectList without;
        for (const TesselObjectPtr &event : chord)
            (event->valueForKey("frequency").isNull() ? without : withFrequency).push_back(event);
        // Existing frequencies serve only as a ranking: the highest event takes the first bin, the
        // next highest the second, and so on. With 220, 660 and 440 and three bins, 660 gets
        // bins[0], 440 gets bins[1] and 220 gets bins[2].
        std::stable_sort(withFrequency.begin(), withFrequency.end(), [](const auto &a, const auto &b) {
            return TOReadReal(a->valueForKey("frequency")) > TOReadReal(b->valueForKey("frequency"));
        });
        const std::size_t direct = std::min<std::size_t>(withFrequency.size(), usable);
        for (std::size_t i = 0; i < direct; ++i)
            paired.insert(withFrequency[i].get(), bins[i]);
        // Bins are left over only if each event with a frequency got one, so direct equals
        // withFrequency.size() here and the unsigned subtraction further down cannot wrap.
        if (direct < usable && !without.empty()) {
            struct Remaining
            {
                unsigned bin;
                double sustain;
            };
            std::vector<Remaining> remaining;
            for (std::size_t i = direct; i < usable; ++i) {
                // A bin counts as held for as long as it stays at or above a quarter of its level
                // at the chord's start, without a break. At a sample rate of 44100 and a hop of
                // 512 there are about 86 frames per second, so 43 held frames are about 0.5 s.
                const float level = 0.25f * magnitudes[i];
                std::uint64_t held = 0;
                for (std::uint64_t f = frame + 1; f < frames && fft->magnitudeAtFrame(f, bins[i]) >= level; ++f)
                    ++held;
                remaining.push_back({bins[i], double(held) / binsPerSecond});
            }
            std::stable_sort(remaining.begin(), remaining.end(),
                [](const Remaining &a, const Remaining &b) { return a.sustain > b.sustain; });
            // Both lists run from longest to shortest, so the longest event takes the bin that
            // rings longest.
            std::stable_sort(without.begin(), without.end(), [](const auto &a, const auto &b) {
                return TOReadReal(a->valueForKey("duration")) > TOReadReal(b->valueForKey("duration"));
            });
            const std::size_t count
                = std::min({remaining.size(), without.size(), std::size_t(usable) - withFrequency.size()});
            for (std::size_t i = 0; i < count; ++i)
                paired.insert(without[i].get(), remaining[i].bin);
        }
    }

    std::vector<ApplyFFTWorm> worms;
    for (const TesselObjectPtr &event : events) {
        const auto found = paired.constFind(event.get());
        if (found == paired.constEnd())
            continue;
        const double frequency = fft->frequencyForBin(found.value());
        event->setValueForKey(TCValue(frequency), TCKey("frequency"));
        const double start = TOReadReal(event->valueForKey("start"));
        const double end = start + TOReadReal(event->valueForKey("duration"));
        // The end is not allowed before the start, so a negative duration gives a worm that covers
        // its start frame only.
        worms.push_back({event, frameOf(*fft, start), frameOf(*fft, std::max(end, start)), frequency});
    }
    if (!worms.empty()) {
        std::uint64_t first = worms.front().startFrame;
        std::uint64_t last = worms.front().endFrame;
        for (const ApplyFFTWorm &worm : worms) {
            first = std::min(first, worm.startFrame);
            last = std::max(last, worm.endFrame);
        }
        std::array<unsigned, 5> top;
        std::array<float, 5> levels;
        // The earliest start frame is skipped because its bins were already assigned above.
        for (std::uint64_t frame = first + 1; frame <= last && frame < frames; ++frame) {
            std::array<bool, 5> used{};
            const unsigned found = TOTopBinsInFrame(*fft, frame, 5, top.data(), levels.data());
            // Worms choose in chronological order, and a bin taken by one is closed to the others
            // for this frame, so two events cannot merge into the same partial here.
            for (ApplyFFTWorm &worm : worms) {
                if (frame < worm.startFrame || frame > worm.endFrame)
                    continue;
                const double current = TesselObject::fToMD(worm.currentFrequency);
                int best = -1;
                // Only bins less than 7 away on the fToMD scale qualify. If none does, the worm
                // keeps its frequency and tries again from there in the next frame.
                double nearest = 7;
                for (unsigned b = 0; b < found; ++b) {
                    if (!(levels[b] > kUsable) || used[b])
                        continue;
                    const double distance = std::fabs(TesselObject::fToMD(fft->frequencyForBin(top[b])) - current);
                    if (distance < nearest) {
                        nearest = distance;
                        best = int(b);
                    }
                }
                if (best >= 0) {
                    worm.currentFrequency = fft->frequencyForBin(top[best]);
                    used[best] = true;
                }
            }
        }
        // A worm that found no match at all ends with frequencyB equal to its frequency.
        for (const ApplyFFTWorm &worm : worms)
            worm.event->setValueForKey(TCValue(worm.currentFrequency), TCKey("frequencyB"));
    }
    setOutputToInputForPurpose(QStringLiteral("target"));
}
