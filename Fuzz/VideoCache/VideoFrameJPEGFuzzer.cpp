// Arbitrary bytes as one JPEG frame: the first 4 bytes give the header's width and height
// (2 bytes each, small enough to stay quick), the rest is the JPEG data.

#include <TesselVideoCache/VideoFrameJPEG.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::uint32_t width = (data[0] | (data[1] << 8)) % 1024;
    const std::uint32_t height = (data[2] | (data[3] << 8)) % 1024;
    const QByteArrayView jpeg(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));
    const std::optional<QByteArray> frame = VideoFrameJPEG::decode(jpeg, width, height);
    if (frame && std::size_t(frame->size()) != std::size_t(width) * height * 3)
        std::abort();
    if (frame && width > 0 && height > 0) {
        // What decodes also encodes again at the same size.
        if (!VideoFrameJPEG::encode(*frame, int(width), int(height)))
            std::abort();
    }
    return 0;
}
