/*
 * Decodes the first audio stream of a video with FFmpeg, converts the frames to interleaved 16-bit
 * samples and writes them to a WAV file with libsndfile. extractAudio() does this in one pass:
 * each packet read goes to the decoder, `drain` collects the frames that are ready, and `write`
 * converts and stores each of them. At the end of the input first the decoder and then the
 * converter is emptied, since both can hold samples back. The sound file is closed before
 * PartialFile commits it under the destination name. The first failure stops the loop and is
 * returned as a VideoAudioExtractorError.
 */
#include "TesselPlayback/VideoAudioExtractor.h"

#include "TesselPlayback/PartialFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <TesselCore/TCFFmpegLogging.h>
#include <TesselVideoIO/TesselVideoFFmpegInput.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sndfile.h>

#include <memory>
#include <vector>

namespace {

using Error = VideoAudioExtractorError;
using Kind = VideoAudioExtractorError::Kind;

using TesselVideoFFmpeg::errorText;

// Owns the FFmpeg objects of one extraction, so that extractAudio() can return at any step. The
// free functions accept null, which covers members that were not yet allocated.
struct Input
{
    TesselVideoFFmpeg::FormatContextPointer format;
    AVCodecContext *codec = nullptr;
    SwrContext *resampler = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    ~Input()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
    }
};

// Closes the file on an early return. The normal path closes it by hand to see the result, and
// then clears the pointer so that it isn't closed twice.
struct SoundFile
{
    SNDFILE *file = nullptr;
    ~SoundFile()
    {
        if (file)
            sf_close(file);
    }
};

} // namespace

QString VideoAudioExtractorError::message() const
{
    switch (m_kind) {
    case Kind::noAudioTrack:
        return QStringLiteral("The video has no sound.");
    case Kind::unreadableAudioFormat:
        return QStringLiteral("The video's sound can't be read.");
    case Kind::readerSetupFailed:
        return QStringLiteral("Couldn't read the video \u2014 ") + m_text;
    case Kind::writerSetupFailed:
        return QStringLiteral("Couldn't write the sound file \u2014 ") + m_text;
    case Kind::extractionFailed:
        // Leaves the switch for the return below it, which also gives the function a result after
        // the last case.
        break;
    }
    return QStringLiteral("Extracting the sound failed \u2014 ") + m_text;
}

namespace VideoAudioExtractor {

QString audioURL(const QString &sourcePath)
{
    const QFileInfo info(sourcePath);
    // Only the last extension goes: "clip.tar.mp4" becomes "clip.tar.wav", and "clip" becomes
    // "clip.wav".
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    // Cut from the path as given, so a relative path stays relative: "clips/a.mov" has 11
    // characters, less 5 for the name, which leaves "clips/".
    const QString folder = sourcePath.left(sourcePath.size() - info.fileName().size());
    return folder + base + QStringLiteral(".wav");
}

std::optional<VideoAudioExtractorError> extractAudio(const QString &sourcePath, const QString &destination)
{
    TCInstallFFmpegLogging(&av_log_set_callback);
    Input in;
    if (!in.packet || !in.frame)
        return Error(Kind::readerSetupFailed, errorText(AVERROR(ENOMEM)));
    if (!QFileInfo(sourcePath).isFile())
        return Error(Kind::readerSetupFailed, QStringLiteral("%1 is not a file").arg(sourcePath));
    int avError = 0;
    in.format = TesselVideoFFmpeg::openInput(sourcePath, &avError);
    if (!in.format)
        return Error(Kind::readerSetupFailed, errorText(avError));
    int streamIndex = -1;
    for (unsigned i = 0; i < in.format->nb_streams; ++i)
        if (in.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            streamIndex = int(i);
            break;
        }
    if (streamIndex < 0)
        return Error(Kind::noAudioTrack);
    const AVCodecParameters *parameters = in.format->streams[streamIndex]->codecpar;
    if (parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0)
        return Error(Kind::unreadableAudioFormat);
    // Lets the demuxer drop the other streams early; the read loop still checks the stream index
    // of each packet.
    for (unsigned i = 0; i < in.format->nb_streams; ++i)
        if (int(i) != streamIndex)
            in.format->streams[i]->discard = AVDISCARD_ALL;

    const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        return Error(Kind::readerSetupFailed, errorText(AVERROR_DECODER_NOT_FOUND));
    in.codec = avcodec_alloc_context3(decoder);
    if (!in.codec)
        return Error(Kind::readerSetupFailed, errorText(AVERROR(ENOMEM)));
    int rc = avcodec_parameters_to_context(in.codec, parameters);
    if (rc >= 0) {
        in.codec->pkt_timebase = in.format->streams[streamIndex]->time_base;
        rc = avcodec_open2(in.codec, decoder, nullptr);
    }
    if (rc < 0)
        return Error(Kind::readerSetupFailed, errorText(rc));

    const int rate = parameters->sample_rate;
    AVChannelLayout layout{};
    // A stream can state a channel count without saying which channels they are; it then gets the
    // default layout for that count, such as stereo for 2.
    if (in.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || in.codec->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&layout, parameters->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&layout, &in.codec->ch_layout);
    const int channels = layout.nb_channels;

    // Declared before the SoundFile, so that on an early return the sound file is closed before
    // this object is destroyed.
    PartialFile partial(destination);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SoundFile out;
    out.file = sf_open(QFile::encodeName(partial.path()).constData(), SFM_WRITE, &info);
    if (!out.file) {
        av_channel_layout_uninit(&layout);
        return Error(Kind::writerSetupFailed, QString::fromLocal8Bit(sf_strerror(nullptr)));
    }

    std::vector<std::int16_t> converted;
    AVChannelLayout resamplerLayout{};
    int resamplerFormat = -1;
    // Converts one decoded frame and appends it to the WAV file. The converter is created with the
    // first frame, because only then are the real sample format and layout known.
    const auto write = [&](const AVFrame *frame) -> std::optional<Error> {
        // The converter follows the decoded frames (a stream may change its sample format).
        if (!in.resampler || resamplerFormat != frame->format
            || av_channel_layout_compare(&resamplerLayout, &frame->ch_layout) != 0) {
            swr_free(&in.resampler);
            av_channel_layout_uninit(&resamplerLayout);
            const AVChannelLayout *source = frame->ch_layout.nb_channels == channels ? &frame->ch_layout : &layout;
            // Remembers the frame's own layout rather than the chosen source, because the check
            // above compares against the frame; otherwise the converter could be rebuilt for every
            // frame.
            av_channel_layout_copy(&resamplerLayout, &frame->ch_layout);
            resamplerFormat = frame->format;
            if (swr_alloc_set_opts2(&in.resampler, &layout, AV_SAMPLE_FMT_S16, rate,
                    const_cast<AVChannelLayout *>(source), AVSampleFormat(frame->format),
                    frame->sample_rate > 0 ? frame->sample_rate : rate, 0, nullptr)
                    < 0
                || swr_init(in.resampler) < 0)
                return Error(Kind::extractionFailed, QStringLiteral("read failed"));
        }
        // An upper bound in sample frames, which may include samples kept from earlier calls. A
        // capacity of 1024 in stereo needs 2048 values.
        const int capacity = swr_get_out_samples(in.resampler, frame ? frame->nb_samples : 0);
        if (capacity <= 0)
            return std::nullopt;
        converted.resize(std::size_t(capacity) * std::size_t(channels));
        // Interleaved output uses a single plane, whatever the number of channels.
        std::uint8_t *planes[1] = {reinterpret_cast<std::uint8_t *>(converted.data())};
        const int made = swr_convert(
            in.resampler, planes, capacity, const_cast<const std::uint8_t **>(frame->extended_data), frame->nb_samples);
        if (made < 0)
            return Error(Kind::extractionFailed, errorText(made));
        if (made > 0 && sf_writef_short(out.file, converted.data(), made) != made)
            return Error(Kind::extractionFailed, QStringLiteral("write failed"));
        return std::nullopt;
    };
    // Takes frames until the decoder wants more input (EAGAIN) or has been flushed to its end
    // (EOF); neither counts as a failure.
    const auto drain = [&]() -> std::optional<Error> {
        for (;;) {
            const int got = avcodec_receive_frame(in.codec, in.frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return std::nullopt;
            if (got < 0)
                return Error(Kind::extractionFailed, errorText(got));
            std::optional<Error> failed = write(in.frame);
            av_frame_unref(in.frame);
            if (failed)
                return failed;
        }
    };
    std::optional<Error> failed;
    while (!failed) {
        rc = av_read_frame(in.format.get(), in.packet);
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            failed = Error(Kind::extractionFailed, errorText(rc));
            break;
        }
        if (in.packet->stream_index == streamIndex) {
            rc = avcodec_send_packet(in.codec, in.packet);
            // A damaged packet is skipped, as the ffmpeg command line skips it.
            if (rc == AVERROR(ENOMEM))
                failed = Error(Kind::extractionFailed, errorText(rc));
        }
        av_packet_unref(in.packet);
        // One packet can yield no frame or several. Emptying the decoder after each packet also
        // leaves it ready to accept the next.
        if (!failed)
            failed = drain();
    }
    if (!failed) {
        // A null packet switches the decoder to flushing, so the last drain gets the frames it was
        // still holding back.
        avcodec_send_packet(in.codec, nullptr);
        failed = drain();
    }
    // Without a decoded frame there is no converter, hence nothing to flush.
    if (!failed && in.resampler) {
        // What the converter still holds.
        const int capacity = swr_get_out_samples(in.resampler, 0);
        if (capacity > 0) {
            converted.resize(std::size_t(capacity) * std::size_t(channels));
            std::uint8_t *planes[1] = {reinterpret_cast<std::uint8_t *>(converted.data())};
            // Null input asks the converter for its remaining samples.
            const int made = swr_convert(in.resampler, planes, capacity, nullptr, 0);
            if (made > 0 && sf_writef_short(out.file, converted.data(), made) != made)
                failed = Error(Kind::extractionFailed, QStringLiteral("write failed"));
        }
    }
    av_channel_layout_uninit(&resamplerLayout);
    av_channel_layout_uninit(&layout);
    // Closing completes the WAV header, so it has to come before the commit, and its result counts
    // as part of the write.
    const int closed = sf_close(out.file);
    out.file = nullptr;
    // An earlier failure is reported ahead of an error from closing, as it came first.
    if (failed)
        return failed;
    if (closed != 0)
        return Error(Kind::extractionFailed, QString::fromLocal8Bit(sf_error_number(closed)));
    QString reason;
    if (!partial.commit(&reason))
        return Error(Kind::extractionFailed, reason);
    return std::nullopt;
}

} // namespace VideoAudioExtractor
