// Sounds encoded at test time by ffmpeg and sox in every format the importer takes, read by Tessel
// and by ffmpeg: the samples, their level, the frame count and the header must agree.

#include <TesselAudioIO/TesselAudioDecode.h>

#include "TesselTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <cmath>
#include <cstring>
#include <vector>

using TesselTest::TemporaryFolder;

namespace {

// One way of encoding the source. The name is also the name of the file written, and its extension
// tells the encoder which container to use, so it is more than a label.
struct Encoding
{
    const char *name;
    /// The encoder: "ffmpeg" (arguments between the input and the output) or "sox" (output options).
    const char *tool;
    QStringList arguments;
};

// Put in front of the input in every ffmpeg call. Answering yes to overwriting keeps ffmpeg from
// stopping at a question, and output is limited to errors.
QStringList quietFFmpeg()
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
}

/// What ffprobe says of the file's first audio stream: channels, rate, and duration in seconds.
struct Probe
{
    // The zeros remain when ffprobe fails or leaves out a line, and the caller stops on a channel
    // count of 0.
    int channels = 0;
    double rate = 0;
    double duration = 0;
};

// Without its section wrappers ffprobe prints plain key=value lines, which may come in any order,
// so each is recognised by its prefix.
Probe probe(const QString &path)
{
    const auto result = TesselTest::runProgram(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
            QStringLiteral("-show_entries"), QStringLiteral("stream=channels,sample_rate,duration"),
            QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
    // ASSERT macros return without a value and cannot be used in a function that returns one. The
    // failure is recorded here, and the caller's own checks end the test.
    EXPECT_TRUE(result.succeeded()) << result.describe();
    Probe probed;
    for (const QString &line : QString::fromUtf8(result.standardOutput).split(u'\n')) {
        const QString value = line.section(u'=', 1);
        if (line.startsWith(QStringLiteral("channels=")))
            probed.channels = value.toInt();
        else if (line.startsWith(QStringLiteral("sample_rate=")))
            probed.rate = value.toDouble();
        else if (line.startsWith(QStringLiteral("duration=")))
            probed.duration = value.toDouble();
    }
    return probed;
}

/// ffmpeg's decode, as the plain mean of the channels (Tessel's mono reading).
std::vector<float> ffmpegMono(const QString &path, int channels)
{
    // Raw float samples go to standard output, so no file header has to be skipped. The first
    // audio stream is mapped explicitly, the same one that probe() describes.
    const auto result = TesselTest::runProgram(QStringLiteral("ffmpeg"),
        quietFFmpeg()
            + QStringList{QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a:0"),
                QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")},
        {}, 120000);
    EXPECT_TRUE(result.succeeded()) << result.describe();
    const std::size_t samples = static_cast<std::size_t>(result.standardOutput.size()) / 4;
    std::vector<float> interleaved(samples);
    // Copied because the bytes of a QByteArray are not typed as floats; the guard avoids a copy
    // from an empty output.
    if (samples > 0)
        std::memcpy(interleaved.data(), result.standardOutput.constData(), samples * 4);
    // With no channels the result is empty, so the loop below never divides by zero. Samples left
    // over after the last whole frame are dropped.
    std::vector<float> mono(channels > 0 ? samples / static_cast<std::size_t>(channels) : 0);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += interleaved[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        mono[i] = sum / static_cast<float>(channels);
    }
    return mono;
}

// Root mean square over from up to but not including to, with an empty range giving 0. The sum is
// kept in double so that many small squares are not lost to rounding.
double rms(const std::vector<float> &values, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(values[i]) * values[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// The RMS of the difference relative to the RMS of the reference, so one limit fits loud and quiet
// passages. With a reference of 0.2, a ratio of 0.001 allows a difference of 0.0002. A silent
// reference or an empty range gives 0 and is never divided by. Both vectors must reach as far as
// `to`.
double residualRatio(const std::vector<float> &ours, const std::vector<float> &theirs, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double d = double(ours[i]) - theirs[i];
        sum += d * d;
    }
    const double reference = rms(theirs, from, to);
    return reference > 0 ? std::sqrt(sum / double(to - from)) / reference : 0.0;
}

} // namespace

TEST(DecodedCorpus, EveryFormatDecodesAsFFmpegDoes)
{
    // All three programs are needed, so the test is skipped if even one is missing.
    for (const char *program : {"ffmpeg", "ffprobe", "sox"}) {
        if (!TesselTest::hasProgram(QString::fromLatin1(program)))
            GTEST_SKIP() << program << " is not installed";
    }
    TemporaryFolder folder;
    // A stereo sound with a loud body and a long quiet tail, where a decoder's faults show most.
    const QString source = folder.filePath(QStringLiteral("source.wav"));
    // Three seconds, a 220 Hz sine in one channel and pink noise in the other. The fade-out takes
    // the last 2.4 seconds, which gives the quiet tail. Both decoders later read the same encoded
    // file, so the noise need not be the same from run to run.
    const auto made = TesselTest::runProgram(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
            QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("24"), source, QStringLiteral("synth"),
            QStringLiteral("3"), QStringLiteral("sine"), QStringLiteral("220"), QStringLiteral("pinknoise"),
            QStringLiteral("vol"), QStringLiteral("0.8"), QStringLiteral("fade"), QStringLiteral("q"),
            QStringLiteral("0.01"), QStringLiteral("3"), QStringLiteral("2.4")});
    ASSERT_TRUE(made.succeeded()) << made.describe();

    const auto codec = [](const char *name) { return QStringList{QStringLiteral("-c:a"), QString::fromLatin1(name)}; };
    // The two tools' option lists are not interchangeable. An empty list leaves sox to its
    // defaults for the file extension.
    const Encoding encodings[] = {
        {"lame.mp3", "ffmpeg", codec("libmp3lame") + QStringList{QStringLiteral("-b:a"), QStringLiteral("128k")}},
        {"lame-vbr-mono-22k.mp3", "ffmpeg",
            codec("libmp3lame")
                + QStringList{QStringLiteral("-q:a"), QStringLiteral("5"), QStringLiteral("-ac"), QStringLiteral("1"),
                    QStringLiteral("-ar"), QStringLiteral("22050")}},
        {"no-gapless-tag.mp3", "ffmpeg", codec("libmp3lame") + QStringList{QStringLiteral("-write_xing"), QStringLiteral("0")}},
        {"layer2.mp2", "ffmpeg", codec("mp2")},
        {"vorbis.ogg", "ffmpeg", codec("libvorbis")},
        {"sox-vorbis.ogg", "sox", {}},
        {"opus.opus", "ffmpeg", codec("libopus") + QStringList{QStringLiteral("-b:a"), QStringLiteral("96k")}},
        {"ffmpeg.flac", "ffmpeg", codec("flac")},
        {"sox-24.flac", "sox", {QStringLiteral("-b"), QStringLiteral("24")}},
        {"aac.m4a", "ffmpeg", codec("aac")},
        {"pcm16.aiff", "ffmpeg", codec("pcm_s16be")},
        {"pcm24.aiff", "sox", {QStringLiteral("-b"), QStringLiteral("24")}},
        {"float.aifc", "sox", {QStringLiteral("-t"), QStringLiteral("aifc"), QStringLiteral("-e"),
                                  QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32")}},
        {"pcm16.aifc", "sox", {QStringLiteral("-t"), QStringLiteral("aifc"), QStringLiteral("-b"), QStringLiteral("16")}},
        {"u8.wav", "ffmpeg", codec("pcm_u8")},
        {"pcm16.wav", "sox", {QStringLiteral("-b"), QStringLiteral("16")}},
        {"pcm24.wav", "ffmpeg", codec("pcm_s24le")},
        {"pcm32.wav", "ffmpeg", codec("pcm_s32le")},
        {"float.wav", "ffmpeg", codec("pcm_f32le")},
        {"double.wav", "ffmpeg", codec("pcm_f64le")},
        {"mulaw.wav", "ffmpeg", codec("pcm_mulaw")},
        {"ima-adpcm.wav", "ffmpeg", codec("adpcm_ima_wav")},
        {"ms-adpcm.wav", "ffmpeg", codec("adpcm_ms")},
        {"gsm.wav", "ffmpeg",
            codec("gsm_ms") + QStringList{QStringLiteral("-ar"), QStringLiteral("8000"), QStringLiteral("-ac"),
                QStringLiteral("1")}},
        {"sox-ima.wav", "sox", {QStringLiteral("-e"), QStringLiteral("ima-adpcm")}},
    };
    for (const Encoding &encoding : encodings) {
        // Adds the encoding's name to every failure reported in this pass, including those from
        // the helper functions.
        SCOPED_TRACE(encoding.name);
        const QString path = folder.filePath(QString::fromLatin1(encoding.name));
        // The view compares characters; comparing the two pointers would only compare addresses.
        const bool byFFmpeg = QByteArrayView(encoding.tool) == "ffmpeg";
        // Both tools take the options for the output between the input and the output path, so one
        // argument list serves either form.
        const auto encoded = byFFmpeg
            ? TesselTest::runProgram(QStringLiteral("ffmpeg"),
                quietFFmpeg() + QStringList{QStringLiteral("-i"), source} + encoding.arguments + QStringList{path})
            : TesselTest::runProgram(QStringLiteral("sox"), QStringList{source} + encoding.arguments + QStringList{path});
        // A failed ASSERT leaves the whole test, so the encodings after this one are not tried.
        // The EXPECT checks further down let the loop go on.
        ASSERT_TRUE(encoded.succeeded()) << encoded.describe();

        const Probe probed = probe(path);
        ASSERT_GT(probed.channels, 0);
        const std::vector<float> theirs = ffmpegMono(path, probed.channels);
        // Keeps a nearly empty reference from passing the comparisons. Even the 8000 Hz encoding
        // should give about 24000 frames for three seconds.
        ASSERT_GT(theirs.size(), 1000u);

        TesselError error;
        const auto decoded = TesselAudioDecode::decodeMonoFloat32(path, &error);
        ASSERT_TRUE(decoded) << error.description().toStdString();
        EXPECT_EQ(decoded->sampleRate(), probed.rate);
        const QByteArrayView bytes = decoded->samples().view();
        std::vector<float> ours(static_cast<std::size_t>(bytes.size()) / 4);
        if (!ours.empty())
            std::memcpy(ours.data(), bytes.data(), ours.size() * 4);
        // A wrong frame count is reported, but the comparison goes on over the part both have,
        // which tells whether the samples themselves also differ.
        EXPECT_EQ(ours.size(), theirs.size()) << "frames";

        // The shorter length bounds every range below, as the helpers do not check their indices.
        // For 132300 frames the tail check starts at 105840.
        const std::size_t common = std::min(ours.size(), theirs.size());
        EXPECT_LE(residualRatio(ours, theirs, 0, common), 0.001) << "residual over the whole sound";
        // The last fifth, 30 dB and more below the body.
        EXPECT_LE(residualRatio(ours, theirs, common * 4 / 5, common), 0.001) << "residual in the quiet tail";
        // The level is compared apart from the residual, as the ratio of the two RMS values in
        // decibels. A gain of 1.01 would read as 0.086 dB and fail.
        EXPECT_LE(std::abs(20 * std::log10(rms(ours, 0, common) / rms(theirs, 0, common))), 0.01) << "level, dB";

        // The header is read by a separate call, so its channels, rate and duration are checked on
        // their own. Duration times rate gives frames: three seconds at 44100 Hz are 132300, and a
        // declared length within 1152 of ffmpeg's count passes.
        const auto header = TesselAudioDecode::readHeader(path, &error);
        ASSERT_TRUE(header) << error.description().toStdString();
        EXPECT_EQ(header->channelCount(), probed.channels);
        EXPECT_EQ(header->sampleRate(), probed.rate);
        // A declared length may count part of a coded block (an encoder's padding): within one block.
        EXPECT_NEAR(header->duration() * probed.rate, double(theirs.size()), 1152) << "header frames";
    }
}
