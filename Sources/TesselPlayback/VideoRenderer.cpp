/*
 * Renders clips into a QuickTime movie: source pictures are decoded, placed and combined for each
 * frame, encoded, and muxed with an optional AAC soundtrack. `render` runs the stages on separate
 * threads joined by bounded queues: a decode worker per slot, the calling thread as compositor,
 * and one thread that opens the writer, encodes and muxes. Frames made only of opaque, unscaled,
 * evenly aligned pictures are assembled straight in 4:2:0 planes; the others are blended in RGB
 * and converted. The decoders get their requests in the very frame and clip order in which the
 * compositor takes the pictures, so both loops must stay alike. Output goes to a partial file,
 * committed once the trailer is written and the file closed.
 */
#include "TesselPlayback/VideoRenderer.h"

#include "TesselPlayback/PartialFile.h"
#include "TesselPlayback/VideoCompositionGeometry.h"
#include "TesselPlayback/VideoPlayer.h"

#include <TesselVideoIO/TesselVideoFFmpegInput.h>
#include <TesselVideoIO/TesselVideoFrameSource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <TesselCore/TCFFmpegLogging.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRect>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Error = VideoRendererError;
using Kind = VideoRendererError::Kind;

// Common frame rates fall on whole ticks: 24 fps is 25 ticks a frame, 25 fps is 24 and 30 fps is
// 20. Other rates are rounded for each frame.
constexpr AVRational movieTimeBase{1, 600};
constexpr int soundtrackRate = 44100;
// The sound is encoded this far ahead of the pictures, so that the interleaving muxer has packets
// of both streams to put in order.
constexpr double soundtrackLeadSeconds = 2;

// Guards the override, which one thread may set while another looks up an encoder name.
std::mutex encoderOverrideMutex;
std::optional<QString> encoderOverride;

using TesselVideoFFmpeg::errorText;

// FFmpeg's free functions take the address of a pointer and null it; here that is the by-value
// parameter, so `unique_ptr` keeps control of its own. The frame and packet deleters work the same
// way.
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
struct ScaleDeleter
{
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};
using CodecPointer = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePointer = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPointer = std::unique_ptr<AVPacket, PacketDeleter>;
using ScalePointer = std::unique_ptr<SwsContext, ScaleDeleter>;

// Owns the muxer on every way out of `render`. Freeing the context does not close its file, so
// that comes first. The normal path closes the file itself with `avio_closep`, which nulls `pb`
// and so keeps this destructor from closing it twice.
struct Output
{
    AVFormatContext *format = nullptr;
    ~Output()
    {
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// The soundtrack: an audio file decoded, converted to 44.1 kHz stereo fltp and encoded as AAC.
class Soundtrack
{
public:
    ~Soundtrack()
    {
        if (m_fifo)
            av_audio_fifo_free(m_fifo);
        swr_free(&m_resampler);
    }

    // False when the file has no readable sound: the movie is written without it.
    bool open(const QString &path, AVFormatContext *movie)
    {
        int avError = 0;
        if (!QFileInfo(path).isFile() || !(m_input = TesselVideoFFmpeg::openInput(path, &avError)))
            return false;
        // Keeps the first audio stream and has the demuxer discard the rest, so that pictures in
        // the same file cost no reading effort. A second audio stream also lands in the else
        // branch, since the index is set by then.
        for (unsigned i = 0; i < m_input->nb_streams; ++i)
            if (m_input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && m_streamIndex < 0)
                m_streamIndex = int(i);
            else
                m_input->streams[i]->discard = AVDISCARD_ALL;
        if (m_streamIndex < 0)
            return false;
        const AVCodecParameters *parameters = m_input->streams[m_streamIndex]->codecpar;
        const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
        const AVCodec *encoder = avcodec_find_encoder_by_name("aac");
        if (!decoder || !encoder)
            return false;
        m_decoder.reset(avcodec_alloc_context3(decoder));
        m_encoder.reset(avcodec_alloc_context3(encoder));
        // The frame and both packets are allocated by their member initialisers, which cannot
        // report a failure, so it is caught here.
        if (!m_decoder || !m_encoder || !m_frame || !m_packet || !m_encoded
            || avcodec_parameters_to_context(m_decoder.get(), parameters) < 0)
            return false;
        // Gives the decoder the unit of the packets' timestamps; it has to be known before the
        // decoder is opened.
        m_decoder->pkt_timebase = m_input->streams[m_streamIndex]->time_base;
        if (avcodec_open2(m_decoder.get(), decoder, nullptr) < 0)
            return false;
        m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_encoder->sample_rate = soundtrackRate;
        m_encoder->bit_rate = 192000;
        m_encoder->time_base = AVRational{1, soundtrackRate};
        av_channel_layout_default(&m_encoder->ch_layout, 2);
        // Such containers store the codec's setup data once in the header instead of in the
        // packets. The encoder must know before it is opened.
        if (movie->oformat->flags & AVFMT_GLOBALHEADER)
            m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_encoder.get(), encoder, nullptr) < 0)
            return false;
        // Added only after the decoder and encoder have opened, so that a failure above leaves no
        // empty stream in the movie. It also has to happen before the movie's header is written,
        // which fixes the list of streams.
        m_stream = avformat_new_stream(movie, nullptr);
        if (!m_stream || avcodec_parameters_from_context(m_stream->codecpar, m_encoder.get()) < 0)
            return false;
        m_stream->time_base = m_encoder->time_base;
        // The number of samples per channel the encoder wants in a frame. Zero means it sets no
        // size, and blocks of 1024 are used then.
        m_frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
        // Only the starting size: writing to an FFmpeg audio FIFO enlarges it when needed.
        m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, m_frameSize * 4);
        return m_fifo != nullptr;
    }

    bool isFinished() const { return m_finished; }

    // Encodes the soundtrack up to `limit` seconds (all of it for infinity). A failure ends the
    // soundtrack there; the movie goes on.
    void feed(AVFormatContext *movie, double limit)
    {
        // The limit is checked before a block, so the sound may run one block past it. For 2 s,
        // which is 88200 samples, 86 blocks of 1024 make 88064 and let one more through; 89088
        // then stops the loop. With infinity only `m_finished` ends it.
        while (!m_finished && double(m_samplesEncoded) / soundtrackRate <= limit) {
            // A short block is allowed only once the input is done, because the encoder takes
            // fewer samples than its frame size only as the last frame.
            if (av_audio_fifo_size(m_fifo) >= m_frameSize || (m_inputDone && av_audio_fifo_size(m_fifo) > 0)) {
                if (!encodeFromFifo(movie))
                    finish(movie);
                continue;
            }
            if (m_inputDone) {
                finish(movie);
                return;
            }
            // The end of the file and a decoding failure are treated alike: what already sits in
            // the FIFO is still encoded before the stream is finished.
            if (!readMore())
                m_inputDone = true;
        }
    }

private:
    // Brings at most one decoded frame into the FIFO. The decoder is asked first and gets a new
    // packet only when it reports EAGAIN, so there is room for that packet when it is sent.
    bool readMore()
    {
        for (;;) {
            const int got = avcodec_receive_frame(m_decoder.get(), m_frame.get());
            if (got == 0) {
                const bool converted = convert(m_frame.get());
                av_frame_unref(m_frame.get());
                return converted;
            }
            if (got == AVERROR_EOF) {
                // What the converter still holds.
                if (m_resampler)
                    convert(nullptr);
                return false;
            }
            if (got != AVERROR(EAGAIN))
                return false;
            if (m_demuxerDone)
                return false;
            const int rc = av_read_frame(m_input.get(), m_packet.get());
            // A read error counts as the end of the file. The null packet switches the decoder to
            // draining, so the loop goes on to collect its delayed frames until it reports the
            // end.
            if (rc < 0) {
                m_demuxerDone = true;
                avcodec_send_packet(m_decoder.get(), nullptr);
                continue;
            }
            if (m_packet->stream_index == m_streamIndex)
                avcodec_send_packet(m_decoder.get(), m_packet.get());
            av_packet_unref(m_packet.get());
        }
    }

    // Appends a frame to the FIFO in the encoder's format; null flushes the converter. The
    // converter is built from the first decoded frame, whose format, rate and layout are the real
    // ones, and not from the stream's header.
    bool convert(const AVFrame *frame)
    {
        if (frame && !m_resampler) {
            AVChannelLayout stereo{};
            av_channel_layout_default(&stereo, 2);
            AVChannelLayout source{};
            // Some files give only a channel count. The converter needs a real layout to mix down
            // to stereo, so the usual one for that count is taken.
            if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_default(&source, frame->ch_layout.nb_channels);
            else
                av_channel_layout_copy(&source, &frame->ch_layout);
            const int rc = swr_alloc_set_opts2(&m_resampler, &stereo, AV_SAMPLE_FMT_FLTP, soundtrackRate, &source,
                AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&source);
            if (rc < 0 || swr_init(m_resampler) < 0)
                return false;
        }
        if (!m_resampler)
            return false;
        // An upper bound that includes samples held over from earlier calls. 1024 samples at 48
        // kHz make about 941 at 44.1 kHz, and `swr_convert` tells how many really came out.
        const int capacity = swr_get_out_samples(m_resampler, frame ? frame->nb_samples : 0);
        if (capacity <= 0)
            return true;
        m_converted[0].resize(std::size_t(capacity));
        m_converted[1].resize(std::size_t(capacity));
        std::uint8_t *planes[2] = {reinterpret_cast<std::uint8_t *>(m_converted[0].data()),
            reinterpret_cast<std::uint8_t *>(m_converted[1].data())};
        const int made = swr_convert(m_resampler, planes, capacity,
            frame ? const_cast<const std::uint8_t **>(frame->extended_data) : nullptr, frame ? frame->nb_samples : 0);
        if (made < 0)
            return false;
        // No output is a success: the converter may keep a small input back until more arrives.
        return made == 0 || av_audio_fifo_write(m_fifo, reinterpret_cast<void **>(planes), made) == made;
    }

    bool encodeFromFifo(AVFormatContext *movie)
    {
        const int count = std::min(av_audio_fifo_size(m_fifo), m_frameSize);
        FramePointer frame(av_frame_alloc());
        if (!frame)
            return false;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = soundtrackRate;
        frame->nb_samples = count;
        av_channel_layout_default(&frame->ch_layout, 2);
        // The format, layout and sample count above decide the size of the buffer, so they have to
        // be set before this call.
        if (av_frame_get_buffer(frame.get(), 0) < 0
            || av_audio_fifo_read(m_fifo, reinterpret_cast<void **>(frame->data), count) != count)
            return false;
        // Counted in samples, the unit of the encoder's time base: 0, 1024, 2048 and so on. The
        // source's own timestamps are not used, so the sound starts at the movie's beginning and
        // runs without gaps.
        frame->pts = m_samplesEncoded;
        m_samplesEncoded += count;
        return send(movie, frame.get());
    }

    // Passes one frame to the encoder and writes the packets that are ready. Emptying the encoder
    // after each frame keeps the next send from being turned away; a null frame starts the final
    // flush.
    bool send(AVFormatContext *movie, const AVFrame *frame)
    {
        if (avcodec_send_frame(m_encoder.get(), frame) < 0)
            return false;
        for (;;) {
            const int rc = avcodec_receive_packet(m_encoder.get(), m_encoded.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return false;
            // The muxer may choose another time base for the stream when it writes the header, so
            // the packet's times are converted and not assumed equal.
            av_packet_rescale_ts(m_encoded.get(), m_encoder->time_base, m_stream->time_base);
            m_encoded->stream_index = m_stream->index;
            // This call takes over the packet's data and leaves the packet blank, so `m_encoded`
            // can be filled again on the next turn.
            if (av_interleaved_write_frame(movie, m_encoded.get()) < 0)
                return false;
        }
    }

    void finish(AVFormatContext *movie)
    {
        if (m_finished)
            return;
        // Set before the flush, so that the encoder is flushed once even if sending fails, and
        // `feed` does nothing from then on.
        m_finished = true;
        send(movie, nullptr);
    }

    TesselVideoFFmpeg::FormatContextPointer m_input;
    int m_streamIndex = -1;
    CodecPointer m_decoder;
    CodecPointer m_encoder;
    SwrContext *m_resampler = nullptr;
    AVAudioFifo *m_fifo = nullptr;
    AVStream *m_stream = nullptr;
    FramePointer m_frame{av_frame_alloc()};
    PacketPointer m_packet{av_packet_alloc()};
    PacketPointer m_encoded{av_packet_alloc()};
    // Left and right samples, kept between calls so that their memory is used again.
    std::vector<float> m_converted[2];
    int m_frameSize = 1024;
    std::int64_t m_samplesEncoded = 0;
    // The three flags fall in order: no packets left in the file, no samples left from decoder and
    // converter, encoder flushed.
    bool m_demuxerDone = false;
    bool m_inputDone = false;
    bool m_finished = false;
};

// Values handed from one stage of the render to the next, in order. A full queue holds its
// producer back, so no stage runs more than a few frames ahead. `close` lets the consumer take
// what is left; `abandon` wakes both sides empty-handed.
template <typename T> class Handoff
{
public:
    explicit Handoff(std::size_t capacity)
        : m_capacity(capacity)
    { }

    // Waits while the queue is full. False means it was closed, before or during the wait, and the
    // value is dropped.
    bool push(T value)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_closed || m_items.size() < m_capacity; });
        if (m_closed)
            return false;
        m_items.push_back(std::move(value));
        // Producers and consumers wait on the same condition variable, so waking just one thread
        // could wake the side that has nothing to do.
        m_changed.notify_all();
        return true;
    }
    // False when full or closed: the value is dropped.
    bool tryPush(T value)
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || m_items.size() >= m_capacity)
            return false;
        m_items.push_back(std::move(value));
        m_changed.notify_all();
        return true;
    }
    // False once closed and empty, or abandoned.
    bool pop(T &out)
    {
        std::unique_lock lock(m_mutex);
        // Closing alone does not discard anything: `take` still hands out the remaining items and
        // fails only when none is left.
        m_changed.wait(lock, [&] { return m_abandoned || m_closed || !m_items.empty(); });
        return take(out);
    }
    bool tryPop(T &out)
    {
        std::lock_guard lock(m_mutex);
        return take(out);
    }
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }
    void abandon()
    {
        std::lock_guard lock(m_mutex);
        // Setting both flags makes `push` refuse as well, so a producer stuck at a full queue also
        // gets away.
        m_closed = m_abandoned = true;
        m_changed.notify_all();
    }

private:
    // Call with the mutex held. After an abandon the items still queued are not handed out; they
    // go with the queue.
    bool take(T &out)
    {
        if (m_abandoned || m_items.empty())
            return false;
        out = std::move(m_items.front());
        m_items.pop_front();
        m_changed.notify_all();
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<T> m_items;
    std::size_t m_capacity;
    bool m_closed = false;
    bool m_abandoned = false;
};

// A picture source per file path, and one more per clip of that path overlapping another in
// time, so that no source seeks back and forth between clips.
// A decoded picture on its way to the compositor; none when its source could not give one.
using Picture = std::unique_ptr<TesselVideoFrame>;

// Reads one slot's pictures on a thread of its own, ahead of the compositor, at the times its
// frames will ask for them and in that order. Where a request says so, a picture already in
// the movie's own form comes as its decoded planes.
struct DecodeRequest
{
    // The time within the source file, in 1/600 s.
    std::int64_t time600 = 0;
    bool planes = false;
};

// The owner and the thread meet only in the four queues. Call `start` once, then `next` once per
// request, in the order of the requests. `planarPictureSize` may be asked before `start`.
class DecodeWorker
{
public:
    // The file is opened at once, while the encoder is being set up; the requests follow.
    explicit DecodeWorker(QString path)
        : m_path(std::move(path))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~DecodeWorker()
    {
        // The thread may be waiting for requests or for room among the ready pictures, so the
        // queues are abandoned before the join. A picture being decoded at that moment is finished
        // first.
        m_opened.abandon();
        m_requests.abandon();
        m_ready.abandon();
        m_spare.abandon();
        m_thread.join();
    }
    DecodeWorker(const DecodeWorker &) = delete;
    DecodeWorker &operator=(const DecodeWorker &) = delete;

    // Empty where the file cannot be read or its pictures never come as planes.
    QSize planarPictureSize()
    {
        // The first call waits until the worker has tried to open the file. The queue carries the
        // size only once, so it is kept for later calls; if nothing arrives, the freshly made
        // empty size stays.
        if (!m_planarSize)
            m_opened.pop(m_planarSize.emplace());
        return *m_planarSize;
    }
    void start(std::vector<DecodeRequest> requests) { m_requests.push(std::move(requests)); }
    Picture next()
    {
        // Waits for the worker. The result is null for a picture that could not be decoded and
        // also after the last request.
        Picture picture;
        m_ready.pop(picture);
        return picture;
    }
    // Its buffer is decoded into again rather than allocated anew.
    void giveBack(Picture picture) { m_spare.tryPush(std::move(picture)); }

private:
    void run()
    {
        std::unique_ptr<TesselVideoFrameSource> source = TesselVideoFrameSource::open(m_path, nullptr, decoderThreads);
        if (source)
            source->setMaximumSize(0, 0);
        std::vector<DecodeRequest> requests;
        if (!m_opened.push(source ? source->planarPictureSize() : QSize()) || !m_requests.pop(requests))
            return;
        for (const auto &[time600, planes] : requests) {
            // A picture goes out for each request, null where the file or the decoding failed.
            // Skipping one would shift the later pictures onto the wrong frames.
            Picture picture;
            if (source) {
                if (!m_spare.tryPop(picture) || !picture)
                    picture = std::make_unique<TesselVideoFrame>();
                if (!(planes ? source->planesOrFrameAt(time600, *picture, nullptr)
                             : source->frameAt(time600, *picture, nullptr)))
                    picture.reset();
            }
            if (!m_ready.push(std::move(picture)))
                return;
        }
        // Lets the compositor take the pictures still queued; after those, `next` returns null
        // instead of waiting.
        m_ready.close();
    }

    // The encoder keeps most of the processors busy, and a few frame threads keep a decoder
    // well ahead of it. More would cost memory and time before the first picture: a frame
    // thread's picture comes out only once every one of them has a packet.
    static constexpr int decoderThreads = 4;
    static constexpr std::size_t ahead = 3;
    QString m_path;
    Handoff<QSize> m_opened{1};
    Handoff<std::vector<DecodeRequest>> m_requests{1};
    std::optional<QSize> m_planarSize;
    Handoff<Picture> m_ready{ahead};
    // Three pictures may be ready while one is being decoded and one is with the compositor. That
    // makes five, so there is room for them all to come back.
    Handoff<Picture> m_spare{ahead + 2};
    std::thread m_thread;
};

// Gives clips their decoders, taking them by start time and reusing the first slot of the same
// path that is free again. For one file with clips at 0–4, 2–6 and 4–8 s, the slots are 0, 1 and
// 0, since a slot that ends at 4 is free at 4. The returned numbers follow the order of `clips`,
// not the start times.
std::vector<int> decoderSlots(const std::vector<VideoRenderClip> &clips, int &slotCount)
{
    std::vector<int> slotOfClip(clips.size(), -1);
    std::vector<std::size_t> order(clips.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(
        order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return clips[a].time < clips[b].time; });
    struct Slot
    {
        QString path;
        double end;
    };
    std::vector<Slot> open;
    for (const std::size_t i : order) {
        const VideoRenderClip &clip = clips[i];
        int chosen = -1;
        for (std::size_t s = 0; s < open.size(); ++s)
            if (open[s].path == clip.filePath && open[s].end <= clip.time) {
                chosen = int(s);
                break;
            }
        if (chosen < 0) {
            chosen = int(open.size());
            // The end of 0 is a placeholder; the line after this block sets the real one for new
            // and reused slots alike.
            open.push_back({clip.filePath, 0});
        }
        open[std::size_t(chosen)].end = clip.time + clip.duration;
        slotOfClip[i] = chosen;
    }
    slotCount = int(open.size());
    return slotOfClip;
}

// Scales and blends one cut picture into the RGB canvas (rows from the top).
class Compositor
{
public:
    Compositor(int width, int height)
        : m_width(width)
        , m_height(height)
        , m_canvas(std::size_t(width) * std::size_t(height) * 3)
    { }

    // Call after the last `draw` of a frame. If no picture touched the canvas, the backdrop is
    // still pending and is painted now.
    std::uint8_t *canvas()
    {
        paintBackdrop();
        return m_canvas.data();
    }

    // Painted only when a picture does not cover it first.
    void fill(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
    {
        m_backdrop = {red, green, blue};
        m_backdropPending = true;
    }

    // `cut` within the picture; `target` in canvas pixels, rows from the top.
    void draw(const TesselVideoFrame &picture, const QRect &cut, const QRect &target, double alpha)
    {
        // Rows are packed without padding, three bytes a pixel. In a picture 100 wide, a cut at
        // (10, 2) starts at byte (2 × 100 + 10) × 3 = 630.
        const std::uint8_t *source = picture.rgb.data() + (std::size_t(cut.y()) * picture.width + cut.x()) * 3;
        int sourceStride = picture.width * 3;
        // Equal sizes skip the scaler and read straight from the picture, stepping by its full row
        // length and not the cut's.
        if (cut.size() != target.size()) {
            // Scalers are kept by their four sizes, so a clip with constant geometry sets one up
            // for its first frame only.
            const auto key = std::make_tuple(cut.width(), cut.height(), target.width(), target.height());
            ScalePointer &scaler = m_scalers[key];
            if (!scaler)
                scaler.reset(sws_getContext(cut.width(), cut.height(), AV_PIX_FMT_RGB24, target.width(),
                    target.height(), AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!scaler)
                return;
            // Holds the whole scaled target, including what falls outside the canvas; clipping
            // follows afterwards.
            m_scaled.resize(std::size_t(target.width()) * std::size_t(target.height()) * 3 + 64);
            const std::uint8_t *in[4] = {source, nullptr, nullptr, nullptr};
            const int inStride[4] = {sourceStride, 0, 0, 0};
            std::uint8_t *out[4] = {m_scaled.data(), nullptr, nullptr, nullptr};
            const int outStride[4] = {target.width() * 3, 0, 0, 0};
            if (sws_scale(scaler.get(), in, inStride, 0, cut.height(), out, outStride) <= 0)
                return;
            source = m_scaled.data();
            sourceStride = target.width() * 3;
        }
        const QRect visible = target.intersected(QRect(0, 0, m_width, m_height));
        if (visible.isEmpty())
            return;
        // An opaque picture over the whole canvas replaces all its bytes, so painting the backdrop
        // would be wasted. In other cases the backdrop must be there first, for the blend and for
        // the area around the picture.
        if (!(alpha >= 1 && visible == QRect(0, 0, m_width, m_height)))
            paintBackdrop();
        // Also needed where painting was skipped: otherwise the next picture or `canvas` would
        // paint the backdrop over this one.
        m_backdropPending = false;
        const float a = float(alpha), b = float(1 - alpha);
        // `QRect::bottom()` is the last row inside the rectangle, hence the inclusive comparison.
        for (int y = visible.top(); y <= visible.bottom(); ++y) {
            // Skips what lies above or left of the canvas: with the target at x = -20 the visible
            // part starts at 0, so reading begins 20 pixels into the row.
            const std::uint8_t *in
                = source + std::size_t(y - target.y()) * sourceStride + std::size_t(visible.x() - target.x()) * 3;
            std::uint8_t *out = m_canvas.data() + (std::size_t(y) * m_width + visible.x()) * 3;
            const std::size_t bytes = std::size_t(visible.width()) * 3;
            if (alpha >= 1) {
                std::memcpy(out, in, bytes);
                continue;
            }
            // With alpha 0.25, a picture value of 200 over 100 gives 50 + 75 = 125.
            for (std::size_t i = 0; i < bytes; ++i)
                out[i] = std::uint8_t(std::lround(float(in[i]) * a + float(out[i]) * b));
        }
    }

private:
    void paintBackdrop()
    {
        if (!m_backdropPending)
            return;
        m_backdropPending = false;
        const std::size_t row = std::size_t(m_width) * 3;
        // Only the first row is built pixel by pixel; the other rows are copies of it.
        for (std::size_t i = 0; i < row; i += 3)
            std::memcpy(m_canvas.data() + i, m_backdrop.data(), 3);
        for (std::size_t y = 1; y < std::size_t(m_height); ++y)
            std::memcpy(m_canvas.data() + y * row, m_canvas.data(), row);
    }

    int m_width, m_height;
    std::array<std::uint8_t, 3> m_backdrop{};
    bool m_backdropPending = false;
    std::vector<std::uint8_t> m_canvas;
    std::vector<std::uint8_t> m_scaled;
    std::map<std::tuple<int, int, int, int>, ScalePointer> m_scalers;
};

// Where a clip's picture lands: `cut` within the picture, `target` in canvas pixels (rows from the
// top), `visible` the part of the target inside the canvas, never empty.
struct Placement
{
    QRect cut, target, visible;
    double alpha = 1;
};

// Whether copying a picture's planes into a 4:2:0 canvas gives the clip as it is: opaque,
// unscaled, and every edge of the copy on a chroma sample.
bool copiesExactly(const Placement &place)
{
    const QRect &visible = place.visible;
    // The picture position that lands on the first visible pixel. A cut at x = 4 placed at -10 and
    // visible from 0 starts at 4 + 0 + 10 = 14.
    const int x = place.cut.x() + visible.x() - place.target.x(), y = place.cut.y() + visible.y() - place.target.y();
    // Joining the values with `|` lets one test find an odd number among them. A 4:2:0 chroma
    // sample covers 2 × 2 pixels, so a picture placed at x = 3 would need its chroma shifted by
    // half a sample.
    return place.alpha >= 1 && place.cut.size() == place.target.size()
        && ((x | y | visible.x() | visible.y() | visible.width() | visible.height()) & 1) == 0;
}

// The parts of `area` that none of `covers` hides, as rectangles; even edges stay even.
std::vector<QRect> uncovered(const QRect &area, const std::vector<QRect> &covers)
{
    // Each cover cuts a part into at most four pieces that do not overlap: full-width strips above
    // and below, and the sides between them. For a 100 × 100 area and a 40 × 40 cover at (20, 20),
    // these are 100 × 20 above, 100 × 40 below, 20 × 40 left and 40 × 40 right.
    std::vector<QRect> parts{area}, rest;
    for (const QRect &cover : covers) {
        rest.clear();
        for (const QRect &part : parts) {
            const QRect hidden = part.intersected(cover);
            if (hidden.isEmpty()) {
                rest.push_back(part);
                continue;
            }
            if (hidden.top() > part.top())
                rest.emplace_back(part.left(), part.top(), part.width(), hidden.top() - part.top());
            // `bottom()` and `right()` are inclusive: the hidden rows end at 59 in that example,
            // so the strip below starts at 60 and is 99 - 59 = 40 high.
            if (hidden.bottom() < part.bottom())
                rest.emplace_back(part.left(), hidden.bottom() + 1, part.width(), part.bottom() - hidden.bottom());
            if (hidden.left() > part.left())
                rest.emplace_back(part.left(), hidden.top(), hidden.left() - part.left(), hidden.height());
            if (hidden.right() < part.right())
                rest.emplace_back(hidden.right() + 1, hidden.top(), part.right() - hidden.right(), hidden.height());
        }
        std::swap(parts, rest);
    }
    return parts;
}

// Copies the part `visible` of the placed picture's visible rectangle.
void copyPlanes(AVFrame *canvas, const TesselVideoFrame &picture, const Placement &place, const QRect &visible)
{
    // Needs a placement that passes `copiesExactly` and a part with even edges; the halving below
    // would otherwise lose a row or column.
    const int x = place.cut.x() + visible.x() - place.target.x(), y = place.cut.y() + visible.y() - place.target.y();
    for (int plane = 0; plane < 3; ++plane) {
        // Plane 0 holds luma at full size; planes 1 and 2 hold chroma at half size both ways, so
        // picture column 14 is chroma column 7.
        const int shift = plane ? 1 : 0;
        // Picture and canvas each have their own row length, which may include padding, so rows
        // are copied one at a time.
        const int stride = picture.planes.stride[plane];
        const std::uint8_t *in
            = picture.planes.data[plane] + std::ptrdiff_t(y >> shift) * stride + std::ptrdiff_t(x >> shift);
        std::uint8_t *out = canvas->data[plane] + std::ptrdiff_t(visible.y() >> shift) * canvas->linesize[plane]
            + std::ptrdiff_t(visible.x() >> shift);
        const std::size_t bytes = std::size_t(visible.width() >> shift);
        for (int row = 0; row < visible.height() >> shift; ++row)
            std::memcpy(out + std::ptrdiff_t(row) * canvas->linesize[plane], in + std::ptrdiff_t(row) * stride, bytes);
    }
}

// Writes one constant level per plane, in the order luma, then the two chroma planes. The area's
// edges must be even, as for `copyPlanes`.
void fillPlanes(AVFrame *canvas, const QRect &area, const std::array<std::uint8_t, 3> &levels)
{
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane ? 1 : 0;
        std::uint8_t *out = canvas->data[plane] + std::ptrdiff_t(area.y() >> shift) * canvas->linesize[plane]
            + std::ptrdiff_t(area.x() >> shift);
        for (int row = 0; row < area.height() >> shift; ++row)
            std::memset(out + std::ptrdiff_t(row) * canvas->linesize[plane], levels[std::size_t(plane)],
                std::size_t(area.width() >> shift));
    }
}

} // namespace

namespace VideoRenderFormats {

QString rawValue(VideoRenderFormat format)
{
    switch (format) {
    case VideoRenderFormat::h264:
        return QStringLiteral("h264");
    case VideoRenderFormat::hevc:
        return QStringLiteral("hevc");
    case VideoRenderFormat::proRes422:
        break;
    }
    return QStringLiteral("proRes422");
}

std::optional<VideoRenderFormat> fromRawValue(const QString &raw)
{
    // Compares with `rawValue` itself, so both directions share one spelling. A new format has to
    // be added to this list to be recognised; unknown text, or text in another letter case, gives
    // nothing.
    for (const VideoRenderFormat format :
        {VideoRenderFormat::h264, VideoRenderFormat::hevc, VideoRenderFormat::proRes422})
        if (rawValue(format) == raw)
            return format;
    return std::nullopt;
}

QString label(VideoRenderFormat format)
{
    switch (format) {
    case VideoRenderFormat::h264:
        return QStringLiteral("H.264");
    case VideoRenderFormat::hevc:
        return QStringLiteral("HEVC");
    case VideoRenderFormat::proRes422:
        break;
    }
    return QStringLiteral("ProRes 422");
}

QString fileExtension(VideoRenderFormat)
{
    return QStringLiteral("mov");
}

} // namespace VideoRenderFormats

// Uses the preview's interpolation, so fades match it. A clip at 10 s lasting 4 s with the
// envelope {0, 100} has 25 at 11 s. A constant opacity is returned as it stands, and `render`
// limits it when it computes the alpha.
double VideoRenderClip::opacityAt(double t) const
{
    if (!opacityEnvelope || opacityEnvelope->size() < 2)
        return opacity;
    const double value = VideoPlayer::interpolate(*opacityEnvelope, duration > 0 ? (t - time) / duration : 0);
    return std::isnan(value) ? 0 : std::min(std::max(value, 0.0), 100.0);
}

QString VideoRendererError::message() const
{
    switch (m_kind) {
    case Kind::writerSetupFailed:
        return QStringLiteral("Couldn't set up the video writer \u2014 ") + m_text;
    case Kind::renderFailed:
        return QStringLiteral("Rendering failed \u2014 ") + m_text;
    case Kind::nothingToRender:
        return QStringLiteral(
            "Nothing to render \u2014 no video events found (check a strip is assigned to the Video player).");
    case Kind::pixelBufferPoolUnavailable:
        return QStringLiteral("Couldn't allocate a pixel buffer for rendering.");
    case Kind::cancelled:
        break;
    }
    return QStringLiteral("Rendering cancelled.");
}

namespace VideoRenderer {

QString encoderName(VideoRenderFormat format)
{
    {
        // The block keeps the lock only for the look-up. An override replaces the encoder for
        // every format.
        std::lock_guard lock(encoderOverrideMutex);
        if (encoderOverride)
            return *encoderOverride;
    }
    switch (format) {
    case VideoRenderFormat::h264:
        return QStringLiteral("libx264");
    case VideoRenderFormat::hevc:
        return QStringLiteral("libx265");
    case VideoRenderFormat::proRes422:
        break;
    }
    return QStringLiteral("prores_ks");
}

void setEncoderNameOverride(std::optional<QString> name)
{
    std::lock_guard lock(encoderOverrideMutex);
    encoderOverride = std::move(name);
}

// The callbacks run on the calling thread, and `isCancelled` is asked once per frame, not during
// the finishing steps. An early return relies on the order of the locals: they go in reverse, so
// the encoder thread is stopped before the codec, the muxer and the partial file it uses. Keep
// that order when adding variables.
Result render(const std::vector<VideoRenderClip> &clips, double duration, const VideoRenderOptions &options,
    const QString &path, const std::optional<QString> &audioFile, const std::function<void(double)> &progress,
    const std::function<void()> &finishing, const std::function<bool()> &isCancelled)
{
    TCInstallFFmpegLogging(&av_log_set_callback);
    Result result;
    const auto fail = [&](Kind kind, const QString &text = {}) {
        result.error = Error(kind, text);
        return result;
    };
    if (clips.empty())
        return fail(Kind::nothingToRender);
    const int width = options.width, height = options.height;
    const double fps = options.frameRate;
    // 4:2:0 pictures have half as many chroma rows and columns, so odd sizes do not fit. The last
    // two tests also refuse an infinite or NaN frame rate.
    if (width < 2 || height < 2 || width % 2 || height % 2 || !std::isfinite(fps) || !(fps > 0))
        return fail(Kind::writerSetupFailed,
            QStringLiteral("the size must be even and at least 2 \u00d7 2 pixels, and the frame rate above 0"));
    const QString encoderText = encoderName(options.format);
    const AVCodec *encoder = avcodec_find_encoder_by_name(encoderText.toUtf8().constData());
    if (!encoder)
        return fail(Kind::writerSetupFailed,
            QStringLiteral("the %1 encoder %2 is not in this FFmpeg")
                .arg(VideoRenderFormats::label(options.format), encoderText));

    // Lowest first, so that later clips are drawn on top; equal `zOrder` keeps the given order.
    // The clip index `c` and `slotOfClip` refer to this sorted list from here on.
    std::vector<VideoRenderClip> sorted = clips;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const VideoRenderClip &a, const VideoRenderClip &b) { return a.zOrder < b.zOrder; });
    int slotCount = 0;
    const std::vector<int> slotOfClip = decoderSlots(sorted, slotCount);
    // The first stage of three, each on its own thread, handing frames on in order: the slots'
    // decoders, the compositor (this thread) and the encoder with the muxer, so that the encoder
    // never waits for a picture. The decoders open their files while the encoder is set up.
    std::vector<std::unique_ptr<DecodeWorker>> decoders;
    {
        std::vector<QString> paths(std::size_t(std::max(slotCount, 0)));
        // Clips that share a slot have the same path, so it does not matter which one writes it
        // last.
        for (std::size_t c = 0; c < sorted.size(); ++c)
            paths[std::size_t(slotOfClip[c])] = sorted[c].filePath;
        for (QString &file : paths)
            decoders.push_back(std::make_unique<DecodeWorker>(std::move(file)));
    }

    // Declared before `movie`, so on an early return the file is closed before this object goes.
    PartialFile partial(path);
    Output movie;
    const QByteArray partialName = QFile::encodeName(partial.path());
    if (const int rc = avformat_alloc_output_context2(&movie.format, nullptr, "mov", partialName.constData()); rc < 0)
        return fail(Kind::writerSetupFailed, errorText(rc));

    CodecPointer video(avcodec_alloc_context3(encoder));
    AVStream *videoStream = avformat_new_stream(movie.format, nullptr);
    if (!video || !videoStream)
        return fail(Kind::writerSetupFailed, QStringLiteral("could not attach a video writer input"));
    // ProRes gets 10-bit 4:2:2. The other formats get 8-bit 4:2:0, the only case in which decoded
    // planes can be copied directly.
    const AVPixelFormat pixelFormat
        = options.format == VideoRenderFormat::proRes422 ? AV_PIX_FMT_YUV422P10LE : AV_PIX_FMT_YUV420P;
    video->width = width;
    video->height = height;
    video->pix_fmt = pixelFormat;
    video->time_base = movieTimeBase;
    video->framerate = av_d2q(fps, 100000);
    // These tags tell players how to read the colours. They have to agree with `makeConverter`,
    // which produces BT.709 in the limited range.
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_range = AVCOL_RANGE_MPEG;
    if (movie.format->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Private options count only if they are set before `avcodec_open2`.
    if (options.format == VideoRenderFormat::proRes422)
        av_opt_set(video->priv_data, "profile", "standard", 0);
    if (options.format == VideoRenderFormat::hevc)
        av_opt_set(video->priv_data, "x265-params", "log-level=warning", 0); // x265 prints to stderr itself
    std::unique_ptr<Soundtrack> soundtrack;
    // Run on the encoder's thread while this one puts the first frames together: x264's setup
    // alone takes up to a fifth of a second on a busy machine.
    const auto openWriter = [&]() -> std::optional<Error> {
        const auto failed = [](int rc) { return Error(Kind::writerSetupFailed, errorText(rc)); };
        // The steps build on each other: the open codec supplies the stream's parameters, the
        // soundtrack adds its stream, and the header then fixes all streams. Nothing may add a
        // stream after `avformat_write_header`.
        if (const int rc = avcodec_open2(video.get(), encoder, nullptr); rc < 0)
            return failed(rc);
        if (const int rc = avcodec_parameters_from_context(videoStream->codecpar, video.get()); rc < 0)
            return failed(rc);
        videoStream->time_base = movieTimeBase;
        videoStream->avg_frame_rate = video->framerate;
        // The tag `hvc1` says that the parameter sets are in the header; Apple's players expect it
        // for HEVC.
        if (options.format == VideoRenderFormat::hevc)
            videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
        if (audioFile) {
            soundtrack = std::make_unique<Soundtrack>();
            // Unreadable sound is no error: the movie goes on silent, and `hasAudio` reports that
            // in the end.
            if (!soundtrack->open(*audioFile, movie.format))
                soundtrack.reset();
        }
        if (const int rc = avio_open(&movie.format->pb, partialName.constData(), AVIO_FLAG_WRITE); rc < 0)
            return failed(rc);
        if (const int rc = avformat_write_header(movie.format, nullptr); rc < 0)
            return failed(rc);
        return std::nullopt;
    };

    const auto makePicture = [&] {
        FramePointer made(av_frame_alloc());
        if (!made)
            return made;
        made->format = pixelFormat;
        made->width = width;
        made->height = height;
        made->color_primaries = AVCOL_PRI_BT709;
        made->color_trc = AVCOL_TRC_BT709;
        made->colorspace = AVCOL_SPC_BT709;
        made->color_range = AVCOL_RANGE_MPEG;
        // Allocates according to the format and size set above. Callers must be ready for a null
        // picture.
        if (av_frame_get_buffer(made.get(), 0) < 0)
            made.reset();
        return made;
    };
    PacketPointer packet(av_packet_alloc());
    if (!packet)
        return fail(Kind::pixelBufferPoolUnavailable);
    // swscale's default is BT.601, which moves saturated colours by many levels.
    // In slices on threads of its own: on one, the conversion alone keeps the encoder waiting.
    const auto makeConverter = [&](int w, int h, int threads) {
        ScalePointer made(sws_alloc_context());
        if (!made)
            return made;
        av_opt_set_int(made.get(), "srcw", w, 0);
        av_opt_set_int(made.get(), "srch", h, 0);
        av_opt_set_int(made.get(), "src_format", AV_PIX_FMT_RGB24, 0);
        av_opt_set_int(made.get(), "dstw", w, 0);
        av_opt_set_int(made.get(), "dsth", h, 0);
        av_opt_set_int(made.get(), "dst_format", pixelFormat, 0);
        av_opt_set_int(made.get(), "sws_flags", SWS_BILINEAR, 0);
        av_opt_set_int(made.get(), "threads", threads, 0);
        // In the colour details, 1 and 0 mean full-range RGB in and limited-range YUV out. `1 <<
        // 16` is the factor 1 in 16.16 fixed point, so contrast and saturation stay unchanged.
        if (sws_init_context(made.get(), nullptr, nullptr) < 0)
            made.reset();
        else
            sws_setColorspaceDetails(made.get(), sws_getCoefficients(SWS_CS_ITU709), 1,
                sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
        return made;
    };
    // Made for the first frame that is put together in RGB: most renders have none.
    ScalePointer converter;
    std::optional<Compositor> compositor;
    FramePointer canvasFrame(av_frame_alloc());
    if (!canvasFrame)
        return fail(Kind::pixelBufferPoolUnavailable);
    // This frame owns no pixels. Its data pointer is set to the compositor's canvas for each RGB
    // frame, and the row length must match that packed canvas.
    canvasFrame->format = AV_PIX_FMT_RGB24;
    canvasFrame->width = width;
    canvasFrame->height = height;
    canvasFrame->linesize[0] = width * 3;
    // Turns a 0…1 component into a byte: 0.5 gives 127.5, rounded to 128. NaN counts as 0, because
    // a clamp alone would let it through.
    const auto level = [](double component) {
        return std::uint8_t(std::lround(std::min(std::max(std::isnan(component) ? 0.0 : component, 0.0), 1.0) * 255));
    };
    const std::uint8_t red = level(options.backgroundRed), green = level(options.backgroundGreen),
                       blue = level(options.backgroundBlue);
    // Frames whose clips all come as planes that copy as they are are put together in the
    // movie's own 4:2:0 form, converting nothing; the backdrop there is a patch of it converted
    // as the whole canvas would be.
    const bool planesWelcome = pixelFormat == AV_PIX_FMT_YUV420P;
    std::array<std::uint8_t, 3> backdropPlanes{};
    if (planesWelcome) {
        constexpr int patch = 16;
        ScalePointer patchConverter = makeConverter(patch, patch, 1);
        std::vector<std::uint8_t> rgb(patch * patch * 3);
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = red;
            rgb[i + 1] = green;
            rgb[i + 2] = blue;
        }
        // 16 × 16 in 4:2:0 takes 384 bytes: 256 of luma, then 64 for each chroma plane, starting
        // at 256 and 320.
        std::array<std::uint8_t, patch * patch * 3 / 2> yuv{};
        const std::uint8_t *in[4] = {rgb.data(), nullptr, nullptr, nullptr};
        const int inStride[4] = {patch * 3, 0, 0, 0};
        std::uint8_t *out[4] = {yuv.data(), yuv.data() + patch * patch, yuv.data() + patch * patch * 5 / 4, nullptr};
        const int outStride[4] = {patch, patch / 2, patch / 2, 0};
        if (!patchConverter || sws_scale(patchConverter.get(), in, inStride, 0, patch, out, outStride) <= 0)
            return fail(Kind::pixelBufferPoolUnavailable);
        // The patch has a single colour, so the first sample of a plane stands for that whole
        // plane.
        backdropPlanes = {yuv[0], out[1][0], out[2][0]};
    }
    // Used for packets that come without a duration. 25 fps gives 24 ticks, 29.97 gives 20, and
    // rates so high that the result rounds to 0 still get 1.
    const std::int64_t frameDuration = std::max<std::int64_t>(1, std::llround(600 / fps));

    // Writes the packets that are ready until the encoder wants more input or is at its end.
    // Codec, packet and muxer have no lock: the encoder thread calls this while it runs, the
    // calling thread only after joining it. The index is just for the error text, and -1 leaves it
    // out.
    const auto drainVideo = [&](std::int64_t frameIndex) -> std::optional<Error> {
        for (;;) {
            const int rc = avcodec_receive_packet(video.get(), packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return std::nullopt;
            if (rc < 0)
                return Error(Kind::renderFailed, errorText(rc));
            if (packet->duration <= 0)
                packet->duration = frameDuration;
            av_packet_rescale_ts(packet.get(), video->time_base, videoStream->time_base);
            packet->stream_index = videoStream->index;
            if (const int written = av_interleaved_write_frame(movie.format, packet.get()); written < 0)
                return Error(Kind::renderFailed,
                    frameIndex >= 0 ? errorText(written) + QStringLiteral(" (frame %1)").arg(frameIndex)
                                    : errorText(written));
        }
    };

    // A started frame counts: 2.01 s at 25 fps is 50.25, so 51 frames. A duration of zero or less,
    // or one that gives no finite product, still makes one frame.
    const double product = std::ceil(std::max(duration, 0.0) * fps);
    const std::int64_t frames = std::max<std::int64_t>(1, std::isfinite(product) ? std::int64_t(product) : 1);
    // Computed from the index and not by adding up steps, so rounding errors do not pile up over a
    // long movie.
    const auto frameTime = [fps](std::int64_t i) { return double(i) / fps; };
    const auto shows = [](const VideoRenderClip &clip, double t) { return clip.time <= t && t < clip.time + clip.duration; };
    // For a clip at 10 s with source offset 5, movie time 10.5 asks for source time 5.5, which is
    // tick 3300.
    const auto sourceTime600 = [](const VideoRenderClip &clip, double t) {
        return std::llround(((t - clip.time) + clip.sourceOffset) * 600);
    };

    // Works out where a clip lands at time t, or nothing if it would not show. The crop is widened
    // to whole pixels and then limited to the picture, and the target is fitted to the crop that
    // remains. Planning and compositing both call this, so they judge a placement by the same
    // rules.
    const auto place = [&](const VideoRenderClip &clip, QSize picture, double t) -> std::optional<Placement> {
        const QRect cut
            = VideoCompositionGeometry::cropRect(QSizeF(picture), clip.sourceX, clip.sourceY, clip.sizeX, clip.sizeY)
                  .toAlignedRect()
                  .intersected(QRect(QPoint(0, 0), picture));
        if (cut.isEmpty())
            return std::nullopt;
        const QRectF target = VideoCompositionGeometry::targetRect(QSizeF(width, height),
            QSizeF(cut.width(), cut.height()), clip.targetX, clip.targetY, clip.sizeX, clip.sizeY, clip.zoom);
        // The negated tests also turn away NaN sizes.
        if (!(target.width() > 0) || !(target.height() > 0))
            return std::nullopt;
        // Canvas rows count from the top; the target's origin is the bottom-left corner.
        const int left = int(std::lround(target.x()));
        const int right = int(std::lround(target.x() + target.width()));
        const int top = int(std::lround(height - (target.y() + target.height())));
        const int bottom = int(std::lround(height - target.y()));
        if (right <= left || bottom <= top)
            return std::nullopt;
        // Opacity is a percentage and may be out of range when it comes from a constant, so it is
        // limited here. An alpha of 0 drops the clip.
        const double alpha = std::min(std::max(clip.opacityAt(t) / 100, 0.0), 1.0);
        if (!(alpha > 0))
            return std::nullopt;
        const QRect at(left, top, right - left, bottom - top);
        const QRect visible = at.intersected(QRect(0, 0, width, height));
        if (visible.isEmpty())
            return std::nullopt;
        return Placement{cut, at, visible, alpha};
    };
    // The encoder's stage, declared after everything it uses: it stops before that goes.
    struct Encoding
    {
        FramePointer picture;
        std::int64_t index = 0;
    };
    struct Stages
    {
        // Three frames may wait while one is with the encoder and one is being composited. That
        // makes five pictures, the room of the spare queue.
        Handoff<Encoding> toEncode{3};
        Handoff<FramePointer> spare{5};
        // Written by the encoder thread and read only after that thread is joined, so it needs no
        // lock.
        std::optional<Error> encodeError;
        std::thread encoder;
        ~Stages()
        {
            // Without this, an early return would wait forever in the join while the thread waits
            // for frames. After a normal end the thread is already joined and only the harmless
            // abandon runs.
            toEncode.abandon();
            if (encoder.joinable())
                encoder.join();
        }
    } stages;
    stages.encoder = std::thread([&] {
        if (std::optional<Error> failed = openWriter()) {
            // The error is stored before the queue is abandoned. The abandon makes the
            // compositor's next `push` fail, which is how it learns to join this thread and read
            // the error.
            stages.encodeError = failed;
            stages.toEncode.abandon();
            return;
        }
        Encoding job;
        // Ends when the queue is closed and empty, so the frames still waiting are encoded first.
        while (stages.toEncode.pop(job)) {
            std::optional<Error> failed;
            if (const int rc = avcodec_send_frame(video.get(), job.picture.get()); rc < 0)
                failed = Error(Kind::renderFailed,
                    errorText(rc) + QStringLiteral(" (could not append frame %1)").arg(job.index));
            else
                failed = drainVideo(job.index);
            if (failed) {
                stages.encodeError = failed;
                stages.toEncode.abandon();
                return;
            }
            // Runs after the frame's packets are written, on the same thread, so that pictures and
            // sound do not write to the muxer at once.
            if (soundtrack)
                soundtrack->feed(movie.format, frameTime(job.index) + soundtrackLeadSeconds);
            stages.spare.tryPush(std::move(job.picture));
        }
    });

    {
        std::vector<std::vector<DecodeRequest>> requests(decoders.size());
        // Which frames are put together from planes is settled here, from the files' headers, so
        // that the decoders turn every other frame's pictures into RGB on their own threads.
        std::vector<QSize> planarSizes(decoders.size());
        // Waits until each worker has tried to open its file. Slots stay at the empty size when
        // planes are of no use.
        if (planesWelcome)
            std::transform(decoders.begin(), decoders.end(), planarSizes.begin(),
                [](const std::unique_ptr<DecodeWorker> &decoder) { return decoder->planarPictureSize(); });
        for (std::int64_t i = 0; i < frames; ++i) {
            const double t = frameTime(i);
            bool planar = planesWelcome;
            for (std::size_t c = 0; c < sorted.size() && planar; ++c) {
                const QSize size = planarSizes[std::size_t(slotOfClip[c])];
                if (shows(sorted[c], t)) {
                    // A clip that lands nowhere does not spoil a planar frame, but an unknown
                    // picture size does. One visible clip that cannot be copied exactly sends the
                    // whole frame through RGB.
                    const std::optional<Placement> at = place(sorted[c], size, t);
                    planar = !size.isEmpty() && (!at || copiesExactly(*at));
                }
            }
            // A second loop, because `planar` is settled only after all clips of the frame were
            // looked at. It adds one request per shown clip, whether or not the clip lands on the
            // canvas; the compositor must take just as many pictures.
            for (std::size_t c = 0; c < sorted.size(); ++c)
                if (shows(sorted[c], t))
                    requests[std::size_t(slotOfClip[c])].push_back({sourceTime600(sorted[c], t), planar});
        }
        // Slots without requests are started too, with an empty list, which lets their threads run
        // to the end.
        for (std::size_t slot = 0; slot < requests.size(); ++slot)
            decoders[slot]->start(std::move(requests[slot]));
    }
    // Remembers the worker a picture came from, so that its buffer returns to the right one.
    struct Shown
    {
        DecodeWorker *decoder;
        Picture picture;
        Placement place;
    };
    std::vector<Shown> shown;
    const auto encoderFailure = [&] {
        // Joining first makes `encodeError` readable and leaves nothing for the destructor of
        // `stages` to join.
        stages.encoder.join();
        result.error = stages.encodeError.value_or(Error(Kind::renderFailed));
        return result;
    };
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = frameTime(i);
        if (isCancelled && isCancelled())
            return fail(Kind::cancelled);
        shown.clear();
        for (std::size_t c = 0; c < sorted.size(); ++c) {
            if (!shows(sorted[c], t))
                continue;
            DecodeWorker &decoder = *decoders[std::size_t(slotOfClip[c])];
            // Taken for each shown clip even if it turns out not to be visible; leaving one out
            // would pair later frames with the wrong pictures. A null picture just drops the clip
            // from this frame.
            if (Picture picture = decoder.next()) {
                // Placed anew with the decoded size, since the planning only knew the size
                // announced when the file was opened.
                if (const std::optional<Placement> at = place(sorted[c], QSize(picture->width, picture->height), t))
                    shown.push_back({&decoder, std::move(picture), *at});
                else
                    decoder.giveBack(std::move(picture));
            }
        }
        FramePointer picture;
        if (!stages.spare.tryPop(picture) || !picture)
            picture = makePicture();
        // The encoder may still hold a reference to a returned picture as a source for later
        // frames. This call gives it a fresh buffer in that case instead of overwriting pixels in
        // use.
        if (!picture || av_frame_make_writable(picture.get()) < 0)
            return fail(Kind::pixelBufferPoolUnavailable);
        // Decided again from the pictures that really came, since a worker may deliver RGB where
        // planes were asked for. With no picture at all the test holds, and the frame becomes
        // plain backdrop planes.
        const bool asPlanes = planesWelcome && std::all_of(shown.begin(), shown.end(), [](const Shown &s) {
            return s.picture->planes.owner && copiesExactly(s.place);
        });
        if (asPlanes) {
            // Each clip, and the backdrop last, only where nothing above hides it: the clips are
            // all opaque.
            std::vector<QRect> above;
            // Goes from the topmost clip down, collecting covered areas, so each canvas pixel is
            // written once. A clip that fills the canvas leaves no parts for anything beneath it.
            for (auto s = shown.rbegin(); s != shown.rend(); ++s) {
                for (const QRect &part : uncovered(s->place.visible, above))
                    copyPlanes(picture.get(), *s->picture, s->place, part);
                above.push_back(s->place.visible);
            }
            for (const QRect &part : uncovered(QRect(0, 0, width, height), above))
                fillPlanes(picture.get(), part, backdropPlanes);
        } else {
            // Once made, the converter and the compositor serve the remaining RGB frames, since
            // neither size changes.
            if (!converter && !(converter = makeConverter(width, height, 4)))
                return fail(Kind::pixelBufferPoolUnavailable);
            if (!compositor)
                compositor.emplace(width, height);
            compositor->fill(red, green, blue);
            // `draw` reads RGB bytes, so pictures that came as planes are converted first. If that
            // fails, the clip is missing from this frame and the render goes on.
            for (const Shown &s : shown)
                if (s.picture->convertPlanes())
                    compositor->draw(*s.picture, s.place.cut, s.place.target, s.place.alpha);
            // Fetched after the last `draw`, because `canvas` is what paints a backdrop that is
            // still pending.
            canvasFrame->data[0] = compositor->canvas();
            if (sws_scale_frame(converter.get(), picture.get(), canvasFrame.get()) < 0)
                return fail(
                    Kind::renderFailed, QStringLiteral("could not create a bitmap context for frame %1").arg(i));
        }
        // Only now are the pixels no longer read. Once given back, a buffer may be overwritten by
        // its worker at any moment.
        for (Shown &s : shown)
            s.decoder->giveBack(std::move(s.picture));
        // Rounded separately for each frame: at 29.97 fps frame 1 is at tick 20 and frame 50 at
        // 1001, not 1000.
        picture->pts = std::llround(t * 600);
        // Waits while three frames are queued, which keeps the compositor from running ahead of
        // the encoder. It fails only if the encoder thread gave up.
        if (!stages.toEncode.push({std::move(picture), i}))
            return encoderFailure();
        // Counts frames handed over, so it reaches 1 while the encoder still has some to take.
        if (progress)
            progress(double(i + 1) / double(frames));
    }
    // Closed and not abandoned, so the frames still queued are encoded.
    stages.toEncode.close();
    // The decoders' threads end while the encoder takes the last frames.
    decoders.clear();
    // From here on the calling thread alone uses the codec, the soundtrack and the muxer.
    stages.encoder.join();
    if (stages.encodeError) {
        result.error = stages.encodeError;
        return result;
    }
    result.hasAudio = soundtrack != nullptr;
    // What is written by now goes to disk while the encoder finishes its last frames, so that the
    // sync before the rename has little left to do: on a busy disk it takes a good part of a second.
    const std::jthread syncing([&partialName] {
        // A descriptor of its own will do, since the sync works on the file and not on the
        // descriptor that wrote it. A failure to open is passed over, as this only gets work done
        // early.
        if (const int descriptor = ::open(partialName.constData(), O_RDONLY | O_CLOEXEC); descriptor >= 0) {
            ::fdatasync(descriptor);
            ::close(descriptor);
        }
    });
    // The null frame makes the encoder release the packets it held back for reordering and
    // look-ahead; `drainVideo` then runs until the encoder reports its end.
    avcodec_send_frame(video.get(), nullptr);
    if (std::optional<Error> failed = drainVideo(-1)) {
        result.error = failed;
        return result;
    }
    // The encoder's threads and memory go while the movie is finished and synced.
    const std::jthread closing([encoding = std::move(video)]() mutable { encoding.reset(); });
    // Called when the last picture packet is with the muxer, before the rest of the sound and the
    // trailer.
    if (finishing)
        finishing();
    // Encodes the whole remaining soundtrack, even where it lasts longer than the pictures, and
    // flushes its encoder. That must be done before the trailer, after which no packet may follow.
    if (soundtrack)
        soundtrack->feed(movie.format, std::numeric_limits<double>::infinity());
    // Writes out packets still held for interleaving and completes the index, without which a
    // QuickTime file cannot be played.
    if (const int rc = av_write_trailer(movie.format); rc < 0)
        return fail(Kind::renderFailed, errorText(rc));
    // Closing writes the last buffered bytes, so an error such as a full disk may show up only
    // here. It is checked before the commit for that reason.
    if (const int rc = avio_closep(&movie.format->pb); rc < 0)
        return fail(Kind::renderFailed, errorText(rc));
    QString reason;
    if (!partial.commit(&reason))
        return fail(Kind::renderFailed, reason);
    return result;
}

} // namespace VideoRenderer
