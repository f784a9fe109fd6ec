/*
 * Decodes one audio file through two command-line tools and libsndfile, so that a test can hold
 * independent readings against the expected samples. Each reading becomes a PeerRead whose
 * non-empty error marks failure. The tools run as a pair of commands, one for the channel count
 * and one for raw floats on standard output, while libsndfile is called in-process. The
 * expectation then walks the readings in turn.
 */
#include "AudioPeerReads.h"

#include "TesselTestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>

namespace TesselTest {
namespace {

PeerRead rawFloats(const QString &reader, const ProgramResult &channels, const ProgramResult &decoded)
{
    PeerRead read;
    read.reader = reader;
    // Both commands must succeed; if both fail, the channel query's failure is the one reported.
    if (!channels.succeeded() || !decoded.succeeded()) {
        read.error = QString::fromStdString(channels.succeeded() ? decoded.describe() : channels.describe());
        return read;
    }
    read.channels = QString::fromUtf8(channels.standardOutput).trimmed().toInt();
    // Whole floats only: 10 bytes give 2 samples, and the last 2 bytes are dropped.
    read.samples.resize(std::size_t(decoded.standardOutput.size()) / sizeof(float));
    std::memcpy(read.samples.data(), decoded.standardOutput.constData(), read.samples.size() * sizeof(float));
    return read;
}

PeerRead libsndfile(const QString &path)
{
    PeerRead read;
    read.reader = QStringLiteral("libsndfile");
    // libsndfile wants the format field zeroed before opening for reading.
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        // With no handle to ask, a null argument fetches the error of the failed open.
        read.error = QString::fromUtf8(sf_strerror(nullptr));
        return read;
    }
    read.channels = info.channels;
    read.samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    if (sf_readf_float(file, read.samples.data(), info.frames) != info.frames)
        read.error = QString::fromUtf8(sf_strerror(file));
    sf_close(file);
    return read;
}

} // namespace

std::vector<PeerRead> readWithAudioPeers(const QString &path)
{
    return {rawFloats(QStringLiteral("sox"), runProgram(QStringLiteral("soxi"), {QStringLiteral("-c"), path}),
                runProgram(QStringLiteral("sox"), {path, "-t", "f32", "-e", "floating-point", "-L", "-"})),
        rawFloats(QStringLiteral("ffmpeg"),
            runProgram(QStringLiteral("ffprobe"),
                {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=channels", "-of",
                    "default=nw=1:nk=1", path}),
            runProgram(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-f", "f32le", "-"})),
        libsndfile(path)};
}

void expectPeersRead(const QString &path, int channels, const std::vector<float> &expected, float tolerance)
{
    for (const PeerRead &read : readWithAudioPeers(path)) {
        SCOPED_TRACE(read.reader.toStdString());
        // A fatal failure returns from the function, so later peers go unchecked.
        ASSERT_TRUE(read.ok()) << read.error.toStdString();
        EXPECT_EQ(read.channels, channels);
        ASSERT_EQ(read.samples.size(), expected.size());
        // Only the largest deviation is reported, not one failure per sample: differences of 0,
        // 0.1 and 0.05 leave worst at 1.
        std::size_t worst = 0;
        for (std::size_t i = 1; i < expected.size(); ++i)
            if (std::fabs(read.samples[i] - expected[i]) > std::fabs(read.samples[worst] - expected[worst]))
                worst = i;
        if (!expected.empty()) {
            EXPECT_NEAR(read.samples[worst], expected[worst], tolerance) << "sample " << worst;
        }
    }
}

} // namespace TesselTest
