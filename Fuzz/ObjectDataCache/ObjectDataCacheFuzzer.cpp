// The readers of the three cache file forms on arbitrary bytes: the planes they answer must lie
// inside the input and fit the layout, and the envelope writers must take any samples.

#include "TesselApp/Document/TesselObjectDataCache.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool inside(const TCByteBlock &plane, const TCByteBlock &input)
{
    return !plane.isNull() && plane.data() >= input.data()
        && plane.data() + plane.size() <= input.data() + input.size();
}

/// Reads every byte, so a plane that strays outside the input shows under the address sanitiser.
unsigned touch(const TCByteBlock &block)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < block.size(); ++i)
        sum += static_cast<unsigned char>(block.data()[i]);
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    namespace Cache = TesselObjectDataCache;
    const TCByteBlock input = TCByteBlock::copy(data, size);
    volatile unsigned sink = 0;

    const TCByteBlock samples = Cache::unpackEnvelope(input);
    check(!samples.isNull());
    if (size >= 12 && std::memcmp(data, Cache::envelopeCacheMagic.constData(), 8) == 0)
        check(samples.size() == 4 * ((size - 12) / 2));
    else
        check(samples.size() == size);
    sink = sink + touch(samples);
    if (!Cache::envelopeMisfit(samples))
        check(samples.size() % 4 == 0);

    if (const auto spectrum = Cache::unpackFFTCacheData(input)) {
        check(inside(spectrum->magnitudeData, input));
        const std::size_t m = spectrum->magnitudeData.size();
        if (!spectrum->phaseData.isNull()) {
            check(inside(spectrum->phaseData, input) && spectrum->phaseData.size() == m);
            check(m % 4 == 0);
        }
        check(spectrum->channelMagnitudes.has_value() == spectrum->channelPhases.has_value());
        if (spectrum->channelMagnitudes) {
            check(m > 0 && spectrum->channelMagnitudes->size() == spectrum->channelPhases->size());
            check(spectrum->channelMagnitudes->size() >= 2);
            for (std::size_t k = 0; k < spectrum->channelMagnitudes->size(); ++k) {
                check(
                    inside((*spectrum->channelMagnitudes)[k], input) && (*spectrum->channelMagnitudes)[k].size() == m);
                check(inside((*spectrum->channelPhases)[k], input) && (*spectrum->channelPhases)[k].size() == m);
                sink = sink + touch((*spectrum->channelMagnitudes)[k]) + touch((*spectrum->channelPhases)[k]);
            }
        }
        sink = sink + touch(spectrum->magnitudeData) + touch(spectrum->phaseData);
        // The fit check reads every plane, against a bin count taken from the input itself.
        const std::uint64_t bins = size > 0 ? data[size - 1] : 0;
        if (!Cache::spectrumMisfit(*spectrum, bins))
            check(spectrum->magnitudeData.size() % (4 * std::max<std::uint64_t>(bins, 1)) == 0);
    } else {
        // Only the two newer forms refuse; any other eight bytes or more are the older form.
        check(size < 8 || std::memcmp(data, "TFFT", 4) == 0);
    }

    check(Cache::unpackDoubles(input).size() == size / 8);

    // The bytes as samples: the 16-bit form keeps their count and never exceeds the peak.
    const QByteArray packed = Cache::packEnvelope(input);
    check(static_cast<std::size_t>(packed.size()) == 12 + 2 * (size / 4));
    const TCByteBlock back = Cache::unpackEnvelope(TCByteBlock::fromByteArray(packed));
    check(back.size() == 4 * (size / 4));
    float peak;
    std::memcpy(&peak, packed.constData() + 8, 4);
    for (std::size_t i = 0; i + 4 <= back.size(); i += 4) {
        float value;
        std::memcpy(&value, back.data() + i, 4);
        // A peak below 65535 times the smallest normal float leaves a subnormal factor, off by up
        // to half the smallest subnormal: 65535 times that is the rest of the bound.
        check(value >= 0 && value <= peak * 1.0001f + 1e-40f);
    }
    const QByteArray stored = Cache::envelopeFileBytes(input);
    check(stored.size() == packed.size() || static_cast<std::size_t>(stored.size()) == 4 * (size / 4));
    return 0;
}
