/*
 * Makes test movies and reference pictures by running ffmpeg and ffprobe as separate programs, and
 * offers measures for comparing pictures. Every ffmpeg call goes through runFFmpeg, which records
 * a failed run as a failure of the current test. The movie makers then return an empty string
 * instead of the path, and the frame readers an empty array, so callers check for that before
 * going on. Pictures come back over standard output as packed RGB.
 */
#include "VideoTestSupport.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace VideoTest {

// The options put in front make ffmpeg overwrite files without asking, leave standard input alone
// and print only errors. standardOutput may be null, and it is left as it was when the run fails.
bool runFFmpeg(const QStringList &arguments, QByteArray *standardOutput)
{
    QStringList all{
        QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")};
    all += arguments;
    const TesselTest::ProgramResult result = TesselTest::runProgram(QStringLiteral("ffmpeg"), all, {}, 120000);
    if (!result.succeeded()) {
        // ADD_FAILURE does not end the test, so the caller still has to act on the false result.
        ADD_FAILURE() << "ffmpeg " << all.join(QLatin1Char(' ')).toStdString() << "\n" << result.describe();
        return false;
    }
    if (standardOutput)
        *standardOutput = result.standardOutput;
    return true;
}

QString makeTestVideo(const TesselTest::TemporaryFolder &folder, const QString &name, const QString &size,
    const QString &rate, double seconds, const QStringList &videoOptions, bool withSound, const QString &pattern)
{
    const QString path = folder.filePath(name);
    // A pattern may bring options of its own. `testsrc2` is followed by `=size=...`, while
    // `color=c=red` already has its equals sign and is followed by `:size=...`.
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("%1%2size=%3:rate=%4:duration=%5")
            .arg(pattern, pattern.contains(QLatin1Char('=')) ? QStringLiteral(":") : QStringLiteral("="), size, rate)
            .arg(seconds)};
    // The sound is a second input and must come before the output options, since ffmpeg applies
    // options to the file named next after them.
    if (withSound)
        args += {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)};
    args += videoOptions;
    args += {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    // -shortest ends the file with the shorter of the two streams.
    if (withSound)
        args += {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest")};
    args += path;
    return runFFmpeg(args) ? path : QString();
}

// The streams are copied, not encoded again: only the rotation entry of the first video stream is
// new, so the coded pictures stay those of the source.
QString makeRotatedCopy(
    const TesselTest::TemporaryFolder &folder, const QString &source, const QString &name, int degrees)
{
    const QString path = folder.filePath(name);
    return runFFmpeg({QStringLiteral("-i"), source, QStringLiteral("-c"), QStringLiteral("copy"),
               QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=%1").arg(degrees), path})
        ? path
        : QString();
}

QString makeAudioOnly(const TesselTest::TemporaryFolder &folder, const QString &name)
{
    const QString path = folder.filePath(name);
    return runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-c:a"), QStringLiteral("aac"), path})
        ? path
        : QString();
}

// Input 0 is the sound and input 1 a single red picture. Both are mapped, and the attached_pic
// mark turns the picture into cover art rather than a video track.
QString makeCoverArtAudio(const TesselTest::TemporaryFolder &folder, const QString &name)
{
    const QString path = folder.filePath(name);
    return runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-f"), QStringLiteral("lavfi"),
               QStringLiteral("-i"), QStringLiteral("color=c=red:size=64x64:duration=0.04"), QStringLiteral("-map"),
               QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-frames:v"),
               QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-c:v"),
               QStringLiteral("mjpeg"), QStringLiteral("-disposition:v:0"), QStringLiteral("attached_pic"), path})
        ? path
        : QString();
}

// A failed run is recorded, but the function goes on; output that is not JSON gives an empty
// object.
QJsonObject probe(const QString &path)
{
    const TesselTest::ProgramResult result = TesselTest::runProgram(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"), QStringLiteral("json"),
            QStringLiteral("-show_format"), QStringLiteral("-show_streams"), path});
    EXPECT_TRUE(result.succeeded()) << result.describe();
    return QJsonDocument::fromJson(result.standardOutput).object();
}

// Returns all frames of the movie one after another, so frame i starts at i × width × height × 3.
// passthrough keeps ffmpeg from repeating or dropping frames to even out the rate. scaleOptions
// are joined to the scale filter with a colon.
QByteArray ffmpegFrames(const QString &path, int width, int height, const QString &scaleOptions)
{
    QString chain = QStringLiteral("scale=%1:%2").arg(width).arg(height);
    if (!scaleOptions.isEmpty())
        chain += QLatin1Char(':') + scaleOptions;
    QByteArray out;
    runFFmpeg({QStringLiteral("-i"), path, QStringLiteral("-vf"), chain, QStringLiteral("-fps_mode"),
                  QStringLiteral("passthrough"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")},
        &out);
    return out;
}

// The index counts from 0. The comma inside eq() is escaped because a bare one would end the
// filter and start the next in the chain.
QByteArray ffmpegSelectedFrame(const QString &path, int index, int width, int height)
{
    QByteArray out;
    runFFmpeg({QStringLiteral("-i"), path, QStringLiteral("-vf"),
                  QStringLiteral("select=eq(n\\,%1),scale=%2:%3").arg(index).arg(width).arg(height),
                  QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")},
        &out);
    return out;
}

// Works out 10 × log10(255² / mean squared error). If every byte is off by 1, the mean is 1 and
// the result about 48.1 dB. Both buffers must hold size bytes.
double psnr(const char *a, const char *b, std::size_t size)
{
    double sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const double d = double(static_cast<unsigned char>(a[i])) - double(static_cast<unsigned char>(b[i]));
        sum += d * d;
    }
    // Equal pictures would divide by zero; infinity passes any lower limit. A size of 0 ends here
    // too.
    if (sum == 0)
        return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 / (sum / double(size)));
}

MeanColour meanColour(const char *rgb, std::size_t size)
{
    MeanColour mean;
    // Bytes after the last whole pixel are left out: a size of 8 counts as two pixels.
    const std::size_t pixels = size / 3;
    for (std::size_t i = 0; i < pixels; ++i) {
        mean.red += static_cast<unsigned char>(rgb[i * 3]);
        mean.green += static_cast<unsigned char>(rgb[i * 3 + 1]);
        mean.blue += static_cast<unsigned char>(rgb[i * 3 + 2]);
    }
    // Without a whole pixel there is nothing to average, and dividing would give NaN.
    if (pixels > 0) {
        mean.red /= double(pixels);
        mean.green /= double(pixels);
        mean.blue /= double(pixels);
    }
    return mean;
}

} // namespace VideoTest
