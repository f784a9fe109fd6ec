/*
 * Decodes a file forward with FFmpeg and presents it as a source that can be read from any frame.
 * Packets go through the decoder and the sample converter into m_pending, from which read()
 * copies. m_position is the file frame of the first pending sample, and the two must change
 * together. A read further ahead decodes and drops what lies between; a read further back closes
 * everything and opens the stream anew. A length has to be settled in open() before the first
 * read, because callers clamp their requests to it.
 */
#include "TesselAudioDecodeInternal.h"
#include "TesselAudioFileReaderSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QtCore/QFile>

#include <algorithm>
#include <cstring>

using namespace TesselAudioDecodeInternal;

namespace {

/// Files libsndfile refuses: decoded forward with FFmpeg, interleaved float at the file's own
/// rate. A read before the decoder's position starts the stream again from its beginning, so every
/// position counts from the first decoded frame and stays exact.
class FFmpegFileSource : public TesselAudioFileReader::Source
{
public:
    ~FFmpegFileSource() override { closeStream(); }

    bool open(const QString &path, TesselError *error)
    {
        m_path = path;
        if (!openStream(error))
            return false;
        const AVStream *stream = m_format->streams[m_stream];
        std::int64_t declared = -1;
        // Converts the duration from stream ticks to frames: 180000 ticks of 1/90000 s at 48000 Hz
        // make 96000 frames. This length is taken without decoding, so read() may still deliver
        // fewer.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0)
            declared = av_rescale_q(stream->duration, stream->time_base, AVRational{1, m_rate});
        if (declared < 0) {
            // No length in the container: count the frames once.
            std::int64_t counted = 0;
            // Only the count is wanted, so the samples are dropped after each step and memory does
            // not grow with the file.
            while (decodeMore(error)) {
                counted += static_cast<std::int64_t>(m_pending.size() / static_cast<std::size_t>(m_channels));
                m_pending.clear();
            }
            if (error && error->isSet())
                return false;
            declared = counted;
            // Counting leaves the decoder at the end of the stream; reading has to begin again at
            // frame 0.
            if (!restart(error))
                return false;
        }
        m_frames = declared;
        return true;
    }

    std::int64_t frames() const override { return m_frames; }
    double sampleRate() const override { return m_rate; }
    int channels() const override { return m_channels; }

    std::int64_t read(std::int64_t start, std::int64_t count, float *out, TesselError *error) override
    {
        if (start < m_position && !restart(error))
            return -1;
        std::int64_t done = 0;
        while (done < count) {
            // With m_position 0, start 5000 and decoded blocks of 4096 frames, the first block is
            // skipped whole and nothing is taken; in the second, 904 frames are skipped and
            // copying starts at the 905th.
            const std::int64_t available = static_cast<std::int64_t>(m_pending.size() / m_channels);
            if (available == 0) {
                if (!decodeMore(error))
                    return (error && error->isSet()) ? -1 : done;
                continue;
            }
            // Frames before the start are passed over.
            const std::int64_t skip = std::min(available, std::max<std::int64_t>(0, start + done - m_position));
            const std::int64_t take = std::min(available - skip, count - done);
            const std::size_t stride = static_cast<std::size_t>(m_channels);
            std::copy_n(m_pending.begin() + static_cast<std::ptrdiff_t>(skip * m_channels),
                static_cast<std::size_t>(take) * stride, out + done * m_channels);
            // Skipped and copied frames both leave the buffer, and m_position advances by the same
            // number.
            m_pending.erase(
                m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>((skip + take) * m_channels));
            m_position += skip + take;
            done += take;
        }
        return done;
    }

private:
    bool fail(TesselError *error, int code)
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        setReaderError(error, code, m_path, QString::fromUtf8(text));
        return false;
    }

    bool openStream(TesselError *error)
    {
        // The "file:" prefix keeps a name that contains a colon from being read as another
        // protocol. The whitelist holds whatever the container itself refers to to the file
        // protocol as well.
        const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(m_path);
        AVDictionary *options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        int rc = avformat_open_input(&m_format, url.constData(), nullptr, &options);
        av_dict_free(&options);
        if (rc < 0)
            return fail(error, rc);
        if ((rc = avformat_find_stream_info(m_format, nullptr)) < 0)
            return fail(error, rc);
        const AVCodec *codec = nullptr;
        m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_stream < 0 || codec == nullptr)
            return fail(error, AVERROR_STREAM_NOT_FOUND);
        // A failure from here on leaves some members allocated; closeStream() releases them,
        // called by restart() or the destructor.
        m_codec = avcodec_alloc_context3(codec);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_codec || !m_packet || !m_frame)
            return fail(error, AVERROR(ENOMEM));
        rc = avcodec_parameters_to_context(m_codec, m_format->streams[m_stream]->codecpar);
        if (rc >= 0)
            rc = avcodec_open2(m_codec, codec, nullptr);
        if (rc < 0)
            return fail(error, rc);
        m_channels = m_codec->ch_layout.nb_channels;
        m_rate = m_codec->sample_rate;
        if (!checkDeclaredFormat(m_path, m_channels, m_rate, error))
            return false;
        rc = makeSampleConverter(m_codec, AV_SAMPLE_FMT_FLT, &m_swr);
        if (rc < 0)
            return fail(error, rc);
        m_position = 0;
        m_pending.clear();
        m_flushed = false;
        return true;
    }

    // These calls accept null and reset the pointer they are given, so a partly opened stream can
    // be closed, and closing twice does no harm.
    void closeStream()
    {
        swr_free(&m_swr);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
    }

    bool restart(TesselError *error)
    {
        closeStream();
        return openStream(error);
    }

    /// Appends the next decoded frames to `m_pending`; false at the end of the stream or on an error.
    bool decodeMore(TesselError *error)
    {
        // Asks the decoder for a frame before feeding it, since one packet may yield several
        // frames or none; AVERROR(EAGAIN) means it wants another packet.
        for (;;) {
            const int received = avcodec_receive_frame(m_codec, m_frame);
            if (received >= 0) {
                const bool ok
                    = convert(const_cast<const uint8_t **>(m_frame->extended_data), m_frame->nb_samples, error);
                av_frame_unref(m_frame);
                return ok;
            }
            // Flushes what the converter still holds. With nothing pending the answer is false,
            // which ends the loops of the callers.
            if (received == AVERROR_EOF)
                return convert(nullptr, 0, error) && !m_pending.empty();
            // Data the decoder finds invalid is passed over, and decoding goes on with the next
            // packet.
            if (received != AVERROR(EAGAIN) && received != AVERROR_INVALIDDATA)
                return fail(error, received);
            if (m_flushed)
                return false;
            const int rc = av_read_frame(m_format, m_packet);
            if (rc == AVERROR_EOF) {
                // A null packet makes the decoder give out the frames it has held back; the loop
                // collects them until AVERROR_EOF.
                avcodec_send_packet(m_codec, nullptr);
                m_flushed = true;
                continue;
            }
            if (rc < 0)
                return fail(error, rc);
            const bool ours = m_packet->stream_index == m_stream;
            const int sent = ours ? avcodec_send_packet(m_codec, m_packet) : 0;
            av_packet_unref(m_packet);
            if (sent < 0 && sent != AVERROR_INVALIDDATA)
                return fail(error, sent);
        }
    }

    bool convert(const uint8_t **in, int count, TesselError *error)
    {
        // This is an upper bound, so the buffer is grown to it and then cut to what was made. In
        // stereo, room for 1056 frames adds 2112 floats; if 1024 frames come out, 2048 of them
        // stay.
        const int room = swr_get_out_samples(m_swr, count);
        if (room <= 0)
            return room == 0 || fail(error, room);
        const std::size_t before = m_pending.size();
        m_pending.resize(before + static_cast<std::size_t>(room) * m_channels);
        uint8_t *out = reinterpret_cast<uint8_t *>(&m_pending[before]);
        const int made = swr_convert(m_swr, &out, room, in, count);
        if (made < 0)
            return fail(error, made);
        m_pending.resize(before + static_cast<std::size_t>(made) * m_channels);
        return true;
    }

    QString m_path;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    SwrContext *m_swr = nullptr;
    int m_stream = -1;
    int m_channels = 0;
    int m_rate = 0;
    std::int64_t m_frames = 0;
    std::int64_t m_position = 0;
    std::vector<float> m_pending;
    bool m_flushed = false;
};

} // namespace

std::unique_ptr<TesselAudioFileReader::Source> makeFFmpegFileSource(
    const QString &path, const TesselError &refusal, TesselError *error)
{
    auto source = std::make_unique<FFmpegFileSource>();
    // A local error is passed even when the caller gave none, because open() needs one to tell a
    // failed count from the end of the stream. Its text is not reported.
    TesselError own;
    if (!source->open(path, &own)) {
        // FFmpeg could not read it either: libsndfile's refusal names the fault best.
        if (error)
            *error = refusal;
        return nullptr;
    }
    return source;
}
