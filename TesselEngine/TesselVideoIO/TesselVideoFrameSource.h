#pragma once

#include <TesselCore/TesselError.h>

#include <QtCore/QSize>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

/// A decoded picture's own planes, held by reference: 8-bit 4:2:0 (Y, then Cb and Cr at half
/// the width and height), limited-range BT.709, rows from top to bottom.
struct TesselVideoPlanes
{
    std::shared_ptr<const void> owner; // keeps the planes alive; none: no planes
    const std::uint8_t *data[3] = {};
    int stride[3] = {};
};

/// One decoded picture: 8-bit RGB, 3 bytes per pixel, rows from top to bottom with no padding.
struct TesselVideoFrame
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    /// Set by planesOrFrameAt in place of `rgb`, at width × height.
    TesselVideoPlanes planes;

    /// Makes `rgb` from `planes`, byte for byte as frameAt would have made it, and lets the
    /// planes go. True when there were none.
    bool convertPlanes();
};

/// The frames of a video's first video track, upright and fitted to a maximum size, asked for in
/// time order. The frame cache generator reads videos through this interface; tests replace it.
class TesselVideoFrameSource
{
public:
    virtual ~TesselVideoFrameSource();

    /// The first video track's nominal frame rate; 0 when the file declares none.
    virtual double nominalFrameRate() const = 0;
    /// Seconds of the whole file; NaN when the file declares none.
    virtual double duration() const = 0;

    /// Frames handed out from now on fit inside maxWidth × maxHeight: aspect kept, never
    /// enlarged, at least 1 pixel; a side of 0 or less sets no limit on that side.
    virtual void setMaximumSize(int maxWidth, int maxHeight) = 0;

    /// The frame shown at time600 / 600 seconds: the last frame whose presentation time is not
    /// after it (the first frame for earlier times, the last for later ones). Read front to back;
    /// a time that goes back or jumps more than 2 s ahead seeks to the key frame before it and
    /// decodes forward. `frame` is reused, so its buffer is not reallocated.
    virtual bool frameAt(std::int64_t time600, TesselVideoFrame &frame, TesselError *error) = 0;

    /// As frameAt, but a picture that already is 8-bit 4:2:0 limited-range BT.709, upright and at
    /// the size asked for comes as its decoded planes (`frame.planes`, `frame.rgb` left empty), so
    /// that a caller working in that form converts nothing. Sources that cannot do so answer as
    /// frameAt does.
    virtual bool planesOrFrameAt(std::int64_t time600, TesselVideoFrame &frame, TesselError *error);

    /// The pictures' size when the track's header says they are 8-bit 4:2:0 and upright, so that
    /// planesOrFrameAt may hand them over as planes; empty where it never will.
    virtual QSize planarPictureSize() const;

    /// The time of frame `index` at `frameRate`, in 1/600 s: index / frameRate × 600 rounded
    /// half away from zero.
    static std::int64_t frameTime600(std::int64_t index, double frameRate);

    /// The frame source of the video at `path`, decoded by FFmpeg front to back with
    /// `decoderThreads` threads (0: as many as FFmpeg picks for the machine). Fails with
    /// TesselVideoIOErrorNoVideoTrack (FFmpeg cannot read the file, or it has no video stream), or
    /// in TesselVideoDecodeErrorDomain when no decoder can be opened.
    static std::unique_ptr<TesselVideoFrameSource> open(
        const QString &path, TesselError *error = nullptr, int decoderThreads = 0);
};
