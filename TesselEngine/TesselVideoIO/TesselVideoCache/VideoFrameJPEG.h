#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <optional>

/// A JPEG compressor with a reusable output buffer. TurboJPEG handles are not shared between
/// threads: each writer owns one of these.
class VideoFrameJPEGEncoder
{
public:
    VideoFrameJPEGEncoder();
    ~VideoFrameJPEGEncoder();
    VideoFrameJPEGEncoder(const VideoFrameJPEGEncoder &) = delete;
    VideoFrameJPEGEncoder &operator=(const VideoFrameJPEGEncoder &) = delete;

    /// Encodes one `width` × `height` frame of packed RGB bytes (4:2:0, quality 80) and answers a
    /// view of the JPEG data, valid until the next call; an empty view when width or height is
    /// not above 0, the byte count is not width × height × 3, or the encoder fails.
    QByteArrayView encode(QByteArrayView rgb, int width, int height);

private:
    void *m_handle = nullptr;
    unsigned char *m_buffer = nullptr;
    unsigned long m_capacity = 0;
};

/// The JPEG frames of a cache file.
namespace VideoFrameJPEG {

/// JPEG data of one frame, or nothing (see VideoFrameJPEGEncoder::encode). Uses one encoder per thread.
std::optional<QByteArray> encode(QByteArrayView rgb, int width, int height);

/// The width × height × 3 RGB bytes of a JPEG image. An image of another size is decoded at its
/// own size and stretched to width × height. Nothing when the data is not a whole JPEG image,
/// when width or height is not above 0, or when the picture would be larger than any preview
/// (over 256 MiB of pixels). Uses one decompressor per thread.
std::optional<QByteArray> decode(QByteArrayView jpeg, std::uint32_t width, std::uint32_t height);

/// The largest decoded picture, in bytes, that decode() makes.
inline constexpr std::size_t maximumPictureBytes = std::size_t(256) << 20;

} // namespace VideoFrameJPEG
