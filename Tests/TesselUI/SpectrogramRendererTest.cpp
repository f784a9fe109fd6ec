// The spectrogram renderer: bin ranges, the level ramp, patches into a shared buffer, and every
// byte against an independent python peer on a synthetic snapshot.
#include "ContainerKinds/SpectrogramRenderer.h"

#include "TesselTestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace SpectrogramRenderer;

// Builds a snapshot whose loudest ridge climbs two bins per frame, so a swapped axis or a slipped
// frame shows up as wrong pixels. Magnitudes are stored frame after frame, with the bins as the
// inner loop. At 8000 Hz and an FFT size of 256 a bin spans 31.25 Hz, and 129 bins reach 4000 Hz.
// The small modulo term gives neighbouring bins different levels, so picking the wrong bin is
// visible too.
FFTSnapshot synthetic(int frames = 64, int bins = 129)
{
    QByteArray bytes;
    float loudest = 0;
    for (int f = 0; f < frames; ++f)
        for (int b = 0; b < bins; ++b) {
            const float m = float(std::exp(-0.002 * (b - 2 * f) * (b - 2 * f)) + 0.001 * ((f * 7 + b * 13) % 17));
            loudest = std::max(loudest, m);
            bytes.append(reinterpret_cast<const char *>(&m), sizeof m);
        }
    return FFTSnapshot(0, 1, 8000, 256, 128, bins, frames, bytes, loudest, std::nullopt, std::nullopt, 1);
}

// The picture covers 96 / 96 = 1 second from 0.02 s on. The linear window ends at 4000 Hz, the
// last bin of the snapshot.
Request request(FFTAxisScale scale, double contrast)
{
    Request r;
    r.snapshot = synthetic();
    r.scale = scale;
    r.width = 96;
    r.height = 80;
    r.geometry.size = QSizeF(r.width, r.height);
    r.geometry.pixelsPerSecond = 96;
    r.geometry.scrollSeconds = 0.02;
    r.geometry.valueWindow
        = scale == FFTAxisScale::log ? ContainerGeometry::ValueRange{40, 110} : ContainerGeometry::ValueRange{0, 4000};
    r.floorDB = -78;
    r.contrast = contrast;
    r.low = {0, 0, 0};
    r.mid = {0.9, 0.3, 0.1};
    r.high = {1, 1, 0.6};
    // The column range is half open: the second number is one past the last column drawn.
    r.columns = {0, r.width};
    return r;
}

// Sends the peer one line of JSON, a newline and then the raw magnitudes. Compact JSON contains no
// line break, so the first newline marks where the binary part begins. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value.
QByteArray peerPixels(const Request &r, const std::optional<QByteArray> &base)
{
    QFile script(QStringLiteral(TESSEL_TEST_SOURCE_DIR "/spectrogram_reference.py"));
    EXPECT_TRUE(script.open(QIODevice::ReadOnly));
    const auto triple = [](const RGB &c) { return QJsonArray{c[0], c[1], c[2]}; };
    QJsonObject header{{"frameCount", qint64(r.snapshot.frameCount)}, {"binCount", qint64(r.snapshot.binCount)},
        {"sampleRate", r.snapshot.sampleRate}, {"fftSize", r.snapshot.fftSize}, {"hopSize", r.snapshot.hopSize},
        {"start", r.snapshot.start}, {"width", r.width}, {"height", r.height}, {"lower", r.geometry.valueWindow.lower},
        {"upper", r.geometry.valueWindow.upper}, {"referenceHz", r.referenceHz},
        {"scale", r.scale == FFTAxisScale::log ? "log" : "linear"}, {"floorDB", r.floorDB}, {"contrast", r.contrast},
        {"low", triple(r.low)}, {"mid", triple(r.mid)}, {"high", triple(r.high)},
        {"columns", QJsonArray{r.columns.first, r.columns.second}}, {"pixelsPerSecond", r.geometry.pixelsPerSecond},
        {"scrollSeconds", r.geometry.scrollSeconds}};
    // Raw bytes do not fit in a JSON string, so the base travels as hex. Without a base the key is
    // left out.
    if (base)
        header.insert("base", QString::fromLatin1(base->toHex()));
    QByteArray input = QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' + r.snapshot.magnitudes;
    const TesselTest::ProgramResult result
        = TesselTest::runPython(QString::fromUtf8(script.readAll()), {}, input, 120000);
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    return result.standardOutput;
}

void expectWithinOne(const QByteArray &ours, const QByteArray &peer, const char *label)
{
    ASSERT_EQ(ours.size(), peer.size()) << label;
    int worst = 0;
    int drawn = 0;
    for (qsizetype i = 0; i < ours.size(); ++i) {
        // The cast to quint8 matters where char is signed: 255 against 0 would otherwise count as
        // -1 against 0, a difference of only 1.
        worst = std::max(worst, std::abs(int(quint8(ours[i])) - int(quint8(peer[i]))));
        // Every fourth byte is an alpha value. Counting the non-zero ones keeps two blank pictures
        // from passing as agreement.
        drawn += (i % 4 == 3 && ours[i] != 0);
    }
    EXPECT_LE(worst, 1) << label;
    EXPECT_GT(drawn, 500) << label;
}

TEST(SpectrogramRenderer, BytesAgreeWithThePythonPeer)
{
    for (FFTAxisScale scale : {FFTAxisScale::log, FFTAxisScale::linear})
        for (double contrast : {1.0, 2.0}) {
            const Request r = request(scale, contrast);
            const std::optional<Result> ours = render(r);
            ASSERT_TRUE(ours);
            expectWithinOne(ours->pixels, peerPixels(r, std::nullopt), "full");
            EXPECT_EQ(ours->image.format(), QImage::Format_RGBA8888);

            // A patch of columns 10 … 20 over a different base: only those columns change.
            Request patch = request(scale, contrast);
            // With 7 in every byte, a column outside the patch that was cleared to 0 would be off
            // by 7, beyond the tolerance of 1.
            QByteArray base(ours->pixels.size(), char(7));
            const QByteArray shared = base; // the cached image's bytes
            patch.into = shared;
            patch.columns = {10, 21};
            const std::optional<Result> patched = render(patch);
            ASSERT_TRUE(patched);
            EXPECT_EQ(shared, base) << "the cached buffer is never written";
            expectWithinOne(patched->pixels, peerPixels(patch, base), "patch");
        }
}

TEST(SpectrogramRenderer, BinRangesAndTheRamp)
{
    const FFTSnapshot s = synthetic();
    using Range = std::pair<std::int64_t, std::int64_t>;
    // 1000 / 31.25 is bin 32, so the exclusive end is 33.
    EXPECT_EQ(binRange(0, 1000, s), (Range{1, 33})); // DC never drawn
    EXPECT_EQ(binRange(500, 1000, s), (Range{16, 33}));
    // The span ends at 0.32 of a bin, yet it still gets one bin to read.
    EXPECT_EQ(binRange(0, 10, s), (Range{1, 2}));
    // The remaining spans hold no drawable bin: above the last bin at 4000 Hz, empty, not a
    // number, or ending at 0.
    EXPECT_EQ(binRange(5000, 9000, s), std::nullopt);
    EXPECT_EQ(binRange(100, 100, s), std::nullopt);
    EXPECT_EQ(binRange(0, std::nan(""), s), std::nullopt);
    EXPECT_EQ(binRange(-10, 0, s), std::nullopt);

    // One loud bin: high colour at 255; one just above the floor: nearly black at 38.
    FFTSnapshot two = synthetic(1, 129);
    QByteArray bytes(129 * 4, '\0');
    const float loud = 1;
    const float faint = float(std::pow(10.0, -77.99 / 20));
    // Bin 32 lies at 1000 Hz and bin 64 at 2000 Hz.
    std::memcpy(bytes.data() + 32 * 4, &loud, 4);
    std::memcpy(bytes.data() + 64 * 4, &faint, 4);
    two.magnitudes = bytes;
    // The peak must be replaced along with the bytes: the synthetic one is about 1.011, and the
    // faint bin has only 0.01 dB to spare above the floor of -78.
    two.maxMagnitude = 1;
    Request r = request(FFTAxisScale::linear, 1);
    r.snapshot = two;
    r.width = 1;
    // With 4000 rows for 4000 Hz a row is 1 Hz, and row 0 is the top of the window, so 1000 Hz is
    // read at row 3000.
    r.height = 4000;
    r.geometry.size = QSizeF(1, 4000);
    r.geometry.scrollSeconds = 0.01;
    r.geometry.pixelsPerSecond = 100;
    r.columns = {0, 1};
    const std::optional<Result> out = render(r);
    ASSERT_TRUE(out);
    const auto pixel = [&](double hz) {
        const int y = int(4000 - hz);
        return out->image.pixelColor(0, y);
    };
    EXPECT_EQ(pixel(1000).alpha(), 255);
    EXPECT_EQ(pixel(1000).red(), 255);
    EXPECT_EQ(pixel(2000).alpha(), 38);
    EXPECT_LE(pixel(2000).red(), 1);
    EXPECT_EQ(pixel(1500).alpha(), 0);

    // A magnitude buffer shorter than promised draws nothing.
    Request shortBuffer = request(FFTAxisScale::linear, 1);
    // Dropping four bytes removes a single float, the smallest shortfall in whole values. The
    // result still exists and has its full size, with zero in every byte.
    shortBuffer.snapshot.magnitudes.chop(4);
    const std::optional<Result> empty = render(shortBuffer);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->pixels.count('\0'), empty->pixels.size());
}

} // namespace
