#include "PoolTestSupport.h"

#include "TesselApp/Document/DocumentLoadProgress.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QSemaphore>
#include <QtCore/QThreadPool>

#include <atomic>
#include <cstring>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

/// What the analysis stand-ins do: fail for sources named in `failing`, and call `during` on
/// their thread before they answer.
struct Script
{
    // Guards `failing` and `during`, which the test thread writes while analysis threads read
    // them. `runs` is atomic and needs no lock.
    QMutex mutex;
    QSet<QString> failing;
    std::function<void(const QString &source)> during;
    std::atomic<int> runs{0};
};

Script &script()
{
    static Script shared;
    return shared;
}

class AnalysisStandIn : public Function
{
    TESSEL_FUNCTION(AnalysisStandIn)

public:
    explicit AnalysisStandIn(QString kind = {})
        : m_kind(std::move(kind))
    { }
    void perform() override
    {
        // Counted before anything can fail or block, so a failed or held analysis is a run too.
        ++script().runs;
        const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
        const QString name = source ? source->valueForKey(u"name").text() : QString();
        std::function<void(const QString &)> during;
        bool fails = false;
        {
            // Both values are copied under the lock and used after it is released. `during` may
            // block on a semaphore, and a test that then changes the script would wait forever if
            // the mutex were still held.
            QMutexLocker lock(&script().mutex);
            during = script().during;
            fails = script().failing.contains(name);
        }
        if (during)
            during(name);
        // Failure here means leaving without an output object. The pool reports that as "no output
        // produced."
        if (fails)
            return;
        // One float serves as the whole result: one bin with magnitude and phase 0.5, or one
        // envelope sample. A test that finds a bin count of 1 knows that this output arrived.
        const float value = 0.5f;
        const TCByteBlock one = TCByteBlock::copy(&value, sizeof value);
        if (m_kind == u"FFT") {
            auto fft = std::static_pointer_cast<FFT>(outputObjectOfType(QStringLiteral("FFT")));
            fft->setMagnitudeData(one);
            fft->setPhaseData(one);
            fft->setBinCount(1);
            fft->setSampleRate(48000);
            setOutputObject(fft);
        } else {
            auto envelope = std::static_pointer_cast<Envelope>(outputObjectOfType(QStringLiteral("Envelope")));
            envelope->setSampleData(one);
            setOutputObject(envelope);
        }
    }

private:
    QString m_kind;
};

bool waitFor(const std::function<bool()> &condition)
{
    return TesselTest::waitUntil(condition, 10000);
}

class RecomputeTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        TesselFunctionRegistry::unregisterAll();
        TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass(QStringLiteral("Audio2Envelope"),
            [] { return FunctionPtr(new AnalysisStandIn(QStringLiteral("Envelope"))); }));
        TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass(
            QStringLiteral("Audio2FFT"), [] { return FunctionPtr(new AnalysisStandIn(QStringLiteral("FFT"))); }));
        // Script values from the previous test would otherwise carry over, such as a failing name
        // or a run count.
        QMutexLocker lock(&script().mutex);
        script().failing.clear();
        script().during = nullptr;
        script().runs = 0;
    }
    void TearDown() override
    {
        {
            // `during` may hold references to semaphores local to the finished test, so it is
            // dropped before anything else can call it.
            QMutexLocker lock(&script().mutex);
            script().during = nullptr;
        }
        TesselFunctionRegistry::unregisterAll();
        PoolTest::TearDown();
    }

    std::shared_ptr<AudioFile> audio(const QString &name)
    {
        auto file = TesselObject::make<AudioFile>();
        file->adoptIdentity(QStringLiteral("A-") + name);
        file->setValueForKey(TCValue(name), TCKey("name"));
        file->setValueForKey(TCValue(QStringLiteral("/nowhere/") + name + QStringLiteral(".wav")), TCKey("filePath"));
        addRoot(file);
        return file;
    }
    // Id and name are the same text, so a test can predict the name in a notice from the uuid. An
    // empty `audioName` leaves the link key unset, which differs from a link that names a missing
    // file.
    template <class Kind> std::shared_ptr<Kind> analysis(const QString &id, const QString &audioName)
    {
        auto object = TesselObject::make<Kind>();
        object->adoptIdentity(id);
        object->setValueForKey(TCValue(id), TCKey("name"));
        if (!audioName.isEmpty())
            object->setValueForKey(TCValue(audioName), TCKey("audioFile"));
        addRoot(object);
        return object;
    }
    /// A linked analysis of its own recording, named after its id, failing when asked.
    template <class Kind> std::shared_ptr<Kind> linked(const QString &id, bool failing = false)
    {
        audio(QStringLiteral("rec-") + id);
        if (failing) {
            QMutexLocker lock(&script().mutex);
            script().failing.insert(QStringLiteral("rec-") + id);
        }
        return analysis<Kind>(id, QStringLiteral("rec-") + id);
    }
    /// Each analysis signals `started` on its thread, then waits for `proceed`.
    static void holdEachAnalysis(QSemaphore &started, QSemaphore &proceed)
    {
        // The semaphores are captured by reference, so a test must let every held analysis finish
        // before they go out of scope.
        QMutexLocker lock(&script().mutex);
        script().during = [&started, &proceed](const QString &) {
            started.release();
            proceed.acquire();
        };
    }
    static void await(const QFuture<void> &future)
    {
        // A failed ASSERT leaves only this helper. The calling test goes on and checks its
        // expectations even after a timeout.
        ASSERT_TRUE(waitFor([&] { return future.isFinished(); }));
    }
    // A QSet has no predictable order, but iterating the same set gives the same order each time.
    // Tests use this to know which pair the pool takes first.
    static QStringList inSetOrder(const QSet<QString> &ids) { return QStringList(ids.begin(), ids.end()); }
};

TEST_F(RecomputeTest, TheClosingNoticeCountsSuccessesAndNamesTheFirstFailure)
{
    // Envelopes.
    const QString pitch = analysis<PitchContour>(QStringLiteral("P1"), QStringLiteral("rec"))->uuid();
    // The contour's link is good but its kind is wrong, while ORPHAN is an envelope whose
    // recording does not exist. Both are left out before any analysis starts, hence zero runs.
    audio(QStringLiteral("rec"));
    const QString orphan = analysis<Envelope>(QStringLiteral("ORPHAN"), QStringLiteral("deleted"))->uuid();
    await(pool().recomputeEnvelopes({pitch, orphan}));
    EXPECT_EQ(notice(), QStringLiteral("No linked envelope to recompute."));
    EXPECT_EQ(script().runs, 0);

    QSet<QString> three{linked<Envelope>(QStringLiteral("E1"))->uuid(), linked<Envelope>(QStringLiteral("E2"))->uuid(),
        linked<Envelope>(QStringLiteral("E3"))->uuid()};
    const QStringList order = inSetOrder(three);
    {
        QMutexLocker lock(&script().mutex);
        // The middle pair fails, so the run has to carry on past a failure to reach a count of 2.
        script().failing = {QStringLiteral("rec-") + order[1]};
    }
    const qint64 edits = doc.editRevision;
    await(pool().recomputeEnvelopes(three));
    EXPECT_EQ(notice(),
        QStringLiteral("2 recomputed, couldn't recompute \"") + order[1] + QStringLiteral("\": no output produced."));
    // Three pairs, one of them failed, still move the edit revision by exactly one.
    EXPECT_EQ(doc.editRevision, edits + 1) << "one value refresh after the last pair";
    EXPECT_FALSE(undo.canUndo()) << "no undo step for a recompute";

    // With no success to count, the notice gives the number of failures and names only the first
    // one in set order.
    const QSet<QString> two{
        linked<Envelope>(QStringLiteral("F1"), true)->uuid(), linked<Envelope>(QStringLiteral("F2"), true)->uuid()};
    await(pool().recomputeEnvelopes(two));
    EXPECT_EQ(notice(),
        QStringLiteral("2 failed \u2014 \"") + inSetOrder(two)[0] + QStringLiteral("\": no output produced."));
    // `order[1]` is still listed as failing, but `order[0]` is not, so this single run succeeds
    // and gets the singular wording.
    await(pool().recomputeEnvelopes({order[0]}));
    EXPECT_EQ(notice(), QStringLiteral("Envelope recomputed."));
    {
        QMutexLocker lock(&script().mutex);
        script().failing.clear();
    }
    await(pool().recomputeEnvelopes(three));
    EXPECT_EQ(notice(), QStringLiteral("3 envelopes recomputed."));

    // FFTs.
    const auto edited1 = linked<FFT>(QStringLiteral("X1"));
    const auto edited2 = linked<FFT>(QStringLiteral("X2"));
    edited1->setIsEdited(true);
    edited2->setIsEdited(true);
    // Remembered so that the later checks count only FFT runs, apart from the envelope runs above.
    const int runs = script().runs;
    await(pool().recomputeFFTs({edited1->uuid(), edited2->uuid()}));
    EXPECT_EQ(
        notice(), QStringLiteral("An edited FFT can't be recomputed \u2014 the analysis would replace the edits."));
    // ORPHAN is an envelope, so it is no FFT at all. That gives the "no linked" notice rather than
    // the one about edits.
    await(pool().recomputeFFTs({orphan}));
    EXPECT_EQ(notice(), QStringLiteral("No linked FFT to recompute."));
    EXPECT_EQ(script().runs, runs);
    const auto plain = linked<FFT>(QStringLiteral("X3"));
    // The edited FFT is dropped without a word as long as another one can be recomputed. One run
    // and the singular notice show that only X3 was taken.
    await(pool().recomputeFFTs({edited1->uuid(), plain->uuid()}));
    EXPECT_EQ(notice(), QStringLiteral("FFT recomputed."));
    EXPECT_EQ(script().runs, runs + 1);
    EXPECT_EQ(plain->binCount(), 1u);
    EXPECT_EQ(plain->valueForKey(u"name").text(), QStringLiteral("X3")) << "the object keeps its values";
    const auto second = linked<FFT>(QStringLiteral("X4"));
    await(pool().recomputeFFTs({second->uuid(), plain->uuid()}));
    EXPECT_EQ(notice(), QStringLiteral("2 FFTs recomputed."));
}

TEST_F(RecomputeTest, ProgressCountsThousandthsPerPairUntilTheEntryGoes)
{
    QSet<QString> four;
    for (const char *id : {"E1", "E2", "E3", "E4"})
        four.insert(linked<Envelope>(QString::fromLatin1(id))->uuid());
    QList<qint64> completed;
    qint64 total = 0;
    bool seen = false;
    bool removed = false;
    DocumentLoadProgress &progress = DocumentLoadProgress::shared();
    // Connected before the run starts, otherwise the first value, 0, could be missed.
    const QMetaObject::Connection watch = QObject::connect(&progress, &DocumentLoadProgress::changed, [&] {
        bool present = false;
        for (const DocumentLoadProgress::Entry &entry : progress.entries())
            if (entry.fileName == u"Envelopes" && entry.message == u"Recomputing\u2026") {
                present = seen = true;
                total = entry.total;
                // A change signal may come without any movement of this entry, so a repeated value
                // is recorded once.
                if (completed.isEmpty() || completed.last() != entry.completed)
                    completed.append(entry.completed);
            }
        // Worked out anew on every change, so it ends true only if the entry was seen and is gone
        // at the last signal.
        removed = seen && !present;
    });
    await(pool().recomputeEnvelopes(four));
    QObject::disconnect(watch);
    // Four pairs at 1000 each make 4000, and each finished pair moves the count by 1000.
    EXPECT_EQ(total, 4000);
    EXPECT_EQ(completed, (QList<qint64>{0, 1000, 2000, 3000, 4000}));
    EXPECT_TRUE(removed);
    EXPECT_EQ(notice(), QStringLiteral("4 envelopes recomputed."));
}

TEST_F(RecomputeTest, AnFFTEditedBeforeOrDuringItsTurnKeepsItsEdits)
{
    const auto first = linked<FFT>(QStringLiteral("X1"));
    const auto second = linked<FFT>(QStringLiteral("X2"));
    const float edit = 7.0f;
    const TCByteBlock edits = TCByteBlock::copy(&edit, sizeof edit);
    const QSet<QString> both{first->uuid(), second->uuid()};
    const QStringList order = inSetOrder(both);
    // Whichever FFT comes second in set order is the one to edit while the first is still being
    // analysed.
    const auto later = std::static_pointer_cast<FFT>(doc.objectIndex().value(order[1]));

    // Marked edited while the first pair runs: the second is passed over without a count.
    QSemaphore started;
    QSemaphore proceed;
    holdEachAnalysis(started, proceed);
    const QFuture<void> run = pool().recomputeFFTs(both);
    ASSERT_TRUE(waitFor([&] { return started.available() > 0; }));
    // Takes the first analysis's signal back, so the next wait on `started` can only be met by a
    // new analysis.
    started.acquire();
    later->setMagnitudeData(edits);
    later->setIsEdited(true);
    proceed.release();
    await(run);
    EXPECT_EQ(notice(), QStringLiteral("FFT recomputed."));
    EXPECT_EQ(later->magnitudeData().view(), edits.view());
    // The second FFT was eligible when the run began, so the edit mark must be looked at again
    // when its turn comes.
    EXPECT_EQ(script().runs, 1);

    // Marked edited while its own analysis runs: the result is refused and reported.
    later->setIsEdited(false);
    // `during` is still set, so this analysis also stops until `proceed` is released.
    const QFuture<void> again = pool().recomputeFFTs({later->uuid()});
    ASSERT_TRUE(waitFor([&] { return started.available() > 0; }));
    started.acquire();
    // The mark is set after the analysis has begun, so it can only be noticed when the result is
    // about to be stored.
    later->setIsEdited(true);
    proceed.release();
    await(again);
    EXPECT_EQ(notice(),
        QStringLiteral("couldn't recompute \"") + later->uuid()
            + QStringLiteral("\": the FFT was edited while it was being analysed."));
    EXPECT_EQ(later->magnitudeData().view(), edits.view());
}

TEST_F(RecomputeTest, ClosingTheDocumentMidRunEndsTheRunAndItsProgress)
{
    // A document of its own, so it can be destroyed mid-run while the fixture's document lives on.
    auto closing = std::make_unique<TesselDocument>();
    auto file = TesselObject::make<AudioFile>();
    file->setValueForKey(TCValue(QStringLiteral("rec")), TCKey("name"));
    closing->model().objects().push_back(file);
    QSet<QString> ids;
    for (int i = 0; i < 2; ++i) {
        auto envelope = TesselObject::make<Envelope>();
        envelope->setValueForKey(TCValue(QStringLiteral("rec")), TCKey("audioFile"));
        closing->model().objects().push_back(envelope);
        ids.insert(envelope->uuid());
    }
    // The objects were pushed straight into the model, so the index is reset before the pool looks
    // them up by id.
    closing->resetObjectIndex();
    QSemaphore started;
    QSemaphore proceed;
    holdEachAnalysis(started, proceed);
    const auto running = [] {
        const QList<DocumentLoadProgress::Entry> entries = DocumentLoadProgress::shared().entries();
        return std::any_of(entries.begin(), entries.end(),
            [](const DocumentLoadProgress::Entry &entry) { return entry.fileName == u"Envelopes"; });
    };
    const QFuture<void> run = closing->pool().recomputeEnvelopes(ids);
    ASSERT_TRUE(waitFor([&] { return started.available() > 0; }));
    EXPECT_TRUE(running());
    // The analysis is still blocked on `proceed` here. Closing must therefore return without
    // waiting for it, finish the future and remove the progress entry.
    closing.reset();
    EXPECT_FALSE(running());
    EXPECT_TRUE(run.isFinished());
    {
        // The blocked analysis holds its own copy of `during` and keeps waiting. Clearing the
        // script means that a second analysis, if one started, would run through and be counted
        // instead of hanging the test.
        QMutexLocker lock(&script().mutex);
        script().during = nullptr;
    }
    proceed.release();
    // Waits for the worker to leave the two local semaphores before they are destroyed.
    QThreadPool::globalInstance()->waitForDone();
    turn();
    EXPECT_EQ(script().runs, 1) << "the second pair never starts";
}

TEST_F(RecomputeTest, TheQuestionsFollowKindLinkAndEdits)
{
    const auto fft = linked<FFT>(QStringLiteral("X1"));
    const auto imported = analysis<FFT>(QStringLiteral("IMPORTED"), QStringLiteral("missing"));
    const float bin = 1;
    // Magnitudes with a link to a recording that isn't there: editing is allowed, recomputing is
    // not.
    imported->setMagnitudeData(TCByteBlock::copy(&bin, sizeof bin));
    const auto empty = analysis<FFT>(QStringLiteral("EMPTY"), {});
    const auto envelope = linked<Envelope>(QStringLiteral("E1"));
    const auto unnamedLink = analysis<Envelope>(QStringLiteral("E2"), {});
    // The link key is now present without a name, and it must count as no link.
    unnamedLink->setValueForKey(TCValue(QString()), TCKey("audioFile"));
    EXPECT_TRUE(pool().canRecomputeFFT(fft->uuid()));
    EXPECT_TRUE(pool().canEditFFT(fft->uuid())) << "a link that counts";
    EXPECT_FALSE(pool().canRecomputeFFT(imported->uuid()));
    EXPECT_TRUE(pool().canEditFFT(imported->uuid())) << "magnitudes without a link";
    EXPECT_FALSE(pool().canEditFFT(empty->uuid()));
    // The edit mark alone turns the answer for this FFT from yes to no.
    fft->setIsEdited(true);
    EXPECT_FALSE(pool().canRecomputeFFT(fft->uuid()));
    EXPECT_TRUE(pool().canRecomputeEnvelope(envelope->uuid()));
    EXPECT_FALSE(pool().canRecomputeEnvelope(unnamedLink->uuid()));
    EXPECT_FALSE(pool().canRecomputeEnvelope(fft->uuid()));
    // An envelope's id names no audio file, so the channel count is 0 and there is nothing to
    // split.
    EXPECT_EQ(pool().audioFileChannelCount(envelope->uuid()), 0);
    EXPECT_TRUE(pool().createSplitChannelEnvelopes(envelope->uuid()).isEmpty());
}

TEST_F(RecomputeTest, AFailedChannelGoesToTheAlertAndEndsTheSplit)
{
    const auto file = audio(QStringLiteral("quad"));
    // Four channels are promised, but the path leads nowhere, so the real function fails on the
    // first one.
    file->setValueForKey(TCValue(4LL), TCKey("channelCount"));
    TesselFunctionRegistry::unregisterAll();
    EXPECT_TRUE(pool().createSplitChannelEnvelopes(file->uuid()).isEmpty()) << "no function, no message";
    EXPECT_FALSE(doc.notices().errorMessage());
    TesselPlugins::registerAll();
    EXPECT_TRUE(pool().createSplitChannelEnvelopes(file->uuid()).isEmpty());
    const std::optional<QString> alert = doc.notices().errorMessage();
    ASSERT_TRUE(alert);
    // Only channel 1 is named and no ids came back, so the split stopped there instead of trying
    // the other three.
    EXPECT_TRUE(
        alert->startsWith(QStringLiteral("Couldn't create an envelope for channel 1 of \"quad\" (Audio2Envelope: ")))
        << alert->toStdString();
    // The function names itself in its error: the name stands once.
    EXPECT_FALSE(alert->contains(QStringLiteral("Audio2Envelope: Audio2Envelope:"))) << alert->toStdString();
    EXPECT_TRUE(alert->endsWith(QStringLiteral(").")));
    TesselFunctionRegistry::unregisterAll();
}

} // namespace
