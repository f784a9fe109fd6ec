#include "../Document/AnalysisStandIns.h"
#include "PoolTestSupport.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/TesselObjectDataCache.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TesselFFTFileFormat.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSemaphore>

#include <cmath>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

const QString noPhaseSentence
    = QStringLiteral(" Its recording isn't in the pool, so the file carries no phase and won't play.");

bool waitFor(const std::function<bool()> &condition)
{
    return TesselTest::waitUntil(condition, 20000);
}

TCByteBlock ramp(std::size_t count, float from, float step)
{
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = from + step * float(i);
    return TCByteBlock::copy(values.data(), values.size() * sizeof(float));
}

class FFTFileExportTest : public PoolTest
{
protected:
    std::shared_ptr<FFT> spectrum(const QString &id, std::uint64_t bins, std::uint64_t frames, bool withPhase)
    {
        auto fft = TesselObject::make<FFT>();
        fft->adoptIdentity(id);
        fft->setValueForKey(TCValue(id), TCKey("name"));
        fft->setBinCount(bins);
        fft->setSampleRate(48000);
        fft->setValueForKey(TCValue(static_cast<long long>((bins - 1) * 2)), TCKey("fftSize"));
        fft->setValueForKey(TCValue(static_cast<long long>((bins - 1) / 2)), TCKey("hopSize"));
        fft->setMagnitudeData(ramp(bins * frames, 0.25f, 0.5f));
        if (withPhase)
            fft->setPhaseData(ramp(bins * frames, -3.0f, 0.001f));
        addRoot(fft);
        return fft;
    }
    bool exportNow(const QString &id, const QString &path)
    {
        const QFuture<bool> done = pool().exportFFTFile(id, path);
        EXPECT_TRUE(waitFor([&] { return done.isFinished(); }));
        return done.isFinished() && done.resultCount() == 1 && done.result();
    }
    static QString sizeOf(const QString &path)
    {
        return TesselObjectDataCache::formattedByteCount(QFileInfo(path).size());
    }
    /// Collects each message the long-task list shows, once, in order.
    static QMetaObject::Connection watchProgressMessages(QStringList &messages)
    {
        return QObject::connect(&DocumentLoadProgress::shared(), &DocumentLoadProgress::changed, [&messages] {
            for (const DocumentLoadProgress::Entry &entry : DocumentLoadProgress::shared().entries())
                if (!messages.contains(entry.message))
                    messages.append(entry.message);
        });
    }
    static void dump(const TCByteBlock &block, const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(block.view().data(), block.view().size());
    }
};

TEST_F(FFTFileExportTest, OnlyASpectrumWithMagnitudesExports)
{
    auto envelope = TesselObject::make<Envelope>();
    envelope->adoptIdentity(QStringLiteral("ENV"));
    addRoot(envelope);
    auto empty = TesselObject::make<FFT>();
    empty->adoptIdentity(QStringLiteral("EMPTY"));
    addRoot(empty);
    const auto fft = spectrum(QStringLiteral("S"), 3, 2, false);
    EXPECT_FALSE(pool().canExportFFTFile(QStringLiteral("ENV")));
    EXPECT_FALSE(pool().canExportFFTFile(QStringLiteral("EMPTY")));
    EXPECT_TRUE(pool().canExportFFTFile(QStringLiteral("S")));

    const QString path = m_folder.filePath(QStringLiteral("env.tesselfft"));
    EXPECT_FALSE(exportNow(QStringLiteral("ENV"), path));
    EXPECT_EQ(notice(), QStringLiteral("Only an FFT can be exported as an FFT file."));
    EXPECT_FALSE(QFileInfo::exists(path));

    EXPECT_FALSE(exportNow(QStringLiteral("EMPTY"), path));
    EXPECT_EQ(notice(), QStringLiteral("That FFT has no spectrum to export yet.")) << "the writer's own message";
    EXPECT_FALSE(exportNow(QStringLiteral("S"), m_folder.filePath(QStringLiteral("no/such/folder/s.tesselfft"))));
    EXPECT_TRUE(notice() && !notice()->startsWith(u"Exported")) << notice().value_or(QString()).toStdString();
}

TEST_F(FFTFileExportTest, APhaseLessSpectrumWithoutItsRecordingIsWrittenWithAWarning)
{
    const auto fft = spectrum(QStringLiteral("Cello"), 5, 4, false);
    fft->setValueForKey(TCValue(QStringLiteral("gone.wav")), TCKey("audioFile"));
    QStringList messages;
    const QMetaObject::Connection watch = watchProgressMessages(messages);
    const QString path = m_folder.filePath(QStringLiteral("cello.tesselfft"));
    ASSERT_TRUE(exportNow(QStringLiteral("Cello"), path));
    QObject::disconnect(watch);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Writing the FFT file\u2026")});
    EXPECT_EQ(notice(),
        QStringLiteral("Exported \"Cello\" (") + sizeOf(path) + QStringLiteral(") to cello.tesselfft.")
            + noPhaseSentence);
    const std::optional<TesselFFTFileInfo> info = TesselFFTFileFormat::info(path);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->hasPhase);
    EXPECT_EQ(info->frameCount, 4);
}

TEST_F(FFTFileExportTest, APhaseLessSpectrumWithItsRecordingIsAnalysedFirst)
{
    const QString wav = m_folder.filePath(QStringLiteral("tone.wav"));
    const TesselTest::ProgramResult sox = TesselTest::runProgram(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("1"),
            wav, QStringLiteral("synth"), QStringLiteral("0.5"), QStringLiteral("sine"), QStringLiteral("440")});
    ASSERT_TRUE(sox.succeeded()) << sox.describe();
    AnalysisStandIns::Registration registration;
    auto audio = TesselObject::make<AudioFile>();
    audio->setValueForKey(TCValue(QStringLiteral("tone")), TCKey("name"));
    audio->setValueForKey(TCValue(wav), TCKey("filePath"));
    addRoot(audio);
    const auto fft = spectrum(QStringLiteral("Tone"), 1025, 3, false);
    fft->setValueForKey(TCValue(QStringLiteral("tone")), TCKey("audioFile"));
    fft->setValueForKey(TCValue(2048LL), TCKey("fftSize"));
    fft->setValueForKey(TCValue(512LL), TCKey("hopSize"));
    QStringList messages;
    const QMetaObject::Connection watch = watchProgressMessages(messages);
    const QString path = m_folder.filePath(QStringLiteral("tone.tesselfft"));
    ASSERT_TRUE(exportNow(QStringLiteral("Tone"), path));
    QObject::disconnect(watch);
    const qsizetype analysing = messages.indexOf(QStringLiteral("Analysing for the FFT file\u2026"));
    EXPECT_GE(analysing, 0) << messages.join(u'|').toStdString();
    EXPECT_GT(messages.indexOf(QStringLiteral("Writing the FFT file\u2026")), analysing);
    EXPECT_EQ(notice(), QStringLiteral("Exported \"Tone\" (") + sizeOf(path) + QStringLiteral(") to tone.tesselfft."));
    const std::optional<TesselFFTFileInfo> info = TesselFFTFileFormat::info(path);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->hasPhase);
    EXPECT_FALSE(fft->phaseData().isEmpty()) << "analysed in place";
}

TEST_F(FFTFileExportTest, TheFileIsTheSpectrumAsItWasWhenTheWriteBegan)
{
    const auto fft = spectrum(QStringLiteral("S"), 9, 6, true);
    fft->setChannelMagnitudeData({ramp(54, 1, 1), ramp(54, 2, 1)});
    fft->setChannelPhaseData({ramp(54, -1, 0.01f), ramp(54, -2, 0.01f)});
    const TCByteBlock magnitudes = fft->magnitudeData();
    const TCByteBlock phases = fft->phaseData();
    QSemaphore started;
    QSemaphore proceed;
    pool().fftFileWriteProbe = [&] {
        started.release();
        proceed.acquire();
    };
    const QString path = m_folder.filePath(QStringLiteral("s.tesselfft"));
    const QFuture<bool> done = pool().exportFFTFile(QStringLiteral("S"), path);
    ASSERT_TRUE(waitFor([&] { return started.available() > 0; }));
    // What the spectral editor or a recompute does meanwhile: new planes, the old ones released.
    fft->setMagnitudeData(ramp(18, 100, 1));
    fft->setPhaseData(TCByteBlock());
    fft->setBinCount(3);
    fft->setChannelMagnitudeData({});
    fft->setChannelPhaseData({});
    proceed.release();
    ASSERT_TRUE(waitFor([&] { return done.isFinished(); }));
    pool().fftFileWriteProbe = nullptr;
    ASSERT_TRUE(done.result()) << notice().value_or(QString()).toStdString();
    const std::optional<TesselFFTFileContents> read = TesselFFTFileFormat::readContents(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->binCount, 9u);
    EXPECT_EQ(read->magnitudes.view(), magnitudes.view());
    EXPECT_EQ(read->phases.view(), phases.view());
    ASSERT_EQ(read->channelMagnitudes.size(), 2u);
    EXPECT_EQ(read->channelPhases[1].view(), ramp(54, -2, 0.01f).view());
    EXPECT_FALSE(notice()->endsWith(noPhaseSentence)) << "the copy carried phases";
}

TEST_F(FFTFileExportTest, NumpyReadsTheWrittenPlanesBack)
{
    const auto fft = spectrum(QStringLiteral("Peer"), 17, 11, true);
    fft->setChannelMagnitudeData({ramp(187, 1, 0.1f), ramp(187, 2, 0.1f), ramp(187, 3, 0.1f)});
    fft->setChannelPhaseData({ramp(187, -1, 0.01f), ramp(187, -2, 0.01f), ramp(187, -3, 0.01f)});
    const QString path = m_folder.filePath(QStringLiteral("peer.tesselfft"));
    ASSERT_TRUE(exportNow(QStringLiteral("Peer"), path));
    QStringList planes;
    const auto keep = [&](const TCByteBlock &block) {
        const QString name = m_folder.filePath(QStringLiteral("plane%1.f32").arg(planes.size()));
        dump(block, name);
        planes.append(name);
    };
    keep(fft->magnitudeData());
    keep(fft->phaseData());
    for (std::size_t c = 0; c < 3; ++c) {
        keep(fft->channelMagnitudeData()[c]);
        keep(fft->channelPhaseData()[c]);
    }
    QFile script(QStringLiteral(TESSEL_SOURCE_DIR "/Tests/TesselApp/Pool/fft_file_peer.py"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const TesselTest::ProgramResult checked = TesselTest::runPython(
        QString::fromUtf8(script.readAll()), QStringList{path, QStringLiteral("17"), QStringLiteral("11")} + planes);
    ASSERT_TRUE(checked.succeeded()) << checked.describe();
    EXPECT_EQ(checked.standardOutput.trimmed(), QByteArray("ok"));
}

} // namespace
