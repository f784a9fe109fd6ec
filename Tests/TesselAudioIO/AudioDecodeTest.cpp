/*
 * Decodes small generated sound files and holds samples, headers and error texts against values
 * known from Python, sox, soxi and ffmpeg. Each file test writes its fixtures into its own
 * temporary folder, and decode() turns the mono result into a plain vector for comparing. A
 * channel selection is an optional list: nullopt stands for all channels, while the parser returns
 * an empty list for text it cannot accept. Tests that run sox or ffmpeg skip themselves where the
 * program is missing. The log test changes process-wide state, the error stream and Qt's message
 * handler, and puts both back before it judges the results.
 */
#include "AudioTestSupport.h"

#include <TesselAudioIO/TesselAudioDecode.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace AudioTest;
using TesselTest::TemporaryFolder;

namespace {

using Channels = std::vector<std::uint32_t>;

/// A stereo 16-bit WAV of `frames` frames with different content per channel, written by python's
/// wave module (the file's samples are then exactly known to numpy too).
QString writeStereoWave(const TemporaryFolder &folder, const QString &name, int frames)
{
    const QString path = folder.filePath(name);
    // A sine on the left and noise on the right make a swapped or mixed channel impossible to
    // mistake for the other. The fixed seed gives the same samples on every run, and '<i2' writes
    // them low byte first, as WAV requires.
    expectPython(QStringLiteral(R"(
import sys, wave, numpy as np
n = int(sys.argv[2])
t = np.arange(n)
rng = np.random.default_rng(7)
left = (0.6 * np.sin(2 * np.pi * 440 * t / 44100) * 32767).astype(np.int16)
right = rng.integers(-32768, 32767, n, dtype=np.int16)
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(np.stack([left, right], axis=1).astype('<i2').tobytes())
)"),
        {path, QString::number(frames)});
    return path;
}

// A failed decode and a file without frames both give an empty vector, so the tests check the size
// before they rely on the contents.
std::vector<float> decode(const QString &path, const TesselChannelSelection &channels, TesselError *error = nullptr)
{
    auto audio = TesselAudioDecode::decodeMonoFloat32(path, channels, error);
    if (!audio)
        return {};
    return floatsOf(audio->samples().view());
}

} // namespace

TEST(ChannelSelection, ParsesTheThreeResults)
{
    struct Case
    {
        const char16_t *text;
        TesselChannelSelection expected;
    };
    // Blank text and "all" in any case select everything (nullopt). Valid lists come back sorted
    // and without duplicates: "3, 1-2, 2" becomes 1, 2, 3. Empty parts between numbers are
    // skipped, but a single bad part spoils the whole text, so "1, x, 3" gives an empty list and
    // not 1 and 3. A number too large for 32 bits is held at 4294967295 and does not wrap round.
    const Case cases[] = {
        {u"", std::nullopt},
        {u"   \n", std::nullopt},
        {u"all", std::nullopt},
        {u"ALL", std::nullopt},
        {u" all ", std::nullopt},
        {u"1, 3-4", Channels{1, 3, 4}},
        {u"3-4, 1", Channels{1, 3, 4}},
        {u"3, 1-2, 2", Channels{1, 2, 3}},
        {u"1 - 3", Channels{1, 2, 3}},
        {u"1,,3", Channels{1, 3}},
        {u"1, 3,", Channels{1, 3}},
        {u"+2", Channels{2}},
        {u"1025", Channels{1025}},
        {u"99999999999", Channels{4294967295u}},
        {u"4-3", Channels{}},
        {u"1-1025", Channels{}},
        {u"0", Channels{}},
        {u"-3", Channels{}},
        {u"3-", Channels{}},
        {u"2-1", Channels{}},
        {u"5-2000", Channels{}},
        {u"x", Channels{}},
        {u"1 2", Channels{}},
        {u"1.5", Channels{}},
        {u"1, x, 3", Channels{}},
        {u", ,", Channels{}},
        {u"allx", Channels{}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(TesselAudioDecode::channelsFromSelectionString(text), c.expected) << text.toStdString();
    }
    // The limit applies to how many channels one range spans, not to the channel number: 1-1024 is
    // the widest accepted here, 1-1025 is refused, and yet 1025 alone is fine.
    const TesselChannelSelection widest = TesselAudioDecode::channelsFromSelectionString(u"1-1024");
    ASSERT_TRUE(widest.has_value());
    EXPECT_EQ(widest->size(), 1024u);
    EXPECT_EQ(widest->back(), 1024u);
    // A null view counts as blank text.
    EXPECT_EQ(TesselAudioDecode::channelsFromSelectionString(QStringView()), std::nullopt);
}

TEST(ChannelSelection, PrintsInTheListsOwnOrder)
{
    EXPECT_EQ(TesselAudioDecode::selectionStringFromChannels(Channels{1, 3, 4}), QStringLiteral("1,3,4"));
    // Printing does not sort, unlike parsing, so 4,1 stays 4,1.
    EXPECT_EQ(TesselAudioDecode::selectionStringFromChannels(Channels{4, 1}), QStringLiteral("4,1"));
    // An empty list and nullopt print alike as empty text. Parsing that text gives nullopt, so an
    // empty list does not survive the way to text and back.
    EXPECT_EQ(TesselAudioDecode::selectionStringFromChannels(Channels{}), QString());
    EXPECT_EQ(TesselAudioDecode::selectionStringFromChannels(std::nullopt), QString());
}

TEST(AudioDecode, ChoosesAndMixesChannels)
{
    if (!TesselTest::hasProgram(QStringLiteral("sox")))
        GTEST_SKIP() << "sox is not installed";
    TemporaryFolder folder;
    const QString stereo = writeStereoWave(folder, QStringLiteral("stereo.wav"), 3000);

    // The right channel as sox extracts it, decoded as a mono file.
    const QString right = folder.filePath(QStringLiteral("right.wav"));
    // -D turns off sox's dithering, which could alter samples, and "remix 2" keeps only the second
    // channel.
    const auto sox = TesselTest::runProgram(
        QStringLiteral("sox"), {QStringLiteral("-D"), stereo, right, QStringLiteral("remix"), QStringLiteral("2")});
    ASSERT_TRUE(sox.succeeded()) << sox.describe();
    const std::vector<float> reference = decode(right, std::nullopt);
    ASSERT_EQ(reference.size(), 3000u);

    const std::vector<float> second = decode(stereo, Channels{2});
    ASSERT_EQ(second.size(), reference.size());
    // Compares bit for bit, four bytes to a float. The size check before it keeps memcmp from
    // reading beyond the shorter vector.
    EXPECT_EQ(std::memcmp(second.data(), reference.data(), second.size() * 4), 0);
    // A channel the file lacks is ignored as long as another requested one exists; asking only for
    // missing channels is an error, as the next test shows.
    EXPECT_EQ(decode(stereo, Channels{2, 3}), second);

    const std::vector<float> first = decode(stereo, Channels{1});
    const std::vector<float> both = decode(stereo, Channels{1, 2});
    ASSERT_EQ(both.size(), first.size());
    // The mix is the mean of the channels. The expected value repeats the same float steps,
    // summing from zero in channel order and then dividing, because the comparison is exact.
    for (std::size_t i = 0; i < both.size(); ++i)
        ASSERT_EQ(both[i], (0.0f + first[i] + second[i]) / 2.0f) << i;
    EXPECT_EQ(decode(stereo, std::nullopt), both);
    // For decoding, an empty list means the same as nullopt: all channels are mixed.
    EXPECT_EQ(decode(stereo, Channels{}), both);

    auto audio = TesselAudioDecode::decodeMonoFloat32(stereo);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleRate(), 44100.0);
    EXPECT_EQ(audio->frameCount(), 3000u);
    EXPECT_EQ(audio->sampleAtIndex(2999), both[2999]);
    // 2999 is the last valid index; reading past the end gives silence.
    EXPECT_EQ(audio->sampleAtIndex(3000), 0.0f);
}

TEST(AudioDecode, ReportsMissingChannelsAndFiles)
{
    TemporaryFolder folder;
    const QString stereo = writeStereoWave(folder, QStringLiteral("stereo.wav"), 100);

    TesselError error;
    EXPECT_FALSE(TesselAudioDecode::decodeMonoFloat32(stereo, Channels{3}, &error));
    EXPECT_EQ(error.domain(), QStringLiteral("TesselAudioIOErrorDomain"));
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.message(), QStringLiteral("no such channel (asked for 3, the file has 2)"));
    // The message repeats the request in the order given, 5 before 3, without sorting it.
    EXPECT_FALSE(TesselAudioDecode::decodeMonoFloat32(stereo, Channels{5, 3}, &error));
    EXPECT_EQ(error.message(), QStringLiteral("no such channel (asked for 5,3, the file has 2)"));

    const QString missing = folder.filePath(QStringLiteral("gone.wav"));
    const QString reachability
        = QStringLiteral("file not reachable (is the volume it's on connected?) \u2014 No such file or directory");
    // Cleared before each call, so that every check sees the error of its own call and not one
    // left from before.
    error = {};
    EXPECT_FALSE(TesselAudioDecode::decodeMonoFloat32(missing, &error));
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.message(), reachability);
    error = {};
    EXPECT_FALSE(TesselAudioDecode::readHeader(missing, &error));
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.message(), reachability);

    // Neither reader takes it: libsndfile's refusal names the file.
    const QString junk = folder.write(QStringLiteral("junk.wav"), QByteArray("this is not audio at all\n").repeated(8));
    error = {};
    EXPECT_FALSE(TesselAudioDecode::decodeMonoFloat32(junk, &error));
    // The domain differs from the one for missing channels, which shows that this failure comes
    // from reading the file and not from the channel check.
    EXPECT_EQ(error.domain(), QStringLiteral("TesselAudioReaderErrorDomain"));
    EXPECT_TRUE(error.message().startsWith(QStringLiteral("junk.wav: "))) << error.message().toStdString();
    error = {};
    EXPECT_FALSE(TesselAudioDecode::readHeader(junk, &error));
    EXPECT_TRUE(error.message().startsWith(QStringLiteral("junk.wav: "))) << error.message().toStdString();

    // Without an error pointer failures are silent.
    EXPECT_FALSE(TesselAudioDecode::decodeMonoFloat32(stereo, Channels{3}, nullptr));
    EXPECT_FALSE(TesselAudioDecode::decodeMonoFloat32(missing, nullptr));
}

TEST(AudioDecode, ZeroFramesGiveAnEmptyBuffer)
{
    TemporaryFolder folder;
    // A valid WAV header with no samples after it.
    const QString empty = writeStereoWave(folder, QStringLiteral("empty.wav"), 0);
    TesselError error;
    // The length check comes first: even a channel the file lacks gives the empty buffer.
    for (const TesselChannelSelection &channels : {TesselChannelSelection(), TesselChannelSelection(Channels{3})}) {
        auto audio = TesselAudioDecode::decodeMonoFloat32(empty, channels, &error);
        ASSERT_TRUE(audio) << error.description().toStdString();
        EXPECT_EQ(audio->frameCount(), 0u);
        EXPECT_EQ(audio->sampleRate(), 44100.0);
        // The same error object serves both rounds, so a success must leave it unset.
        EXPECT_FALSE(error.isSet());
    }
}

TEST(AudioDecode, FallsBackToFFmpegForWhatLibsndfileRefuses)
{
    if (!TesselTest::hasProgram(QStringLiteral("ffmpeg")))
        GTEST_SKIP() << "ffmpeg is not installed";
    TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("g726.wav"));
    const auto made = TesselTest::runProgram(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=1"), QStringLiteral("-ar"),
            QStringLiteral("8000"), QStringLiteral("-c:a"), QStringLiteral("g726"), path});
    ASSERT_TRUE(made.succeeded()) << made.describe();

    // First makes sure of the premise: if libsndfile could open this file, the fallback would not
    // be exercised at all.
    SF_INFO info{};
    SNDFILE *refused = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    ASSERT_EQ(refused, nullptr) << "libsndfile reads G.726 now; the fallback needs another fixture";
    // A system error would mean the file could not be opened on disk; the refusal has to be about
    // its format.
    EXPECT_NE(sf_error(nullptr), SF_ERR_SYSTEM);

    // The ffmpeg program writes raw 32-bit floats to standard output, and the library's samples
    // must equal them exactly.
    const auto reference = TesselTest::runProgram(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
            path, QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")});
    ASSERT_TRUE(reference.succeeded()) << reference.describe();
    const std::vector<float> expected = floatsOf(reference.standardOutput);
    // One second at 8000 Hz is about 8000 samples. The lower bound keeps two empty results from
    // passing as equal.
    ASSERT_GT(expected.size(), 7000u);

    TesselError error;
    auto audio = TesselAudioDecode::decodeMonoFloat32(path, &error);
    ASSERT_TRUE(audio) << error.description().toStdString();
    EXPECT_EQ(audio->sampleRate(), 8000.0);
    EXPECT_EQ(floatsOf(audio->samples().view()), expected);

    auto header = TesselAudioDecode::readHeader(path, &error);
    ASSERT_TRUE(header) << error.description().toStdString();
    EXPECT_EQ(header->channelCount(), 1);
    // For this compressed file the header reports a depth of 0, not a number of bits.
    EXPECT_EQ(header->bitDepth(), 0);
    EXPECT_EQ(header->sampleRate(), 8000.0);
    EXPECT_NEAR(header->duration(), 1.0, 1e-9);

    // The channel check works the same when the samples come through the fallback.
    EXPECT_FALSE(TesselAudioDecode::decodeMonoFloat32(path, Channels{2}, &error));
    EXPECT_EQ(error.message(), QStringLiteral("no such channel (asked for 2, the file has 1)"));
}

namespace {

// A Qt message handler is a plain function and cannot capture anything, so the lines are collected
// in a file-level variable.
QStringList s_ffmpegLines;
void captureFFmpeg(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    // The category may be null, so it is tested before the comparison. Messages of other
    // categories are dropped while this handler is installed.
    if (context.category && QByteArrayView(context.category) == "de.dravolt.tessel.ffmpeg")
        s_ffmpegLines.append(text);
}

} // namespace

TEST(AudioDecode, FFmpegsOwnMessagesGoToTheLogNotToTheTerminal)
{
    TemporaryFolder folder;
    // A WAVE header with 65535 channels at 0 Hz: libsndfile refuses it, FFmpeg complains about it.
    QByteArray format;
    // Each field is two bytes, low byte first, so 65535 becomes ff ff.
    for (const quint32 field : {1u, 65535u})
        format.append(char(field & 0xff)).append(char(field >> 8));
    // The lengths are given explicitly because the literals contain zero bytes, which would
    // otherwise end them early.
    format.append(QByteArray(8, '\0')).append("\x02\x00\x10\x00", 4);
    const QByteArray body = QByteArray("WAVEfmt \x10\x00\x00\x00", 12) + format + QByteArray("data\xc8\x00\x00\x00", 8)
        + QByteArray(200, '\0');
    QByteArray size(4, '\0');
    // The RIFF size counts everything after the size field itself, which is exactly the body, and
    // is stored low byte first.
    qToLittleEndian(quint32(body.size()), size.data());
    const QString path = folder.write(QStringLiteral("damaged.wav"), "RIFF" + size + body);

    const QString stderrPath = folder.filePath(QStringLiteral("stderr.txt"));
    // Flushed before the switch, so that text still buffered does not end up in the file and look
    // like FFmpeg's.
    std::fflush(stderr);
    // Redirecting the descriptor itself also catches C code that writes to stderr directly, which
    // Qt's message handler would never see.
    const int saved = ::dup(2);
    const int redirected = ::open(QFile::encodeName(stderrPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(redirected, 0);
    ::dup2(redirected, 2);
    s_ffmpegLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureFFmpeg);
    TesselError headerError;
    const bool headerRead = TesselAudioDecode::readHeader(path, &headerError) != nullptr;
    TesselError decodeError;
    const bool decoded = TesselAudioDecode::decodeMonoFloat32(path, &decodeError) != nullptr;
    // The handler and the descriptor are restored before the checks below, so their failure
    // messages reach the terminal. The flush must come before the descriptor is switched back, or
    // buffered output would escape the file.
    qInstallMessageHandler(previous);
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(redirected);

    EXPECT_FALSE(headerRead);
    EXPECT_FALSE(decoded);
    EXPECT_FALSE(headerError.message().isEmpty());
    QFile written(stderrPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray()) << "FFmpeg wrote to the terminal";
    // An empty stderr alone could mean that FFmpeg said nothing; finding its complaint here proves
    // that the text went to the log.
    EXPECT_TRUE(s_ffmpegLines.contains(QStringLiteral("Invalid sample rate: 0")))
        << s_ffmpegLines.join(u'|').toStdString();
}

TEST(AudioHeader, AgreesWithSoxi)
{
    if (!TesselTest::hasProgram(QStringLiteral("sox")) || !TesselTest::hasProgram(QStringLiteral("soxi")))
        GTEST_SKIP() << "sox is not installed";
    struct Case
    {
        const char *name;
        QStringList format;
        int channels;
        int rate;
    };
    const Case cases[] = {
        {"pcm16.wav", {QStringLiteral("-b"), QStringLiteral("16")}, 2, 44100},
        {"pcm24.aiff", {QStringLiteral("-b"), QStringLiteral("24")}, 1, 48000},
        {"float32.wav",
            {QStringLiteral("-e"), QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32")}, 3,
            22050},
        {"pcm16.aifc", {QStringLiteral("-t"), QStringLiteral("aifc"), QStringLiteral("-b"), QStringLiteral("16")}, 2,
            32000},
    };
    TemporaryFolder folder;
    for (const Case &c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        // -n gives sox no input file: the sound comes from the synth effect at the end of the
        // command.
        QStringList arguments{QStringLiteral("-n"), QStringLiteral("-r"), QString::number(c.rate), QStringLiteral("-c"),
            QString::number(c.channels)};
        // sox applies format options to the file named after them, so they have to stand before
        // the output path.
        arguments += c.format;
        arguments
            += {path, QStringLiteral("synth"), QStringLiteral("0.37"), QStringLiteral("sine"), QStringLiteral("440")};
        const auto made = TesselTest::runProgram(QStringLiteral("sox"), arguments);
        ASSERT_TRUE(made.succeeded()) << made.describe();

        // Each option makes soxi print a single value. The lambda uses EXPECT_TRUE because gtest's
        // ASSERT macros return without a value and do not compile in a function that returns one.
        const auto soxi = [&](const char *option) {
            const auto result = TesselTest::runProgram(QStringLiteral("soxi"), {QString::fromLatin1(option), path});
            EXPECT_TRUE(result.succeeded()) << result.describe();
            return QString::fromLatin1(result.standardOutput).trimmed();
        };
        TesselError error;
        auto header = TesselAudioDecode::readHeader(path, &error);
        ASSERT_TRUE(header) << c.name << ": " << error.description().toStdString();
        EXPECT_EQ(header->channelCount(), soxi("-c").toInt()) << c.name;
        EXPECT_EQ(header->sampleRate(), soxi("-r").toDouble()) << c.name;
        EXPECT_EQ(header->bitDepth(), soxi("-b").toInt()) << c.name;
        // Only whole frames are stored, so the length need not be exactly 0.37 s: at 22050 Hz that
        // would be 8158.5 frames. The tolerance allows for soxi printing a rounded decimal.
        EXPECT_NEAR(header->duration(), soxi("-D").toDouble(), 1e-6) << c.name;

        auto audio = TesselAudioDecode::decodeMonoFloat32(path, &error);
        ASSERT_TRUE(audio) << c.name << ": " << error.description().toStdString();
        // Duration times rate may miss the whole number by a tiny floating-point error, hence the
        // rounding: 0.37 * 44100 gives 16317 frames.
        EXPECT_EQ(static_cast<double>(audio->frameCount()), std::round(header->duration() * header->sampleRate()))
            << c.name;
    }
}
