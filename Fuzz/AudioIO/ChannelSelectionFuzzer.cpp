// The channel-selection parser takes whatever a composer types. Beyond not crashing, every
// well-formed answer must be sorted without duplicates and print back to a text that parses to
// the same channels.
#include <TesselAudioIO/TesselAudioDecode.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const TesselChannelSelection channels = TesselAudioDecode::channelsFromSelectionString(text);
    if (!channels || channels->empty())
        return 0;
    if (!std::is_sorted(channels->begin(), channels->end())
        || std::adjacent_find(channels->begin(), channels->end()) != channels->end() || channels->front() == 0)
        std::abort();
    const QString printed = TesselAudioDecode::selectionStringFromChannels(channels);
    if (TesselAudioDecode::channelsFromSelectionString(printed) != channels)
        std::abort();
    return 0;
}
