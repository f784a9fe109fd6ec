/*
 * Exercises the fresh analysis of envelopes and FFTs from their audio, and how the result reaches
 * the object, its cache file and the load progress. Analysis functions are registered for as long
 * as a Registration object lives and record their runs. Work goes on away from the main thread, so
 * the helpers turn the event loop until the completion has come and no cache write is in flight;
 * reading a result earlier would race. The tests then compare the object, the files in the cache
 * folder, the log and the progress entries.
 */
#include "AnalysisStandIns.h"
#include "DocumentTestSupport.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Document/TesselObjectDataCache.h"
#include "TesselApp/Functions/AnalysisRegeneration.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Functions/TesselBatchItemFunctionContext.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

using namespace DocumentTesting;
namespace Cache = TesselObjectDataCache;
using AnalysisStandIns::Behaviour;

namespace {

// The block must copy, because the list's storage ends with the calling expression.
TCByteBlock floats(std::initializer_list<float> values)
{
    return TCByteBlock::copy(std::data(values), values.size() * sizeof(float));
}

std::vector<float> toFloats(const TCByteBlock &block)
{
    std::vector<float> out(block.size() / 4);
    // An empty vector or block may have a null data pointer, which memcpy must not be given even
    // for zero bytes.
    if (!out.empty())
        std::memcpy(out.data(), block.data(), out.size() * 4);
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The id is set by hand because cache files are named after it: ENV gives ENV.tenv, FFTA gives
// FFTA.tfft. An empty name leaves the object's name as it was made.
template <class T> std::shared_ptr<T> makeKind(const QString &id, const QString &name = {})
{
    auto object = TesselObject::make<T>();
    object->adoptIdentity(id);
    if (!name.isEmpty())
        object->setValueForKey(TCValue(name), TCKey("name"));
    return object;
}

// Turns the event loop while waiting, since completions and progress are delivered through it; a
// plain sleep would block what it waits for. The condition runs many times, and once more after
// the timeout, so it should have no side effects.
bool waitFor(const std::function<bool()> &condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

/// The warnings logged on the regeneration's category while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        lines().clear();
        // A message handler is a plain function pointer, so the lambda cannot capture the object
        // and writes to the static list instead. Messages of other categories are swallowed while
        // the capture lives.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            if (context.category != nullptr && qstrcmp(context.category, "de.dravolt.tessel.functions") == 0)
                lines().append(text);
        });
    }
    // Puts the former handler back, so the capture has to be a local that ends with its test or
    // case.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList &lines()
    {
        // One list serves all captures; the constructor empties it, which keeps the lines of an
        // earlier case out of the next.
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

/// Runs one regeneration to its end; answers its error.
template <class Target>
std::optional<QString> regenerate(TesselDocument &document, const std::shared_ptr<Target> &target,
    const TesselObjectPtr &audio, const std::shared_ptr<TesselBatchItemFunctionContext> &context = {})
{
    // The default context has a null id, so it belongs to no progress entry, and describes item 0
    // of 1.
    const auto used
        = context ? context : std::make_shared<TesselBatchItemFunctionContext>(QUuid(), 0, 1, QStringLiteral("Item"));
    bool done = false;
    std::optional<QString> error;
    // The closure refers to locals of this function, so the function must not return before the
    // completion has run; the wait below sees to that. The error is stored before done is set.
    const auto completion = [&](const std::optional<QString> &result) {
        error = result;
        done = true;
    };
    // The choice is made at compile time, because each call accepts one target type. Whatever
    // isn't an FFT goes to the envelope.
    if constexpr (std::is_same_v<Target, FFT>)
        AnalysisRegeneration::regenerateFFT(document, target, audio, used, completion);
    else
        AnalysisRegeneration::regenerateEnvelope(document, target, audio, used, completion);
    EXPECT_TRUE(waitFor([&] { return done; }));
    // The completion can come before the cache file is finished. Without this second wait a test
    // could read a missing or partial file.
    EXPECT_TRUE(waitFor([&] { return document.objectData().cacheWritesInFlight == 0; }));
    return error;
}

// Makes one second of stereo at 44100 Hz, with a 440 Hz sine in one channel and 660 Hz in the
// other. Success answers an empty string and failure sox's own description, so comparing with
// QString() prints the reason.
QString makeSoxAudio(const QString &path)
{
    const TesselTest::ProgramResult sox = TesselTest::runProgram(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
            path, QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440"),
            QStringLiteral("sine"), QStringLiteral("660")});
    return sox.succeeded() ? QString() : QString::fromStdString(sox.describe());
}

/// Notes whether the FFT it was given carries phases; whether it asks for them is set per test.
class ReadsTheSpectrum : public Function
{
    TESSEL_FUNCTION(ReadsTheSpectrum)

public:
    bool needsFFTPhase() const override { return wantsPhase; }
    void perform() override
    {
        // The cast gives null for a missing input or another kind, and sawPhase is then false.
        const auto fft = std::dynamic_pointer_cast<FFT>(objectForPurpose(QStringLiteral("source")));
        sawPhase = fft && !fft->phaseData().isEmpty();
    }
    // Both flags are static because the registry makes the instance that runs and the test has no
    // pointer to it. sawPhase is atomic since perform may run on another thread.
    static inline bool wantsPhase = false;
    static inline std::atomic<bool> sawPhase{false};
};

class RegenerationTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        m_path = m_folder.filePath(QStringLiteral("Piece.tessel"));
        // The trailing slash matters: the tests append file names to this path directly.
        m_cache = m_folder.filePath(QStringLiteral("Piece.tesselcache/"));
        // This is just a path. A test that needs real audio has to call makeSoxAudio first.
        m_wav = m_folder.filePath(QStringLiteral("t.wav"));
    }

    std::shared_ptr<AudioFile> addAudio(TesselDocument &document, const QString &path)
    {
        // The name is "t.wav" whatever file the path leads to. The audioFile settings refer to
        // this name, and the log messages quote it.
        auto audio = makeKind<AudioFile>(QStringLiteral("AUDIO"), QStringLiteral("t.wav"));
        audio->setFilePath(path);
        document.model().objects().push_back(audio);
        return audio;
    }

    QString m_path;
    QString m_cache;
    QString m_wav;
};

} // namespace

TEST(BatchItemFunctionContext, ProgressFillsTheItemsSlot)
{
    DocumentLoadProgress &progress = DocumentLoadProgress::shared();
    struct Case
    {
        qint64 index, count;
        double fraction;
        const char *task;
        qint64 completed;
        const char *message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each item owns 1000 units, and its analysis fills the first 900: completed is index * 1000 +
    // round(fraction * 900). Item 0 at 0.5 gives 450. Fractions are held between 0 and 1, so 1.5
    // on item 2 gives 2000 + 900, and -0.2 and NaN count as 0. Without a task the message stays as
    // it was.
    const QList<Case> cases{
        {0, 4, 0.5, "Transforming", 450, "Voice: Transforming"},
        {2, 4, 1.5, nullptr, 2900, "start"},
        {1, 3, -0.2, nullptr, 1000, "start"},
        {3, 4, nan, nullptr, 3000, "start"},
        {0, 1, 0.0005, nullptr, 0, "start"}, // 0.45 rounds down
        {0, 1, 0.00056, nullptr, 1, "start"}, // 0.504 rounds up
        {1, 2, 1.0 / 3.0, nullptr, 1300, "start"},
    };
    for (const Case &c : cases) {
        const QUuid id = progress.begin(QStringLiteral("Piece.tessel"), QStringLiteral("start"));
        TesselBatchItemFunctionContext context(id, c.index, c.count, QStringLiteral("Voice"));
        context.reportProgress(c.fraction, c.task ? QString::fromLatin1(c.task) : QString());
        // The report arrives through the event loop, so the test waits until the total shows that
        // it has been taken in.
        ASSERT_TRUE(waitFor([&] { return progress.entries().last().total == c.count * 1000; }));
        EXPECT_EQ(progress.entries().last().completed, c.completed) << c.fraction;
        EXPECT_EQ(progress.entries().last().message, QString::fromLatin1(c.message));
        // Each case closes its entry, so that the last entry is the one of the case at hand.
        progress.finish(id);
    }

    // From a pool thread, as functions call it; an indeterminate task is progress 0 with the task;
    // ending changes nothing and closes nothing.
    const QUuid id = progress.begin(QStringLiteral("Piece.tessel"), QStringLiteral("start"));
    // Item 2 of 5 owns the units from 2000 to 3000 of 5000.
    auto context = std::make_shared<TesselBatchItemFunctionContext>(id, 2, 5, QStringLiteral("Env"));
    // The first call stands for 2000 + 810; the indeterminate task then takes the value back to
    // 2000 and sets its own message. Ending must leave both as they are.
    QtConcurrent::run([context] {
        context->reportProgress(0.9, QStringLiteral("Measuring"));
        context->reportIndeterminateTask(QStringLiteral("Reading"));
        context->endProgress();
    }).waitForFinished();
    ASSERT_TRUE(waitFor([&] { return progress.entries().last().message == u"Env: Reading"; }));
    EXPECT_EQ(progress.entries().last().completed, 2000);
    EXPECT_EQ(progress.entries().last().total, 5000);
    progress.finish(id);
    EXPECT_TRUE(waitFor([&] {
        const auto entries = progress.entries();
        return std::none_of(entries.begin(), entries.end(), [&](const auto &entry) { return entry.id == id; });
    }));

    // Errors are collected in order and an empty one is skipped. This works after the progress
    // entry is finished, as the two are independent.
    context->reportError(QStringLiteral("first"));
    context->reportError(QString());
    context->reportError(QStringLiteral("second"));
    context->reportNotice(QStringLiteral("note"));
    EXPECT_EQ(context->reportedErrors(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(context->reportedNotices(), QStringList{QStringLiteral("note")});
    const TesselObjectPtr made = context->makeObjectOfType(QStringLiteral("Envelope"));
    EXPECT_TRUE(std::dynamic_pointer_cast<Envelope>(made));
    // A batch item offers no output file and no timeline offset, so both answers are empty.
    EXPECT_FALSE(context->requestOutputFileOfType(QStringLiteral("wav")));
    EXPECT_FALSE(context->timelineOffsetForInputPurpose(QStringLiteral("source")));
}

TEST(AnalysisRegeneration, ParametersFromTheObjectsSettings)
{
    struct FFTCase
    {
        const char *what;
        TCValue fftSize, hopSize;
        long long wantSize, wantOverlap;
    };
    // The overlap is the size divided by the hop, cut to a whole number and at least 1: 1024 / 300
    // gives 3, while 2048 / 4096 would give 0 and becomes 1. A hop that is missing or below 1
    // gives 4, and a missing size gives 2048. A hop stored as text counts like a number.
    const QList<FFTCase> ffts{
        {"hop 512", TCValue(2048LL), TCValue(512LL), 2048, 4},
        {"hop equal to the size", TCValue(2048LL), TCValue(2048LL), 2048, 1},
        {"hop above the size", TCValue(2048LL), TCValue(4096LL), 2048, 1},
        {"hop 0", TCValue(2048LL), TCValue(0LL), 2048, 4},
        {"hop below 1", TCValue(2048LL), TCValue(0.5), 2048, 4},
        {"no hop", TCValue(2048LL), TCValue(), 2048, 4},
        {"text hop", TCValue(1024LL), TCValue(QStringLiteral("256")), 1024, 4},
        {"uneven hop", TCValue(1024LL), TCValue(300LL), 1024, 3},
        {"real hop", TCValue(1024LL), TCValue(256.0), 1024, 4},
        {"no size", TCValue(), TCValue(1024LL), 2048, 2},
        {"tiny size", TCValue(2LL), TCValue(), 2, 4},
    };
    for (const FFTCase &c : ffts) {
        auto fft = TesselObject::make<FFT>();
        // A null in the table leaves the key unset, so these cases test an absent setting rather
        // than a stored null.
        if (!c.fftSize.isNull())
            fft->setValueForKey(c.fftSize, TCKey("fftSize"));
        if (!c.hopSize.isNull())
            fft->setValueForKey(c.hopSize, TCKey("hopSize"));
        const TCDictionary parameters = AnalysisRegeneration::fftParameters(*fft);
        EXPECT_EQ(parameters.value(u"fftSize"), TCValue(c.wantSize)) << c.what;
        EXPECT_EQ(parameters.value(u"overlap"), TCValue(c.wantOverlap)) << c.what;
        EXPECT_EQ(parameters.value(u"window"), TCValue(QStringLiteral("Hann"))) << c.what;
        EXPECT_EQ(parameters.value(u"channels"), TCValue(QStringLiteral("all"))) << c.what;
        EXPECT_EQ(parameters.value(u"channelMode"), TCValue(QStringLiteral("mixed"))) << c.what;
        EXPECT_EQ(parameters.value(u"normalize"), TCValue(false)) << c.what;
        // The width belongs in the parameters when the object has one; here it must be absent and
        // not null.
        EXPECT_FALSE(parameters.contains(u"gaussWidth")) << c.what;
    }

    auto shaped = TesselObject::make<FFT>();
    shaped->setValueForKey(TCValue(QStringLiteral("Gauss")), TCKey("windowType"));
    shaped->setValueForKey(TCValue(2.5), TCKey("gaussWidth"));
    // The two channel keys do different work: audioChannels is passed on as the text "2", while a
    // channels value of 2 turns the mode from mixed to separate.
    shaped->setValueForKey(TCValue(2LL), TCKey("audioChannels"));
    shaped->setValueForKey(TCValue(2LL), TCKey("channels"));
    // The setting is stored as the number 1 but has to go out as a boolean.
    shaped->setValueForKey(TCValue(1LL), TCKey("normalized"));
    const TCDictionary p = AnalysisRegeneration::fftParameters(*shaped);
    EXPECT_EQ(p.value(u"window"), TCValue(QStringLiteral("Gauss")));
    EXPECT_EQ(p.value(u"gaussWidth"), TCValue(2.5));
    EXPECT_EQ(p.value(u"channels"), TCValue(QStringLiteral("2")));
    EXPECT_EQ(p.value(u"channelMode"), TCValue(QStringLiteral("separate")));
    EXPECT_EQ(p.value(u"normalize"), TCValue(true));

    struct EnvelopeCase
    {
        const char *what;
        TCValue channels, window, measure;
        TCValue wantChannels, wantWindow, wantAggregation;
    };
    // An empty expectation means that the parameter is left out, so the analysis uses its own
    // default. That holds for a window of zero or less and for an empty measure. Channels go out
    // as text without a fraction, 3.0 as "3", and an integer window becomes a real, 2 as 2.0.
    const QList<EnvelopeCase> envelopes{
        {"nothing set", {}, {}, {}, TCValue(QStringLiteral("all")), {}, {}},
        {"text channels", TCValue(QStringLiteral("1-2")), TCValue(0.05), TCValue(QStringLiteral("rms")),
            TCValue(QStringLiteral("1-2")), TCValue(0.05), TCValue(QStringLiteral("rms"))},
        {"number channels, zero window, empty measure", TCValue(1LL), TCValue(0LL), TCValue(QString()),
            TCValue(QStringLiteral("1")), {}, {}},
        {"integral real channels, integer window", TCValue(3.0), TCValue(2LL), {}, TCValue(QStringLiteral("3")),
            TCValue(2.0), {}},
        {"negative window", {}, TCValue(-1.0), {}, TCValue(QStringLiteral("all")), {}, {}},
    };
    for (const EnvelopeCase &c : envelopes) {
        auto envelope = TesselObject::make<Envelope>();
        if (!c.channels.isNull())
            envelope->setValueForKey(c.channels, TCKey("audioChannels"));
        if (!c.window.isNull())
            envelope->setValueForKey(c.window, TCKey("envelopeWindow"));
        if (!c.measure.isNull())
            envelope->setValueForKey(c.measure, TCKey("envelopeMeasure"));
        const TCDictionary parameters = AnalysisRegeneration::envelopeParameters(*envelope);
        EXPECT_EQ(parameters.value(u"channels"), c.wantChannels) << c.what;
        EXPECT_EQ(parameters.value(u"window"), c.wantWindow) << c.what;
        EXPECT_EQ(parameters.value(u"aggregation"), c.wantAggregation) << c.what;
    }
}

TEST_F(RegenerationTest, SoxAudioIsAnalysedIntoTheTargetsAndTheirCacheFiles)
{
    ASSERT_EQ(makeSoxAudio(m_wav), QString());
    TesselDocument document;
    // The document needs a location, because its cache folder lies beside it.
    document.setCurrentDocumentURL(m_path);
    const auto audio = addAudio(document, m_wav);
    auto envelope = makeKind<Envelope>(QStringLiteral("ENV"), QStringLiteral("Env"));
    envelope->setValueForKey(TCValue(0.25), TCKey("envelopeWindow"));
    // A key that has nothing to do with the analysis must survive the replacement of the data.
    envelope->setValueForKey(TCValue(QStringLiteral("kept")), TCKey("note"));
    auto fft = makeKind<FFT>(QStringLiteral("FFTA"), QStringLiteral("Analysis"));
    fft->setValueForKey(TCValue(1024LL), TCKey("fftSize"));
    fft->setValueForKey(TCValue(256LL), TCKey("hopSize"));
    fft->setValueForKey(TCValue(QStringLiteral("Hamming")), TCKey("windowType"));
    // Two stale phases are planted so that the size check below can tell new phases from old ones.
    fft->setPhaseData(floats({1, 2}));
    document.model().objects().push_back(envelope);
    document.model().objects().push_back(fft);

    const AnalysisStandIns::Registration analyses;
    EXPECT_EQ(regenerate(document, envelope, audio), std::nullopt);
    // Four windows of a quarter second, each near the peak of the two sines.
    const std::vector<float> peaks = toFloats(envelope->sampleData());
    ASSERT_EQ(peaks.size(), 4u);
    for (const float peak : peaks)
        EXPECT_GT(peak, 0.5f);
    EXPECT_EQ(envelope->valueForKey(u"envelopeWindow"), TCValue(0.25));
    // No measure was set, so "peak" comes from the analysis output, as the sample rate does.
    EXPECT_EQ(envelope->valueForKey(u"envelopeMeasure"), TCValue(QStringLiteral("peak")));
    EXPECT_EQ(envelope->valueForKey(u"sampleRate"), TCValue(44100.0));
    EXPECT_EQ(envelope->valueForKey(u"note"), TCValue(QStringLiteral("kept")));
    EXPECT_EQ(envelope->uuid(), QStringLiteral("ENV"));
    // The cache file holds the new samples to their 16-bit steps, and counts as written.
    const TCByteBlock stored
        = Cache::unpackEnvelope(TCByteBlock::fromByteArray(readAll(m_cache + QStringLiteral("ENV.tenv"))));
    ASSERT_EQ(toFloats(stored).size(), 4u);
    EXPECT_NEAR(toFloats(stored)[0], peaks[0], peaks[0] / 30000);
    // The write was recorded against these samples, so a following save can skip this file.
    EXPECT_FALSE(document.objectData().cacheNeedsWriting(QStringLiteral("ENV"), {envelope->sampleData()}, m_cache));

    EXPECT_EQ(regenerate(document, fft, audio), std::nullopt);
    // An FFT of 1024 points has 1024 / 2 + 1 = 513 bins.
    EXPECT_EQ(fft->binCount(), 513u);
    EXPECT_EQ(fft->sampleRate(), 44100);
    EXPECT_EQ(fft->valueForKey(u"fftSize"), TCValue(1024LL));
    EXPECT_EQ(fft->valueForKey(u"hopSize"), TCValue(256LL));
    EXPECT_FALSE(fft->hasValueForKey(u"windowType")); // the output has none
    // Counts the whole windows that fit into one second: (44100 - 1024) / 256 is 168, plus the
    // first one makes 169. Each plane is then 169 * 513 * 4 = 346788 bytes.
    const std::uint64_t frames = (44100 - 1024) / 256 + 1;
    EXPECT_EQ(fft->magnitudeData().size(), frames * 513 * 4);
    EXPECT_EQ(fft->phaseData().size(), frames * 513 * 4); // the new phases, not the old two
    // Magnitudes only in the file: form A, the rate and the plane.
    const QByteArray file = readAll(m_cache + QStringLiteral("FFTA.tfft"));
    // Eight bytes come before the plane, so the file has 346796. Phases would double the plane and
    // show here at once.
    EXPECT_EQ(std::uint64_t(file.size()), 8 + fft->magnitudeData().size());
    const auto read = Cache::unpackFFTCacheData(TCByteBlock::fromByteArray(file));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->phaseData.isNull());
    EXPECT_EQ(read->magnitudeData, fft->magnitudeData());

    const QList<AnalysisStandIns::Run> runs = AnalysisStandIns::runs();
    // Must stop the test on a mismatch, because the entries are read by index below.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].parameters.value(u"window"), TCValue(0.25));
    EXPECT_EQ(runs[1].parameters.value(u"overlap"), TCValue(4LL));
    EXPECT_EQ(runs[1].parameters.value(u"window"), TCValue(QStringLiteral("Hamming")));
    for (const AnalysisStandIns::Run &run : runs) {
        // The analysis gets a copy of the audio object under the same name. It runs on another
        // thread, where the document's own object must not be shared with it.
        EXPECT_FALSE(run.onMainThread);
        EXPECT_NE(run.source, audio);
        EXPECT_EQ(run.sourceName, QStringLiteral("t.wav"));
    }
}

// A run re-analyses an FFT that lacks its phases only for a function that reads them, and only once.
TEST_F(RegenerationTest, AnFFTInputIsAnalysedForPhaseOnlyWhenTheFunctionNeedsIt)
{
    ASSERT_EQ(makeSoxAudio(m_wav), QString());
    TesselDocument document;
    document.setCurrentDocumentURL(m_path);
    addAudio(document, m_wav);
    auto fft = makeKind<FFT>(QStringLiteral("FFTA"), QStringLiteral("Analysis"));
    // The FFT finds its audio through this name, which matches the one addAudio gives.
    fft->setValueForKey(TCValue(QStringLiteral("t.wav")), TCKey("audioFile"));
    fft->setValueForKey(TCValue(1024LL), TCKey("fftSize"));
    fft->setValueForKey(TCValue(256LL), TCKey("hopSize"));
    // It starts with magnitudes and no phases, the state in which a function that reads phases
    // needs a new analysis.
    fft->setMagnitudeData(floats({1, 2}));
    document.model().objects().push_back(fft);
    // The object was pushed straight into the model, so the index is reset before the run looks
    // FFTA up by its id.
    document.resetObjectIndex();
    const AnalysisStandIns::Registration analyses;
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<ReadsTheSpectrum>());
    const auto run = [&](bool wantsPhase) {
        // Both flags are set before the run starts; a value left from an earlier run would
        // otherwise pass for this one's answer.
        ReadsTheSpectrum::wantsPhase = wantsPhase;
        ReadsTheSpectrum::sawPhase = false;
        const QFuture<void> done = document.functions().runFunction(
            QStringLiteral("ReadsTheSpectrum"), {}, {{"source", FunctionInputChoice::object("FFTA")}});
        EXPECT_TRUE(waitFor([&] { return done.isFinished(); }));
        EXPECT_TRUE(waitFor([&] { return document.objectData().cacheWritesInFlight == 0; }));
        EXPECT_TRUE(TesselFunctionRegistry::isRegistered(QStringLiteral("ReadsTheSpectrum")));
        return bool(ReadsTheSpectrum::sawPhase);
    };

    // The three runs build on each other: the first must leave the phases empty, the second fills
    // them and the third finds them there.
    EXPECT_FALSE(run(false));
    EXPECT_TRUE(AnalysisStandIns::runs().isEmpty()) << "magnitudes are enough";
    EXPECT_TRUE(fft->phaseData().isEmpty());

    EXPECT_TRUE(run(true)) << "the copy it was given carries the new phases";
    ASSERT_EQ(AnalysisStandIns::runs().size(), 1);
    EXPECT_EQ(AnalysisStandIns::runs()[0].sourceName, QStringLiteral("t.wav"));
    // The document's own FFT has received the phases too, and not just the copy for the function.
    // That is why the next run needs no analysis.
    EXPECT_FALSE(fft->phaseData().isEmpty());
    EXPECT_EQ(fft->uuid(), QStringLiteral("FFTA"));

    EXPECT_TRUE(run(true));
    EXPECT_EQ(AnalysisStandIns::runs().size(), 1) << "analysed once";
}

TEST_F(RegenerationTest, FailuresLeaveTheTargetAndAreLogged)
{
    TesselDocument document;
    document.setCurrentDocumentURL(m_path);
    // The path leads to no file, yet the object is still named "t.wav", which is the name the
    // messages quote.
    const auto audio = addAudio(document, m_folder.filePath(QStringLiteral("missing.wav")));
    auto envelope = makeKind<Envelope>(QStringLiteral("ENV"), QStringLiteral("Env"));
    envelope->setSampleData(floats({0.5f}));
    auto fft = makeKind<FFT>(QStringLiteral("FFTA"));
    fft->removeObjectForKey(TCKey("name")); // the log names it by its id then
    fft->setMagnitudeData(floats({3}));
    // The old data is held apart, so each case can show that a failure left the target as it was.
    const TCByteBlock oldSamples = envelope->sampleData();
    const TCByteBlock oldMagnitudes = fft->magnitudeData();

    struct Case
    {
        const char *what;
        Behaviour behaviour;
        bool registered;
        QString envelopeError, fftError;
    };
    // An output of the wrong kind is treated like no output at all, so both give the same message.
    const QList<Case> cases{
        {"not registered", Behaviour::analyse, false, QStringLiteral("Audio2Envelope isn't registered"),
            QStringLiteral("Audio2FFT isn't registered")},
        {"reported error", Behaviour::fail, true, QStringLiteral("failed"), QStringLiteral("failed")},
        {"no output", Behaviour::nothing, true, QStringLiteral("no output produced"),
            QStringLiteral("no output produced")},
        {"wrong kind", Behaviour::wrongKind, true, QStringLiteral("no output produced"),
            QStringLiteral("no output produced")},
    };
    for (const Case &c : cases) {
        // Registration and capture live for one pass of the loop, so each case starts with its own
        // behaviour and an empty log.
        const AnalysisStandIns::Registration analyses(c.behaviour, c.registered, c.registered);
        const LogCapture log;
        EXPECT_EQ(regenerate(document, envelope, audio), c.envelopeError) << c.what;
        EXPECT_EQ(regenerate(document, fft, audio), c.fftError) << c.what;
        // Exactly two lines are expected, the envelope's first. Each carries the same error that
        // the completion received.
        const QStringList want{
            QStringLiteral("Tessel: couldn't regenerate the envelope for \"Env\" from \"t.wav\" \u2014 ")
                + c.envelopeError,
            QStringLiteral("Tessel: couldn't regenerate the FFT for \"FFTA\" from \"t.wav\" \u2014 ") + c.fftError};
        // The lines are joined into one plain string so that a mismatch prints as readable text.
        EXPECT_EQ(LogCapture::lines().join(u'\n').toStdString(), want.join(u'\n').toStdString()) << c.what;
        EXPECT_EQ(envelope->sampleData(), oldSamples) << c.what;
        EXPECT_EQ(fft->magnitudeData(), oldMagnitudes) << c.what;
    }
    // An audio file that cannot be decoded: the decoder's own message comes back.
    const AnalysisStandIns::Registration analyses;
    const std::optional<QString> error = regenerate(document, envelope, audio);
    ASSERT_TRUE(error);
    EXPECT_NE(*error, QStringLiteral("no output produced"));
    EXPECT_EQ(envelope->sampleData(), oldSamples);
    // None of the failures above may have created the cache folder.
    EXPECT_FALSE(QFileInfo::exists(m_cache));
}

TEST_F(RegenerationTest, NeverSavedDocumentsAndUnsafeIdsWriteNoFile)
{
    TesselDocument document;
    const auto audio = addAudio(document, m_wav);
    // The fixed behaviour answers set values, 0.75 for an envelope and 9 for an FFT, and needs no
    // audio: t.wav isn't created in this test.
    const AnalysisStandIns::Registration analyses(Behaviour::fixed);
    auto envelope = makeKind<Envelope>(QStringLiteral("ENV"));
    EXPECT_EQ(regenerate(document, envelope, audio), std::nullopt);
    EXPECT_EQ(toFloats(envelope->sampleData()), std::vector<float>{0.75f});
    // Without a document location there is nowhere to write, and no record may claim otherwise.
    // The object still gets its samples.
    EXPECT_TRUE(document.objectData().writtenCacheData.isEmpty());

    document.setCurrentDocumentURL(m_path);
    // Appended to the cache folder, this id would lead to x.tfft in the folder above, outside the
    // cache. The data goes to the object, but no file is written at either place.
    auto escaping = makeKind<FFT>(QStringLiteral("../x"));
    EXPECT_EQ(regenerate(document, escaping, audio), std::nullopt);
    EXPECT_EQ(escaping->magnitudeData(), floats({9}));
    EXPECT_FALSE(QFileInfo::exists(m_cache));
    EXPECT_FALSE(QFileInfo::exists(m_folder.filePath(QStringLiteral("x.tfft"))));
}

TEST_F(RegenerationTest, ASaveBetweenAnalysisAndItsFileIsWrittenAgain)
{
    // The object changed and was saved while its re-analysed data was on the way to the file:
    // whichever write lands last, the record is dropped and the next save writes the current data.
    TesselDocument document;
    document.setCurrentDocumentURL(m_path);
    const auto audio = addAudio(document, m_wav);
    const AnalysisStandIns::Registration analyses(Behaviour::fixed);
    auto envelope = makeKind<Envelope>(QStringLiteral("ENV"));
    envelope->setSampleData(floats({0.5f}));
    document.model().objects().push_back(envelope);
    // A first save puts 0.5 on disk and on record, so what follows changes an object whose cache
    // file is known.
    ASSERT_TRUE(document.snapshot(m_path));
    bool done = false;
    AnalysisRegeneration::regenerateEnvelope(document, envelope, audio,
        std::make_shared<TesselBatchItemFunctionContext>(QUuid(), 0, 1, QStringLiteral("Env")),
        [&](const std::optional<QString> &) {
            done = true;
            // The analysis has just delivered 0.75. Setting 0.25 and saving inside the completion
            // makes two writes compete for ENV.tenv.
            envelope->setSampleData(floats({0.25f}));
            EXPECT_TRUE(document.snapshot(m_path));
        });
    // Both conditions are needed, since a write may still be running after the completion.
    ASSERT_TRUE(waitFor([&] { return done && document.objectData().cacheWritesInFlight == 0; }));
    // With the record dropped, the file counts as out of date even if the save's 0.25 happened to
    // land last.
    EXPECT_TRUE(document.objectData().cacheNeedsWriting(QStringLiteral("ENV"), {envelope->sampleData()}, m_cache));
    ASSERT_TRUE(document.snapshot(m_path));
    const std::vector<float> stored
        = toFloats(Cache::unpackEnvelope(TCByteBlock::fromByteArray(readAll(m_cache + QStringLiteral("ENV.tenv")))));
    ASSERT_EQ(stored.size(), 1u);
    // The final save has to leave 0.25 on disk, neither the analysed 0.75 nor the first 0.5.
    EXPECT_NEAR(stored[0], 0.25f, 1e-6);
}

TEST_F(RegenerationTest, ReopeningReanalysesFromSoxAudioAndReportsTheRest)
{
    ASSERT_EQ(makeSoxAudio(m_wav), QString());
    TesselDocument document;
    const auto audio = addAudio(document, m_wav);
    // No window is set, so the analysis uses its default, which gives ten samples for the one
    // second of audio.
    auto envelope = makeKind<Envelope>(QStringLiteral("ENV"), QStringLiteral("Env"));
    envelope->setSampleData(floats({0.5f}));
    envelope->setValueForKey(TCValue(QStringLiteral("t.wav")), TCKey("audioFile"));
    auto plain = makeKind<FFT>(QStringLiteral("PLAIN"), QStringLiteral("Plain"));
    plain->setMagnitudeData(floats({1, 2, 3}));
    plain->setValueForKey(TCValue(512LL), TCKey("fftSize"));
    plain->setValueForKey(TCValue(QStringLiteral("t.wav")), TCKey("audioFile"));
    auto edited = makeKind<FFT>(QStringLiteral("EDIT"), QStringLiteral("Voice"));
    edited->setMagnitudeData(floats({4, 5}));
    edited->setPhaseData(floats({6, 7}));
    // An edited spectrum can't be recovered from the audio, because a new analysis would lose the
    // edits. It has to come back empty and with a notice.
    edited->setIsEdited(true);
    edited->setValueForKey(TCValue(QStringLiteral("t.wav")), TCKey("audioFile"));
    // The order in the model is the order of the jobs: the envelope gets the slot from 0, "Plain"
    // from 1000 and "Voice" from 2000.
    for (TesselObjectPtr object : std::initializer_list<TesselObjectPtr>{envelope, plain, edited})
        document.model().objects().push_back(object);
    const std::optional<QByteArray> bytes = document.snapshot(m_path);
    ASSERT_TRUE(bytes);
    std::unique_ptr<TesselDocument> reopened = TesselDocument::fromData(*bytes);
    ASSERT_TRUE(reopened);
    // The snapshot has written the cache files. Removing them leaves the reopened document with
    // settings and no data.
    QDir(m_cache).removeRecursively();

    const AnalysisStandIns::Registration analyses;
    // The analyses report into the hydration's entry, inside each job's slot.
    QList<std::pair<qint64, QString>> seen;
    const auto connection = QObject::connect(&DocumentLoadProgress::shared(), &DocumentLoadProgress::changed, [&] {
        const auto entries = DocumentLoadProgress::shared().entries();
        if (!entries.isEmpty())
            seen.append({entries.first().completed, entries.first().message});
    });
    bool done = false;
    reopened->objectData().hydrateCachedDataIfNeeded(m_path, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done && reopened->objectData().cacheWritesInFlight == 0; }));
    // The progress object is shared and outlives this test, while the lambda refers to the local
    // list, so the connection must end here.
    QObject::disconnect(connection);

    // Looks in the reopened model, whose objects are new ones; the variables above still point
    // into the first document. An unknown id answers null.
    const auto find = [&](const QString &id) {
        for (const TesselObjectPtr &o : reopened->model().objects())
            if (o->uuid() == id)
                return o;
        return TesselObjectPtr();
    };
    const auto env = std::dynamic_pointer_cast<Envelope>(find(QStringLiteral("ENV")));
    ASSERT_EQ(toFloats(env->sampleData()).size(), 10u);
    const auto spectrum = std::dynamic_pointer_cast<FFT>(find(QStringLiteral("PLAIN")));
    // 512 / 2 + 1 gives 257 bins. With no hop set the overlap is 4, so the hop is 512 / 4 = 128,
    // and (44100 - 512) / 128 + 1 makes 341 frames.
    EXPECT_EQ(spectrum->binCount(), 257u);
    EXPECT_EQ(spectrum->magnitudeData().size(), ((44100 - 512) / 128 + 1) * 257 * 4u);
    EXPECT_TRUE(std::dynamic_pointer_cast<FFT>(find(QStringLiteral("EDIT")))->magnitudeData().isNull());
    EXPECT_EQ(reopened->notices().functionNotice(),
        QStringLiteral("\"Voice\" was edited and its cached spectrum is missing \u2014 it is empty, and was not "
                       "re-analysed."));
    EXPECT_TRUE(QFileInfo::exists(m_cache + QStringLiteral("ENV.tenv")));
    EXPECT_TRUE(QFileInfo::exists(m_cache + QStringLiteral("PLAIN.tfft")));
    // Nothing may be written for the edited FFT, or an empty file would stand in the place of its
    // lost data.
    EXPECT_FALSE(QFileInfo::exists(m_cache + QStringLiteral("EDIT.tfft")));

    // The lower bound is excluded, so an entry at the very start of a slot doesn't count as
    // progress made inside it.
    const auto within = [&](qint64 low, qint64 high, const QString &message) {
        return std::any_of(seen.begin(), seen.end(),
            [&](const auto &entry) { return entry.first > low && entry.first <= high && entry.second == message; });
    };
    EXPECT_TRUE(within(0, 900, QStringLiteral("Env: Measuring")));
    // The lambda is called at once and lists what was seen, but the text is built only if the
    // check fails.
    EXPECT_TRUE(within(1000, 1900, QStringLiteral("Plain: Transforming"))) << [&] {
        std::string all;
        for (const auto &entry : seen)
            all += std::to_string(entry.first) + " " + entry.second.toStdString() + "\n";
        return all;
    }();
    // Three jobs of 1000 units each: the edited FFT counts as done although it wasn't analysed.
    EXPECT_EQ(seen.last().first, 3000);
}

TEST_F(RegenerationTest, ClosingDuringHydrationEndsItsProgressEntry)
{
    // Without a folder the first job starts its analysis at once; the document closes while it runs.
    ASSERT_EQ(makeSoxAudio(m_wav), QString());
    const AnalysisStandIns::Registration analyses;
    auto document = std::make_unique<TesselDocument>();
    addAudio(*document, m_wav);
    auto envelope = makeKind<Envelope>(QStringLiteral("ENV"), QStringLiteral("Env"));
    envelope->setValueForKey(TCValue(QStringLiteral("t.wav")), TCKey("audioFile"));
    document->model().objects().push_back(envelope);
    bool done = false;
    document->objectData().hydrateCachedDataIfNeeded(std::nullopt, [&] { done = true; });
    // Counts entries by file name; a document without a location is shown as "Untitled".
    const auto untitled = [] {
        const auto entries = DocumentLoadProgress::shared().entries();
        return std::count_if(
            entries.begin(), entries.end(), [](const auto &entry) { return entry.fileName == u"Untitled"; });
    };
    // The entry has to exist as soon as the call returns, before the event loop has turned.
    ASSERT_EQ(untitled(), 1);
    // Destroys the document while its analysis may still be running, and its entry has to be gone
    // directly afterwards.
    document.reset();
    EXPECT_EQ(untitled(), 0);
    // Gives late results time to arrive. They must neither call the completion of the closed
    // document nor bring its entry back.
    spin(50);
    EXPECT_FALSE(done);
    EXPECT_EQ(untitled(), 0);
}
