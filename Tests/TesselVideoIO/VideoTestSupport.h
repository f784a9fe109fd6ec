#pragma once

// Video fixtures made by ffmpeg at test time, and comparisons with ffmpeg's own frames.

#include "TesselTestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>

namespace VideoTest {

/// Runs `ffmpeg -loglevel error -nostdin -y <arguments>`; adds a test failure and answers false when it fails.
bool runFFmpeg(const QStringList &arguments, QByteArray *standardOutput = nullptr);

/// An H.264 MP4 of a lavfi `pattern` (testsrc2, or "color=c=0xd04010"): `size` such as
/// "640x360", `rate` such as "25" or "30000/1001". `videoOptions` go before the codec options (a
/// filter, colour tags).
QString makeTestVideo(const TesselTest::TemporaryFolder &folder, const QString &name, const QString &size,
    const QString &rate, double seconds, const QStringList &videoOptions = {}, bool withSound = false,
    const QString &pattern = QStringLiteral("testsrc2"));

/// A copy of `source` whose video stream carries `rotate=<degrees>` (a display matrix).
QString makeRotatedCopy(
    const TesselTest::TemporaryFolder &folder, const QString &source, const QString &name, int degrees);

/// An AAC-only .m4a file of one second.
QString makeAudioOnly(const TesselTest::TemporaryFolder &folder, const QString &name);

/// An AAC .m4a file with a JPEG cover picture (an attached picture, not a video track).
QString makeCoverArtAudio(const TesselTest::TemporaryFolder &folder, const QString &name);

/// ffprobe's JSON (-show_format -show_streams) of a file.
QJsonObject probe(const QString &path);

/// Every frame ffmpeg decodes from `path`, scaled to width × height as packed RGB (no frame-rate
/// conversion: output frame i is decoded frame i). `scaleOptions` are added to the scale filter's
/// options ("in_color_matrix=bt709").
QByteArray ffmpegFrames(const QString &path, int width, int height, const QString &scaleOptions = {});

/// Frame `index` as ffmpeg selects it: -vf "select=eq(n\,index),scale=W:H" -frames:v 1.
QByteArray ffmpegSelectedFrame(const QString &path, int index, int width, int height);

/// Peak signal-to-noise ratio of two byte pictures in dB (infinite when equal).
double psnr(const char *a, const char *b, std::size_t size);

/// Mean value of each of the three channels of a packed RGB picture.
struct MeanColour
{
    double red = 0, green = 0, blue = 0;
};
MeanColour meanColour(const char *rgb, std::size_t size);

} // namespace VideoTest
