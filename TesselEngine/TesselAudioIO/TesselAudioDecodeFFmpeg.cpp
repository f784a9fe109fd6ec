/*
 * Decodes audio through FFmpeg into one mono float stream, or reads just its header, for a caller
 * that passes in the error to report if FFmpeg cannot open the file either. Both entry points open
 * the container into an Input and then open a StreamDecoder on it, so a file whose decoder refuses
 * it fails in the same way for both. When decoding, packets go to the codec, frames to the sample
 * converter, and planar float blocks to a sink that mixes the chosen channels into the output. The
 * decoder borrows the Input, which must outlive it, and its open() must succeed before run().
 */
#include "TesselAudioDecodeInternal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <TesselCore/TCFFmpegLogging.h>

#include <QtCore/QFile>

#include <memory>
#include <new>

namespace TesselAudioDecodeInternal {

// The input and output layout and rate are the same, so only the sample format changes and the
// frame count is kept. The caller passes a null pointer in and owns whatever comes back, even on a
// negative result.
int makeSampleConverter(const AVCodecContext *codec, int outputFormat, SwrContext **converter)
{
    AVChannelLayout layout{};
    // A stream may give a channel count without saying which speakers they are. The default layout
    // for that count stands in, for instance stereo for 2.
    if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, codec->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&layout, &codec->ch_layout);
    int rc = swr_alloc_set_opts2(converter, &layout, static_cast<AVSampleFormat>(outputFormat), codec->sample_rate,
        &layout, codec->sample_fmt, codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (rc >= 0)
        rc = swr_init(*converter);
    return rc;
}

namespace {

// FFmpeg's free functions take the address of a pointer so that they can null it. The deleters
// here pass the address of their own by-value parameter, which lets unique_ptr call them.
struct FormatContextDeleter
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecContextDeleter
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct SwrDeleter
{
    void operator()(SwrContext *context) const { swr_free(&context); }
};
struct PacketDeleter
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct FrameDeleter
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};

QString errorText(int avError)
{
    // av_strerror writes a generic message for codes it does not know, so its result need not be
    // checked.
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(avError, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

/// The file opened as a local file only ("file:" keeps names such as "concat:a|b" from choosing
/// another protocol; the whitelist keeps references inside the file from reaching further), with
/// its best audio stream. Null when FFmpeg cannot read it as audio.
struct Input
{
    std::unique_ptr<AVFormatContext, FormatContextDeleter> format;
    // Stays -1 until openInput finds an audio stream; stream() may be called only after openInput
    // has returned true.
    int streamIndex = -1;
    // Points to FFmpeg's own static codec description, so it is never freed here.
    const AVCodec *codec = nullptr;

    AVStream *stream() const { return format->streams[streamIndex]; }
};

bool openInput(const QString &path, Input *input)
{
    // FFmpeg's own warnings go to the log, never straight to the terminal.
    TCInstallFFmpegLogging(&av_log_set_callback);
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(path);
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext *raw = nullptr;
    const int rc = avformat_open_input(&raw, url.constData(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it has to be
    // freed whether or not the open succeeded.
    av_dict_free(&options);
    if (rc < 0)
        return false;
    // Ownership is taken before the remaining checks, so the early returns below still close the
    // file.
    input->format.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return false;
    // Gives a negative index when there is no audio stream or no decoder for it, and otherwise
    // fills in the matching decoder as well.
    input->streamIndex = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &input->codec, 0);
    return input->streamIndex >= 0 && input->codec && input->stream()->codecpar->ch_layout.nb_channels > 0;
}

/// Frames the container declares for the stream; -1 when it declares none.
std::int64_t declaredFrames(const Input &input)
{
    const AVStream *stream = input.stream();
    const int rate = stream->codecpar->sample_rate;
    if (rate <= 0)
        return -1;
    // The stream's own duration comes first, converted from its time base to frames: 180000 ticks
    // of 1/90000 s at 44100 Hz are 2 s, or 88200 frames.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0)
        return av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate});
    // The container's overall duration is the fallback, counted in microseconds: 2500000 at 48000
    // Hz gives 120000 frames.
    if (input.format->duration != AV_NOPTS_VALUE && input.format->duration >= 0)
        return av_rescale_q(input.format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, rate});
    return -1;
}

/// Bits per sample of an uncompressed PCM codec; 0 for compressed and companded encodings, as for
/// the files libsndfile reads.
int bitDepthOfCodec(AVCodecID codec)
{
    // FFmpeg numbers the PCM codecs in one block that ends where the ADPCM ids begin, so this test
    // lets only PCM through. AAC and MP3, for example, lie above it.
    if (codec < AV_CODEC_ID_PCM_S16LE || codec >= AV_CODEC_ID_ADPCM_IMA_QT)
        return 0;
    switch (codec) {
    // These lie inside the PCM block but are companded. Without these cases they would be reported
    // as 8 bits.
    case AV_CODEC_ID_PCM_ALAW:
    case AV_CODEC_ID_PCM_MULAW:
    case AV_CODEC_ID_PCM_VIDC:
        return 0;
    default:
        return av_get_bits_per_sample(codec);
    }
}

/// Decodes every packet of the stream, converting to planar float at the file's own rate, and
/// hands each converted block to `sink`. False with `error` set when FFmpeg fails.
class StreamDecoder
{
public:
    StreamDecoder(const Input &input, const QString &path)
        : m_input(input)
        , m_path(path)
    { }

    // Must be called once, before run(). On failure the error is set and the decoder must not be
    // used further.
    bool open(TesselError *error)
    {
        m_codec.reset(avcodec_alloc_context3(m_input.codec));
        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
        if (!m_codec || !m_packet || !m_frame)
            return fail(error, AVERROR(ENOMEM));
        const AVCodecParameters *parameters = m_input.stream()->codecpar;
        // Tests the numbers the container declares before the codec is set up with them.
        if (!checkDeclaredFormat(m_path, parameters->ch_layout.nb_channels, parameters->sample_rate, error))
            return false;
        int rc = avcodec_parameters_to_context(m_codec.get(), parameters);
        if (rc >= 0)
            rc = avcodec_open2(m_codec.get(), m_input.codec, nullptr);
        if (rc < 0) {
            // The container named the stream, its decoder refuses it (a WAVE holding Vorbis data
            // without the codec's set-up, say).
            setReaderError(error, rc, m_path,
                QStringLiteral("its %1 audio does not decode (%2)")
                    .arg(QString::fromUtf8(m_input.codec->name), errorText(rc)));
            return false;
        }
        m_channels = m_codec->ch_layout.nb_channels;
        m_rate = m_codec->sample_rate;
        // Opening the codec can settle on other values than the container declared, so the ones
        // used from here on are tested again.
        if (!checkDeclaredFormat(m_path, m_channels, m_rate, error))
            return false;

        SwrContext *swr = nullptr;
        rc = makeSampleConverter(m_codec.get(), AV_SAMPLE_FMT_FLTP, &swr);
        // Taken over before rc is looked at, because a converter that was allocated but failed to
        // initialise must still be freed.
        m_swr.reset(swr);
        if (rc < 0)
            return fail(error, rc);
        return true;
    }

    int channelCount() const { return m_channels; }
    int sampleRate() const { return m_rate; }

    // Works once per decoder, since it reads to the end of the file and drains the codec. The sink
    // gets one pointer per channel and a frame count; the samples are valid only during that call,
    // as the next block overwrites them. A sink that returns false stops the run and must set the
    // error itself.
    template <typename Sink> bool run(Sink &&sink, TesselError *error)
    {
        for (;;) {
            const int rc = av_read_frame(m_input.format.get(), m_packet.get());
            if (rc == AVERROR_EOF)
                break;
            if (rc < 0)
                return fail(error, rc);
            const bool ours = m_packet->stream_index == m_input.streamIndex;
            // Packets of other streams, such as cover art or video, are read and dropped. The
            // codec never answers EAGAIN here, because receive() empties it after each packet
            // sent.
            const int sent = ours ? avcodec_send_packet(m_codec.get(), m_packet.get()) : 0;
            // Done before any return below, so that the packet is free for the next read whatever
            // the codec answered.
            av_packet_unref(m_packet.get());
            // A damaged packet is skipped, as FFmpeg's own tools do; the rest of the stream still decodes.
            if (sent < 0 && sent != AVERROR_INVALIDDATA)
                return fail(error, sent);
            if (ours && !receive(sink, error))
                return false;
        }
        // A null packet tells the codec that the input has ended, so it gives out the frames it
        // was still holding back; without this the end of the sound could be lost.
        const int flushed = avcodec_send_packet(m_codec.get(), nullptr);
        if (flushed < 0 && flushed != AVERROR_EOF)
            return fail(error, flushed);
        if (!receive(sink, error))
            return false;
        return convert(nullptr, 0, sink, error);
    }

private:
    // Takes frames until the codec wants more input (EAGAIN) or is drained (EOF); both count as
    // success, since one packet may yield no frame or several.
    template <typename Sink> bool receive(Sink &sink, TesselError *error)
    {
        for (;;) {
            const int rc = avcodec_receive_frame(m_codec.get(), m_frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc == AVERROR_INVALIDDATA)
                continue;
            if (rc < 0)
                return fail(error, rc);
            const bool ok
                = convert(const_cast<const uint8_t **>(m_frame->extended_data), m_frame->nb_samples, sink, error);
            av_frame_unref(m_frame.get());
            if (!ok)
                return false;
        }
    }

    /// Converts one decoded frame (or, with no input, what the converter still holds).
    template <typename Sink> bool convert(const uint8_t **in, int inCount, Sink &sink, TesselError *error)
    {
        // This is an upper bound on the frames the converter can give out, so the count really
        // made, below, may be smaller.
        const int room = swr_get_out_samples(m_swr.get(), inCount);
        if (room < 0)
            return fail(error, room);
        if (room == 0)
            return true;
        if (!ensureScratch(room))
            return fail(error, AVERROR(ENOMEM));
        const int made = swr_convert(m_swr.get(), reinterpret_cast<uint8_t **>(m_planes.data()), room, in, inCount);
        if (made < 0)
            return fail(error, made);
        if (made > 0 && !sink(static_cast<const float *const *>(m_planes.data()), static_cast<std::size_t>(made)))
            return false;
        return true;
    }

    // Grows the shared buffer when a block is larger than any before it, and otherwise leaves it
    // and the plane pointers alone. With 2 channels and 1024 frames it holds 2048 floats and the
    // second plane starts at 1024; a later block of 512 frames reuses those same planes.
    bool ensureScratch(int frames)
    {
        if (frames <= m_scratchFrames)
            return true;
        try {
            m_scratch.assign(static_cast<std::size_t>(frames) * m_channels, 0.0f);
            m_planes.resize(static_cast<std::size_t>(m_channels));
        } catch (const std::bad_alloc &) {
            return false;
        }
        // The pointers are worked out anew after each growth, because the buffer may have moved
        // and the distance between planes has changed.
        for (int c = 0; c < m_channels; ++c)
            m_planes[c] = m_scratch.data() + static_cast<std::size_t>(c) * frames;
        m_scratchFrames = frames;
        return true;
    }

    // Always returns false, so callers can report and leave in one statement. Running out of
    // memory becomes the general read failure; other codes keep their number and FFmpeg's text.
    bool fail(TesselError *error, int avError)
    {
        if (avError == AVERROR(ENOMEM))
            setReadFailed(error);
        else
            setReaderError(error, avError, m_path, errorText(avError));
        return false;
    }

    const Input &m_input;
    QString m_path;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> m_codec;
    std::unique_ptr<SwrContext, SwrDeleter> m_swr;
    std::unique_ptr<AVPacket, PacketDeleter> m_packet;
    std::unique_ptr<AVFrame, FrameDeleter> m_frame;
    std::vector<float> m_scratch;
    std::vector<float *> m_planes;
    int m_scratchFrames = 0;
    int m_channels = 0;
    int m_rate = 0;
};

} // namespace

namespace {

// The refusal is reported only when FFmpeg cannot open the file. Once it is open, later failures
// carry their own error and `unopened` stays false, so the caller can tell the two apart.
bool openOrRefuse(const QString &path, Input *input, const TesselError &refusal, TesselError *error, bool *unopened)
{
    const bool opened = openInput(path, input);
    if (unopened)
        *unopened = !opened;
    if (!opened && error)
        *error = refusal;
    return opened;
}

} // namespace

std::shared_ptr<const TesselDecodedAudio> decodeWithFFmpeg(const QString &path, const TesselChannelSelection &channels,
    const TesselError &refusal, TesselError *error, bool *unopened)
{
    Input input;
    if (!openOrRefuse(path, &input, refusal, error, unopened))
        return nullptr;
    StreamDecoder decoder(input, path);
    if (!decoder.open(error))
        return nullptr;
    const double sampleRate = decoder.sampleRate();
    const std::int64_t declared = declaredFrames(input);
    // Comes before the channel choice, so a file declared empty answers an empty buffer even if
    // the chosen channels do not exist. An unknown length (-1) goes on and is decoded.
    if (declared == 0)
        return std::make_shared<const TesselDecodedAudio>(TCByteBlock::fromByteArray(QByteArray()), sampleRate);

    const std::vector<int> chosen = chosenChannelIndices(channels, decoder.channelCount());
    if (chosen.empty()) {
        setNoSuchChannel(error, channels, decoder.channelCount());
        return nullptr;
    }
    MonoOutput output;
    // The declared length is a hint only (containers may be wrong); the output grows past it.
    if (declared > 0)
        output.reserveExactly(static_cast<std::uint64_t>(declared));
    const bool ok = decoder.run(
        [&](const float *const *planes, std::size_t frames) {
            float *out = output.append(frames);
            // No room for the block: the error is set here because run() passes on a sink's false
            // without adding one.
            if (!out) {
                setReadFailed(error);
                return false;
            }
            mixPlanar(planes, frames, chosen, out);
            return true;
        },
        error);
    if (!ok)
        return nullptr;
    return std::make_shared<const TesselDecodedAudio>(output.finish(), sampleRate);
}

std::shared_ptr<const TesselAudioFileHeader> readHeaderWithFFmpeg(
    const QString &path, const TesselError &refusal, TesselError *error)
{
    Input input;
    if (!openOrRefuse(path, &input, refusal, error, nullptr))
        return nullptr;
    // Nothing is decoded, but opening the codec and converter makes the header fail for files that
    // decoding would refuse at that point.
    StreamDecoder decoder(input, path);
    if (!decoder.open(error))
        return nullptr;
    const AVCodecParameters *parameters = input.stream()->codecpar;
    const std::int64_t frames = declaredFrames(input);
    // An undeclared length (-1) is reported as 0, the same as an empty file.
    return std::make_shared<const TesselAudioFileHeader>(parameters->ch_layout.nb_channels,
        bitDepthOfCodec(parameters->codec_id), static_cast<double>(parameters->sample_rate),
        frames > 0 ? static_cast<double>(frames) : 0.0);
}

} // namespace TesselAudioDecodeInternal
