// The FFmpeg frame source: one demuxer and one threaded decoder, read from front to back.
// Seeking for every requested time would cost a GOP's worth of decoding per frame, so it seeks
// only when a time goes back or jumps more than two seconds ahead (the movie render's clips).

#include "TesselVideoFFmpegInput.h"
#include "TesselVideoFrameSource.h"
#include "TesselVideoIOError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// FFmpeg's free functions for contexts, frames and packets take the address of a pointer and null
// it. Here that is the by-value parameter, a local copy, which is enough because unique_ptr drops
// its own.
struct CodecContextDeleter
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameDeleter
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketDeleter
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScaleContextDeleter
{
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};

// YUV to packed RGB through swscale, kept while the conversion stays the same.
class RGBConversion
{
public:
    // The RGB picture of `source`'s planes at width × height, rows of stride() bytes; null when
    // swscale refuses.
    const std::uint8_t *convert(const AVFrame *source, int colorSpace, int fullRange, int width, int height)
    {
        // Everything that shaped the scaler is compared, since a scaler is built for one pair of
        // sizes, formats and colour settings. A failed creation leaves it null, so the next call
        // tries again.
        if (!m_scaler || m_sourceWidth != source->width || m_sourceHeight != source->height
            || m_sourceFormat != source->format || m_colorSpace != colorSpace || m_range != fullRange
            || m_width != width || m_height != height) {
            m_scaler.reset(sws_getContext(source->width, source->height, static_cast<AVPixelFormat>(source->format),
                width, height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
            if (!m_scaler)
                return nullptr;
            // The input is read with its own matrix and range, the output is full-range RGB; 0 and
            // the two 1 << 16 (1.0 in 16.16 fixed point) leave brightness, contrast and saturation
            // unchanged.
            sws_setColorspaceDetails(m_scaler.get(), sws_getCoefficients(colorSpace), fullRange,
                sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
            m_sourceWidth = source->width;
            m_sourceHeight = source->height;
            m_sourceFormat = source->format;
            m_colorSpace = colorSpace;
            m_range = fullRange;
            m_width = width;
            m_height = height;
            // Rows aligned for swscale's vector code; packed afterwards.
            m_stride = (width * 3 + 63) & ~63;
            // The 64 extra bytes leave room to move the start up to an aligned address.
            m_scaled.assign(std::size_t(m_stride) * height + 64, 0);
        }
        std::uint8_t *base = m_scaled.data();
        base += (64 - reinterpret_cast<std::uintptr_t>(base) % 64) % 64;
        std::uint8_t *planes[4] = {base, nullptr, nullptr, nullptr};
        int strides[4] = {m_stride, 0, 0, 0};
        if (sws_scale(m_scaler.get(), source->data, source->linesize, 0, source->height, planes, strides) <= 0)
            return nullptr;
        // Points into m_scaled, so the next call overwrites the picture and destroying this object
        // frees it.
        return base;
    }
    int stride() const { return m_stride; }

private:
    std::unique_ptr<SwsContext, ScaleContextDeleter> m_scaler;
    int m_sourceWidth = 0, m_sourceHeight = 0, m_sourceFormat = -1;
    int m_colorSpace = -1, m_range = -1, m_width = 0, m_height = 0;
    std::vector<std::uint8_t> m_scaled;
    int m_stride = 0;
};

// A decoded picture held by reference, with the serial number that tells converted copies apart.
struct HeldFrame
{
    // The empty frame is allocated once and reused for picture after picture. Allocation can fail,
    // which open() checks for.
    std::unique_ptr<AVFrame, FrameDeleter> frame{av_frame_alloc()};
    bool held = false;
    std::uint64_t serial = 0;
    // In the stream's time base, counted from the start of the file.
    std::int64_t pts = 0;

    // Gives up the picture but keeps the allocated AVFrame for the next one.
    void release()
    {
        av_frame_unref(frame.get());
        held = false;
    }
};

// Keeps a window of two decoded pictures, m_current and m_pending. frameAt() and planesOrFrameAt()
// move the window with advanceTo() and then convert the picture it answers or hand out its planes.
// open() must have succeeded first: the other methods use the stream and the decoder without
// checking for them.
class FFmpegFrameSource final : public TesselVideoFrameSource
{
public:
    bool open(const QString &path, TesselError *error, int decoderThreads);

    double nominalFrameRate() const override { return m_nominalFrameRate; }
    double duration() const override { return m_duration; }
    void setMaximumSize(int maxWidth, int maxHeight) override;
    bool frameAt(std::int64_t time600, TesselVideoFrame &frame, TesselError *error) override;
    bool planesOrFrameAt(std::int64_t time600, TesselVideoFrame &frame, TesselError *error) override;
    QSize planarPictureSize() const override;

private:
    const HeldFrame *advanceTo(std::int64_t time600, TesselError *error);
    int colorSpaceOf(const AVFrame *frame) const;
    int decodeInto(AVFrame *frame);
    std::int64_t presentationTime(const AVFrame *frame);
    bool convert(const HeldFrame &held, TesselVideoFrame &out, TesselError *error);
    void fitOutputSize(const AVFrame *frame);
    void setDecodeError(TesselError *error, int avError) const;
    void seekTo(std::int64_t time600);

    QString m_path;
    TesselVideoFFmpeg::FormatContextPointer m_format;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> m_codec;
    std::unique_ptr<AVPacket, PacketDeleter> m_packet{av_packet_alloc()};
    // Takes the decoder's output before it becomes m_pending.
    std::unique_ptr<AVFrame, FrameDeleter> m_scratch{av_frame_alloc()};
    std::unique_ptr<AVFrame, FrameDeleter> m_turned{av_frame_alloc()}; // the planes turned upright
    // Owned by m_format and valid only as long as it is.
    AVStream *m_stream = nullptr;
    int m_streamIndex = -1;
    // The file's start time in the stream's time base; taken off decoded timestamps and added back
    // for seeking.
    std::int64_t m_startOffset = 0;
    std::int64_t m_lastPts = 0;
    double m_nominalFrameRate = 0;
    double m_duration = 0;
    int m_quarterTurns = 0;
    TesselVideoFFmpeg::NaturalSize m_upright;

    bool m_demuxerDone = false;
    bool m_decoderDone = false;
    std::uint64_t m_nextSerial = 1;
    // Empty until the first request, which therefore reads from the front whatever its time.
    std::optional<std::int64_t> m_lastRequested;
    HeldFrame m_current; // the last frame at or before the latest requested time
    HeldFrame m_pending; // the frame after it, decoded ahead

    int m_maxWidth = 0;
    int m_maxHeight = 0;
    // 0 until worked out from the next picture; setMaximumSize() sets it back to 0.
    int m_outputWidth = 0;
    int m_outputHeight = 0;

    RGBConversion m_conversion; // before the turn
    // The serial number of the picture last written as RGB, and below it the frame it was written
    // to. 0 matches no picture, because m_nextSerial starts at 1. The pointer is only compared,
    // never read through.
    std::uint64_t m_convertedSerial = 0;
    const TesselVideoFrame *m_convertedInto = nullptr;
};

void FFmpegFrameSource::setDecodeError(TesselError *error, int avError) const
{
    TesselError::set(error, QString::fromLatin1(TesselVideoDecodeErrorDomain), TesselVideoDecodeErrorFailed,
        QStringLiteral("Couldn't decode \u201c%1\u201d: %2.").arg(m_path, TesselVideoFFmpeg::errorText(avError)));
}

bool FFmpegFrameSource::open(const QString &path, TesselError *error, int decoderThreads)
{
    m_path = path;
    int avError = 0;
    m_format = TesselVideoFFmpeg::openInput(path, &avError);
    m_streamIndex = m_format ? TesselVideoFFmpeg::firstVideoStream(m_format.get()) : -1;
    // The error tells a file FFmpeg cannot read from one it reads but finds no video in; avError
    // means something only in the first case.
    if (m_streamIndex < 0) {
        const QString reason = m_format
            ? QStringLiteral("it has no video stream")
            : QStringLiteral("FFmpeg cannot read it (%1)").arg(TesselVideoFFmpeg::errorText(avError));
        TesselError::set(error, QString::fromLatin1(TesselVideoIOErrorDomain), TesselVideoIOErrorNoVideoTrack,
            QStringLiteral("No video track found in \u201c%1\u201d: %2.").arg(path, reason));
        return false;
    }
    m_stream = m_format->streams[m_streamIndex];
    // The demuxer then drops the packets of the other streams itself, so audio is not handed out
    // just to be thrown away.
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (static_cast<int>(i) != m_streamIndex)
            m_format->streams[i]->discard = AVDISCARD_ALL;
    }

    const AVCodec *decoder = avcodec_find_decoder(m_stream->codecpar->codec_id);
    if (!decoder) {
        setDecodeError(error, AVERROR_DECODER_NOT_FOUND);
        return false;
    }
    m_codec.reset(avcodec_alloc_context3(decoder));
    // The packet and the frames were allocated by the member initialisers, which cannot report a
    // failure, so they are checked here before anything uses them.
    if (!m_codec || !m_packet || !m_scratch || !m_turned || !m_current.frame || !m_pending.frame) {
        setDecodeError(error, AVERROR(ENOMEM));
        return false;
    }
    int rc = avcodec_parameters_to_context(m_codec.get(), m_stream->codecpar);
    if (rc >= 0) {
        // Tells the decoder the unit of the packet timestamps. This and the thread settings must
        // be in place before avcodec_open2().
        m_codec->pkt_timebase = m_stream->time_base;
        // 0 lets FFmpeg choose the number of threads; negative values are treated the same.
        m_codec->thread_count = std::max(decoderThreads, 0);
        m_codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        rc = avcodec_open2(m_codec.get(), decoder, nullptr);
    }
    if (rc < 0) {
        setDecodeError(error, rc);
        return false;
    }

    // start_time is in microseconds. A file starting at 1.4 s with a 1/90000 time base gives
    // 126000, so a picture stamped 126000 counts as time 0.
    if (m_format->start_time != AV_NOPTS_VALUE)
        m_startOffset = av_rescale_q(m_format->start_time, AV_TIME_BASE_Q, m_stream->time_base);
    m_nominalFrameRate = TesselVideoFFmpeg::nominalFrameRate(m_stream);
    m_duration = TesselVideoFFmpeg::durationSeconds(m_format.get());
    m_quarterTurns = TesselVideoFFmpeg::clockwiseQuarterTurns(m_stream);
    m_upright = TesselVideoFFmpeg::uprightSize(m_stream);
    return true;
}

// Clears the output size so that the next picture works it out again, and forgets the last
// conversion. A limit of 0 or less means no limit in that direction.
void FFmpegFrameSource::setMaximumSize(int maxWidth, int maxHeight)
{
    m_maxWidth = maxWidth;
    m_maxHeight = maxHeight;
    m_outputWidth = m_outputHeight = 0;
    m_convertedSerial = 0;
}

// 1: a frame, 0: the decoder is drained, < 0: an FFmpeg error.
int FFmpegFrameSource::decodeInto(AVFrame *frame)
{
    for (;;) {
        // Receiving comes before reading, so a packet is sent only after the decoder has asked for
        // input with EAGAIN. Sent earlier, it could be turned down and would then be lost in the
        // unref below.
        int rc = avcodec_receive_frame(m_codec.get(), frame);
        if (rc == 0)
            return 1;
        if (rc == AVERROR_EOF)
            return 0;
        if (rc != AVERROR(EAGAIN))
            return rc;
        if (m_demuxerDone)
            return 0; // drained without an EOF: nothing more will come
        rc = av_read_frame(m_format.get(), m_packet.get());
        if (rc == AVERROR(EAGAIN))
            continue;
        if (rc < 0) {
            if (rc != AVERROR_EOF)
                return rc;
            m_demuxerDone = true;
            // A null packet starts draining: pictures the decoder still holds back, for reordering
            // or in its frame threads, come out of the following receive calls until it reports
            // EOF.
            rc = avcodec_send_packet(m_codec.get(), nullptr);
            if (rc < 0 && rc != AVERROR_EOF)
                return rc;
            continue;
        }
        if (m_packet->stream_index == m_streamIndex) {
            rc = avcodec_send_packet(m_codec.get(), m_packet.get());
            // The packet is reused for the next read, so its data must be released whether or not
            // the decoder accepted it.
            av_packet_unref(m_packet.get());
            // A damaged packet is skipped, as the ffmpeg command line skips it; running out of
            // memory is not a damaged packet.
            if (rc == AVERROR(ENOMEM))
                return rc;
        } else {
            av_packet_unref(m_packet.get());
        }
    }
}

std::int64_t FFmpegFrameSource::presentationTime(const AVFrame *frame)
{
    // FFmpeg's best guess is preferred because it also covers frames that carry no timestamp of
    // their own.
    std::int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = frame->pts;
    if (pts == AV_NOPTS_VALUE)
        return m_lastPts; // keeps an untimed frame right after its predecessor
    m_lastPts = pts - m_startOffset;
    return m_lastPts;
}

void FFmpegFrameSource::seekTo(std::int64_t time600)
{
    // Inverse of presentationTime(): 1200 ticks are 2 s, or 180000 in a 1/90000 time base, plus
    // the start offset.
    const std::int64_t target = av_rescale_q(time600, AVRational{1, 600}, m_stream->time_base) + m_startOffset;
    // Seeking backward lands on a keyframe at or before the target, from which advanceTo() decodes
    // up to the requested time. If that fails, the start of the file is tried.
    if (av_seek_frame(m_format.get(), m_streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0
        && av_seek_frame(m_format.get(), m_streamIndex, m_startOffset, AVSEEK_FLAG_BACKWARD) < 0)
        return; // not seekable: reading on forward still answers later times
    // Drops the pictures of the old position and lets a decoder that was already drained take
    // packets again. The held frames and both done flags belong to the old position too.
    avcodec_flush_buffers(m_codec.get());
    m_current.release();
    m_pending.release();
    m_demuxerDone = false;
    m_decoderDone = false;
}

const HeldFrame *FFmpegFrameSource::advanceTo(std::int64_t time600, TesselError *error)
{
    const AVRational grid{1, 600};
    // 2 * 600 ticks are two seconds. After a request for 600, a time of 1800 still reads on, while
    // 1801 or 599 seeks.
    if (m_lastRequested && (time600 < *m_lastRequested || time600 > *m_lastRequested + 2 * 600))
        seekTo(time600);
    m_lastRequested = time600;
    for (;;) {
        // The pending frame is looked at before m_decoderDone, so the last picture of the file
        // still becomes current after the decoder has run dry.
        if (m_pending.held) {
            // Compares across the two time bases without rounding. A picture at 1001/30000 s is
            // later than tick 20 (0.0333 s), so the one before it is still shown there; at tick 21
            // it takes over.
            if (av_compare_ts(m_pending.pts, m_stream->time_base, time600, grid) > 0)
                break;
            // av_frame_move_ref() overwrites its target without releasing it, so the old picture
            // has to go first. The move passes the reference on and copies no pixels.
            m_current.release();
            av_frame_move_ref(m_current.frame.get(), m_pending.frame.get());
            m_current.held = true;
            m_current.serial = m_pending.serial;
            m_current.pts = m_pending.pts;
            m_pending.held = false;
            continue;
        }
        if (m_decoderDone)
            break;
        const int rc = decodeInto(m_scratch.get());
        if (rc < 0) {
            setDecodeError(error, rc);
            return nullptr;
        }
        if (rc == 0) {
            m_decoderDone = true;
            break;
        }
        m_pending.release();
        av_frame_move_ref(m_pending.frame.get(), m_scratch.get());
        m_pending.held = true;
        m_pending.serial = m_nextSerial++;
        // Must run once per decoded picture in output order, as a picture without a timestamp
        // takes the time of the one before it.
        m_pending.pts = presentationTime(m_pending.frame.get());
    }
    // Before the first picture's time there is no current frame, and the pending one, the first,
    // is shown. Past the end the last picture stays current. Neither is held when nothing could be
    // decoded.
    const HeldFrame &shown = m_current.held ? m_current : m_pending;
    if (!shown.held) {
        setDecodeError(error, AVERROR_INVALIDDATA);
        return nullptr;
    }
    return &shown;
}

bool FFmpegFrameSource::frameAt(std::int64_t time600, TesselVideoFrame &frame, TesselError *error)
{
    // Lets go of planes handed out earlier before decoding goes on, and marks the frame as RGB for
    // convertPlanes().
    frame.planes = {};
    const HeldFrame *shown = advanceTo(time600, error);
    return shown && convert(*shown, frame, error);
}

bool FFmpegFrameSource::planesOrFrameAt(std::int64_t time600, TesselVideoFrame &frame, TesselError *error)
{
    frame.planes = {};
    const HeldFrame *shown = advanceTo(time600, error);
    if (!shown)
        return false;
    const AVFrame *picture = shown->frame.get();
    if (m_outputWidth <= 0)
        fitOutputSize(picture);
    // Planes go out only if they can be used exactly as decoded: 4:2:0, upright, BT.709, not full
    // range and already at the output size. convertPlanes() relies on this and assumes that matrix
    // and range, so the two must change together.
    if (picture->format != AV_PIX_FMT_YUV420P || m_quarterTurns != 0 || colorSpaceOf(picture) != SWS_CS_ITU709
        || picture->color_range == AVCOL_RANGE_JPEG || m_outputWidth != picture->width
        || m_outputHeight != picture->height)
        return convert(*shown, frame, error);
    // A reference of its own: the decoder goes on while the caller holds it.
    std::shared_ptr<AVFrame> held(av_frame_clone(picture), [](AVFrame *f) { av_frame_free(&f); });
    if (!held) {
        setDecodeError(error, AVERROR(ENOMEM));
        return false;
    }
    frame.width = picture->width;
    frame.height = picture->height;
    frame.rgb.clear();
    for (int plane = 0; plane < 3; ++plane) {
        frame.planes.data[plane] = held->data[plane];
        frame.planes.stride[plane] = held->linesize[plane];
    }
    // Moved only after the plane pointers were read from it. They stay valid as long as this owner
    // lives.
    frame.planes.owner = std::move(held);
    // The RGB bytes were cleared, so the next convert() into this frame must not take them for a
    // finished picture.
    m_convertedSerial = 0;
    return true;
}

QSize FFmpegFrameSource::planarPictureSize() const
{
    // Goes by the container's parameters, without decoding. Colour and maximum size are not looked
    // at, so a size answered here does not promise that planesOrFrameAt() will fill the planes.
    if (m_stream->codecpar->format != AV_PIX_FMT_YUV420P || m_quarterTurns != 0)
        return {};
    return QSize(int(std::lround(m_upright.width)), int(std::lround(m_upright.height)));
}

// Untagged pictures: HD sizes are BT.709 by convention, smaller ones BT.601. swscale alone
// would take BT.601 for all, which shifts HD colours by several levels.
int FFmpegFrameSource::colorSpaceOf(const AVFrame *frame) const
{
    // FFmpeg's colour space numbers and swscale's SWS_CS_ numbers agree, so a tagged value can be
    // passed on as it is.
    const int colorSpace = frame->colorspace;
    if (colorSpace == AVCOL_SPC_UNSPECIFIED || colorSpace == AVCOL_SPC_RESERVED)
        return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    return colorSpace;
}

void FFmpegFrameSource::fitOutputSize(const AVFrame *frame)
{
    double width = m_upright.width;
    double height = m_upright.height;
    // Written as a negation so that NaN also falls back to the decoded size, with the sides
    // swapped for an odd number of quarter turns.
    if (!(width >= 1 && height >= 1)) {
        width = m_quarterTurns % 2 ? frame->height : frame->width;
        height = m_quarterTurns % 2 ? frame->width : frame->height;
    }
    // Starting from 1 means pictures are shrunk but not enlarged. 1920 × 1080 within 640 × 640
    // takes the smaller of 0.333 and 0.593 and becomes 640 × 360.
    double scale = 1;
    if (m_maxWidth > 0)
        scale = std::min(scale, m_maxWidth / width);
    if (m_maxHeight > 0)
        scale = std::min(scale, m_maxHeight / height);
    // A very flat picture may round to 0 on its short side; at least one pixel is kept.
    m_outputWidth = static_cast<int>(std::max(1.0, std::min(65536.0, std::round(width * scale))));
    m_outputHeight = static_cast<int>(std::max(1.0, std::min(65536.0, std::round(height * scale))));
}

// Whether the planes of a picture in `format` can be turned as they are: every plane a grid of
// equal elements, chroma subsampled alike in both directions (so a turned picture keeps its format).
static bool canTurnPlanes(int format)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    // 4:2:0 passes with 1 and 1; 4:2:2 has 1 and 0 and would come out halved in the other
    // direction. Palettes, hardware surfaces and elements smaller than a byte cannot be moved as
    // whole bytes in memory.
    if (!desc || desc->log2_chroma_w != desc->log2_chroma_h
        || (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)))
        return false;
    for (int c = 0; c < desc->nb_components; ++c) {
        if (desc->comp[c].step <= 0 || desc->comp[c].step > 8)
            return false;
    }
    return true;
}

// Walks over the output and looks up where each element comes from. Width and height are the
// source plane's, in elements of Size bytes; strides are in bytes. Any turn other than 1 or 2 is
// treated as 3, so callers must deal with 0 themselves.
template <int Size>
static void turnPlane(const std::uint8_t *source, int sourceStride, int width, int height, int quarterTurns,
    std::uint8_t *out, int outStride)
{
    const int outWidth = quarterTurns == 2 ? width : height;
    const int outHeight = quarterTurns == 2 ? height : width;
    for (int y = 0; y < outHeight; ++y) {
        std::uint8_t *row = out + std::ptrdiff_t(y) * outStride;
        for (int x = 0; x < outWidth; ++x) {
            int sx, sy;
            if (quarterTurns == 1) {
                // Turning 3 × 2 clockwise gives 2 × 3: output (0, 0) comes from source (0, 1), the
                // bottom left corner, and output (1, 0) from the top left.
                sx = y;
                sy = height - 1 - x;
            } else if (quarterTurns == 2) {
                sx = width - 1 - x;
                sy = height - 1 - y;
            } else {
                sx = width - 1 - y;
                sy = x;
            }
            std::memcpy(row + std::ptrdiff_t(x) * Size,
                source + std::ptrdiff_t(sy) * sourceStride + std::ptrdiff_t(sx) * Size, Size);
        }
    }
}

// Turns a packed RGB picture by quarter turns clockwise into `out` (rows without padding).
static void turnPicture(
    const std::uint8_t *source, int width, int height, int stride, int quarterTurns, std::uint8_t *out)
{
    // Without a turn there is still work to do, because the source rows carry alignment padding
    // that has to go.
    if (quarterTurns == 0) {
        for (int y = 0; y < height; ++y)
            std::memcpy(out + std::size_t(y) * width * 3, source + std::size_t(y) * stride, std::size_t(width) * 3);
        return;
    }
    const int outWidth = quarterTurns == 2 ? width : height;
    turnPlane<3>(source, stride, width, height, quarterTurns, out, outWidth * 3);
}

// Turns every plane of `frame` into `turned` (already allocated at the turned size, same format).
static void turnPlanes(const AVFrame *frame, AVFrame *turned, int quarterTurns)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    const bool rgb = desc->flags & AV_PIX_FMT_FLAG_RGB;
    for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
        // Components sharing a plane are moved together: in NV12 both chroma values sit in plane 1
        // with a step of 2, so each pair stays whole.
        int step = 0;
        for (int c = 0; c < desc->nb_components; ++c) {
            if (desc->comp[c].plane == plane)
                step = desc->comp[c].step;
        }
        if (step == 0)
            continue;
        const bool chroma = !rgb && (plane == 1 || plane == 2);
        // Chroma sizes round up: a luma width of 1279 has 640 chroma columns, and rounding down
        // would lose the last one.
        const int width = chroma ? AV_CEIL_RSHIFT(frame->width, desc->log2_chroma_w) : frame->width;
        const int height = chroma ? AV_CEIL_RSHIFT(frame->height, desc->log2_chroma_h) : frame->height;
        const std::uint8_t *source = frame->data[plane];
        std::uint8_t *out = turned->data[plane];
        const int in = frame->linesize[plane], outStride = turned->linesize[plane];
        // Selects a turnPlane() for the element size, which makes the length of each memcpy a
        // compile-time constant.
        switch (step) {
        case 1:
            turnPlane<1>(source, in, width, height, quarterTurns, out, outStride);
            break;
        case 2:
            turnPlane<2>(source, in, width, height, quarterTurns, out, outStride);
            break;
        case 3:
            turnPlane<3>(source, in, width, height, quarterTurns, out, outStride);
            break;
        case 4:
            turnPlane<4>(source, in, width, height, quarterTurns, out, outStride);
            break;
        case 6:
            turnPlane<6>(source, in, width, height, quarterTurns, out, outStride);
            break;
        default:
            turnPlane<8>(source, in, width, height, quarterTurns, out, outStride);
            break;
        }
    }
}

bool FFmpegFrameSource::convert(const HeldFrame &held, TesselVideoFrame &out, TesselError *error)
{
    const AVFrame *frame = held.frame.get();
    if (m_outputWidth <= 0)
        fitOutputSize(frame);
    // Requests closer together than the pictures often show the same one: at 30 frames per second,
    // ticks 0 and 10 both do. The size checks notice a frame that was emptied or resized in
    // between; its pixels must be left as they were.
    if (held.serial == m_convertedSerial && &out == m_convertedInto && out.width == m_outputWidth
        && out.height == m_outputHeight && out.rgb.size() == std::size_t(m_outputWidth) * m_outputHeight * 3)
        return true; // the same picture as last time, already in `out`

    // The ffmpeg command line turns the picture's planes before it scales them, and with 4:2:0
    // chroma the order shows: scaling first puts the chroma a pixel apart from ffmpeg's. So the
    // planes are turned first wherever their format allows, and the RGB picture after scaling
    // otherwise.
    const AVFrame *input = frame;
    int turnAfterScaling = m_quarterTurns;
    if (m_quarterTurns != 0 && canTurnPlanes(frame->format)) {
        const bool sidewaysFrame = m_quarterTurns % 2 == 1;
        const int turnedWidth = sidewaysFrame ? frame->height : frame->width;
        const int turnedHeight = sidewaysFrame ? frame->width : frame->height;
        // The turned buffer is kept from picture to picture and replaced only when size or format
        // changes. Format and sizes must be set after the unref, which resets them, and before
        // av_frame_get_buffer(), which reads them.
        if (!m_turned->data[0] || m_turned->width != turnedWidth || m_turned->height != turnedHeight
            || m_turned->format != frame->format) {
            av_frame_unref(m_turned.get());
            m_turned->format = frame->format;
            m_turned->width = turnedWidth;
            m_turned->height = turnedHeight;
            const int rc = av_frame_get_buffer(m_turned.get(), 0);
            if (rc < 0) {
                setDecodeError(error, rc);
                return false;
            }
        }
        turnPlanes(frame, m_turned.get(), m_quarterTurns);
        m_turned->colorspace = frame->colorspace;
        m_turned->color_range = frame->color_range;
        input = m_turned.get();
        turnAfterScaling = 0;
    }
    // With a quarter turn still to come, the scaler works in the sideways shape: a 360 × 640
    // output is scaled as 640 × 360 and then turned.
    const bool sideways = turnAfterScaling % 2 == 1;
    const int scaledWidth = sideways ? m_outputHeight : m_outputWidth;
    const int scaledHeight = sideways ? m_outputWidth : m_outputHeight;

    // Asked of the picture as decoded, because untagged ones are judged by height: 854 × 480
    // turned upright is 854 high and would be taken for HD.
    const int colorSpace = colorSpaceOf(frame);
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;

    const std::uint8_t *base = m_conversion.convert(input, colorSpace, fullRange, scaledWidth, scaledHeight);
    if (!base) {
        setDecodeError(error, AVERROR(EINVAL));
        return false;
    }

    // The RGB picture in `out` is untouched up to here, so after a failure it still matches the
    // remembered serial.
    out.width = m_outputWidth;
    out.height = m_outputHeight;
    out.rgb.resize(std::size_t(m_outputWidth) * m_outputHeight * 3);
    turnPicture(base, scaledWidth, scaledHeight, m_conversion.stride(), turnAfterScaling, out.rgb.data());
    m_convertedSerial = held.serial;
    m_convertedInto = &out;
    return true;
}

} // namespace

std::unique_ptr<TesselVideoFrameSource> TesselVideoFrameSource::open(
    const QString &path, TesselError *error, int decoderThreads)
{
    // A source whose open() fails is destroyed here, so callers get either null or one that is
    // ready to read.
    auto source = std::make_unique<FFmpegFrameSource>();
    if (!source->open(path, error, decoderThreads))
        return nullptr;
    return source;
}

bool TesselVideoFrame::convertPlanes()
{
    // Without planes there is nothing to convert, which counts as success.
    if (!planes.owner)
        return true;
    // Seldom needed (the renderer asks for planes only where it will use them): nothing is kept.
    RGBConversion conversion;
    // The owner is the AVFrame reference made in planesOrFrameAt(); the cast depends on nothing
    // else being stored there.
    const auto *source = static_cast<const AVFrame *>(planes.owner.get());
    const std::uint8_t *base = conversion.convert(source, SWS_CS_ITU709, 0, width, height);
    // Frees the decoded picture, success or not. `base` stays valid, as it points into the buffer
    // of `conversion`, but `source` must not be used after this.
    planes = {};
    if (!base)
        return false;
    rgb.resize(std::size_t(width) * height * 3);
    // No turn is needed, since planes are handed out only for upright pictures; this just packs
    // the rows.
    turnPicture(base, width, height, conversion.stride(), 0, rgb.data());
    return true;
}
