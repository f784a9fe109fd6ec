// Arbitrary bytes as a frame cache file: the header is decoded, then frames are read from both
// ends and times turned into indices. Nothing may crash, read out of bounds or answer a frame
// of another size than the header's.

#include <TesselVideoCache/VideoFrameCacheReader.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<VideoFrameCacheReader> reader = VideoFrameCacheReader::fromBytes(TCByteBlock::copy(data, size));
    if (!reader)
        return 0;
    const VideoFrameCacheHeader &header = reader->header();
    const std::int64_t count = header.frameCount;
    const std::int64_t indices[] = {-1, 0, 1, 2, 3, count / 2, count - 2, count - 1, count, count + 1};
    for (std::int64_t index : indices) {
        const TCByteBlock frame = reader->frame(index);
        if (frame.isNull())
            continue;
        if (frame.size() != std::size_t(header.width) * header.height * 3)
            std::abort();
        volatile std::uint8_t sink = 0;
        for (std::size_t i = 0; i < frame.size(); i += 4093)
            sink = sink ^ std::uint8_t(frame.data()[i]);
        if (frame.size() > 0)
            sink = sink ^ std::uint8_t(frame.data()[frame.size() - 1]);
    }
    double seconds = 0;
    if (size >= 72)
        std::memcpy(&seconds, data + 64, sizeof seconds);
    const std::int64_t index = reader->frameIndex(seconds);
    if (index < 0)
        std::abort();
    (void)reader->frame(index);
    return 0;
}
