/*
 * Drives a document and its facets (view state, strips, links, pool, playback, Csound, settings)
 * by changing one part and reading the effect on another, mostly through counters and revision
 * numbers. Work that a document posts or debounces shows only after the event loop has turned, so
 * the cases run the loop for a set time, or until a condition holds, before they check it. The
 * fixture swaps in an empty settings store before the test body, so preferences have to be written
 * before the document is built. Teardown cases hold the document by pointer or in an inner block,
 * which lets them look at what happens after it is gone.
 */
#include "DocumentTestSupport.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentChangeReporter.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/SelectionComparator.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Video/DocumentVideo.h"
#include "TesselPlayback/AudioFilePlayer.h"
#include "TesselPlayback/OfflineBackend.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <TesselCore/TCNotificationCenter.h>

#include <QtCore/QMetaProperty>
#include <QtCore/QStandardPaths>

#include <thread>

using namespace DocumentTesting;

namespace {

// Accepts every event and plays none, so a document can own a player without any sound. What
// matters is stop(), which leaves its mark in a list shared with the test.
class FakePlayer : public TesselPlayer
{
public:
    explicit FakePlayer(QStringList *trace = nullptr)
        : m_trace(trace)
    { }
    void begin() override { }
    bool canPlay(const PlayableEvent &) override { return true; }
    std::optional<QString> schedule(const PlayableEvent &) override { return std::nullopt; }
    bool isPlaying() const override { return false; }
    // Appends to the same list as the document's teardown probe, so one list shows where in the
    // teardown the player was stopped.
    void stop() override
    {
        ++stops;
        if (m_trace != nullptr)
            m_trace->append(QStringLiteral("player.stop"));
    }
    int stops = 0;

private:
    // Borrowed and may be null. The list has to outlive the player, because stop() can still be
    // called while the document is being destroyed.
    QStringList *m_trace;
};

// Counts the reports that reach it, so a test can tell how many queued marks were delivered and
// when.
class FakeReporter : public DocumentChangeReporter
{
public:
    void reportChangeDoneOnFirstOpenDocument() override { ++reports; }
    int reports = 0;
};

// Builds a strip whose id is also its name. Passing std::nullopt as the kind gives a strip without
// a player, which by itself gives playback nothing to prepare.
Strip playerStrip(const QString &id, std::optional<QString> kind)
{
    Strip strip;
    strip.id = id;
    strip.name = id;
    strip.height = 100;
    strip.playerKind = std::move(kind);
    return strip;
}

// Counts the properties with a notify signal that the facet's own class declares. Starting at
// propertyOffset() leaves out inherited ones: QObject's objectName has a notify signal too and
// would otherwise add one for each facet.
int publishedPropertyCount(const QObject &facet)
{
    const QMetaObject *meta = facet.metaObject();
    int count = 0;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        count += meta->property(i).hasNotifySignal() ? 1 : 0;
    return count;
}

// Uses the same filter as publishedPropertyCount, so the names and the count agree. The order is
// that of the declarations in the class, which the expected list relies on.
QStringList publishedPropertyNames(const QObject &facet)
{
    const QMetaObject *meta = facet.metaObject();
    QStringList names;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        if (meta->property(i).hasNotifySignal())
            names.append(QString::fromLatin1(meta->property(i).name()));
    return names;
}

class DocumentStateTest : public DocumentTest
{ };

} // namespace

TEST_F(DocumentStateTest, NewDocumentHasItsInitialValues)
{
    TesselDocument document;
    EXPECT_TRUE(document.model().objects().empty());
    EXPECT_TRUE(document.model().sessionValues().isEmpty());
    EXPECT_TRUE(document.strips().strips().isEmpty());
    EXPECT_FALSE(document.strips().activeStripID());
    EXPECT_TRUE(document.links().parameterLinkDependents.isEmpty());
    EXPECT_TRUE(document.links().parameterLinkAbsoluteSourceTargets.isEmpty());
    // The observers are in place from construction, so edits are followed without a set-up call.
    EXPECT_TRUE(document.links().hasObservers());
    EXPECT_TRUE(document.objectIndex().isEmpty());
    EXPECT_TRUE(document.cachedAliasSequences().isEmpty());

    const DocumentViewState &view = document.viewState();
    EXPECT_EQ(view.pixelsPerSecond, 40);
    EXPECT_EQ(view.scrollSeconds, 0);
    EXPECT_TRUE(view.showPool && view.showInspector && view.showStripControls && view.showPlaybackPanel);
    EXPECT_FALSE(view.showNotationPreview);
    EXPECT_FALSE(view.notationPreviewWidth);
    EXPECT_FALSE(view.notationPreviewDetached);
    EXPECT_TRUE(view.notationPreviewAutoUpdate);
    EXPECT_FALSE(view.windowFrame);
    EXPECT_FALSE(view.windowFrameToRestore);
    EXPECT_EQ(view.outputSetup(), OutputSetup::standard());
    EXPECT_EQ(view.outputSetup().channels, 2);
    EXPECT_TRUE(view.outputSetup().ring);
    EXPECT_EQ(view.poolAuxiliaryKind(), AuxiliaryPanelKind::none);

    const DocumentSettings &settings = document.settings();
    EXPECT_EQ(settings.defaultStripHeight, 264);
    EXPECT_EQ(settings.inspectorDecimalPlaces, 3);
    EXPECT_EQ(settings.defaultMIDIMessage, u"noteOn");
    EXPECT_EQ(settings.midiVelocityFloorDB, -80);
    EXPECT_EQ(settings.defaultOSCAddress, u"/tessel/test");
    EXPECT_EQ(settings.defaultDMXPort, 6454);
    EXPECT_EQ(settings.panLaw, u"-3 dB (equal power)");
    EXPECT_EQ(settings.automationRateDMX, 40);
    EXPECT_EQ(settings.videoPreviewCacheLocation, u"localCacheDirectory");
    EXPECT_TRUE(settings.audioFileFadesEnabled());
    EXPECT_EQ(settings.audioFileFadeMilliseconds(), 5);
    // The default depends on the machine: zsh if it is on the search path, otherwise bash. A fixed
    // value would fail wherever zsh is not installed.
    EXPECT_EQ(
        settings.defaultShellKind, QStandardPaths::findExecutable(QStringLiteral("zsh")).isEmpty() ? u"bash" : u"zsh");

    EXPECT_EQ(document.csound().csoundHeaderAlertTitle(), u"The Csound patch doesn't match playback");
    EXPECT_FALSE(document.csound().csoundPatch().hasAnything());
    EXPECT_FALSE(document.notices().functionNotice());
    EXPECT_EQ(document.canvas().eventColourKey(), u"colour");
    EXPECT_TRUE(document.canvas().glissandoDragGrabsUpper);
    EXPECT_EQ(document.editRevision, 0);
    EXPECT_EQ(document.editTicker().tick(), 0);
    EXPECT_FALSE(document.currentDocumentURL());
    EXPECT_FALSE(document.objectData().hasLoadedObjectData);
    EXPECT_EQ(document.editedOutsideUndoCount, 0);
    EXPECT_TRUE(document.undoManager.isNull());
}

TEST_F(DocumentStateTest, ExactlyFortyOnePublishedProperties)
{
    TesselDocument document;
    // The order of this list decides the order of the collected names, so moving a facet breaks
    // the comparison below even though the total stays 41.
    const QList<const QObject *> facets{&document.viewState(), &document.notices(), &document.pool(),
        &document.strips(), &document.inspector(), &document.playback(), &document.csound(), &document.video(),
        &document.settings(), &document.objectData()};
    int total = 0;
    QStringList names;
    for (const QObject *facet : facets) {
        total += publishedPropertyCount(*facet);
        names += publishedPropertyNames(*facet);
    }
    EXPECT_EQ(total, 41);
    // Facet by facet, in declaration order.
    const QStringList expected = QStringLiteral(
        "poolAuxiliaryKind inspectorAuxiliaryKind outputSetup showsCsoundClassPicker functionNotice "
        "errorMessage staleCacheReport pendingSeq2AutoOffer isShowingSelectionFilter functionSheetTarget "
        "selectionParameterSheetTarget functionGraphSheetTarget customScriptSheetTarget "
        "customFunctionSheetTarget batchSheetTarget fftEditorTarget logWindowTab showBounceSheet "
        "showOutputSetupSheet showVideoRenderSheet structureRevision selectedTreeNodeIDs strips activeStripID "
        "selection textEditRequest foldPulse absoluteValueVisibleKeys isPlaying autoStopSignal "
        "videoPreviewTime scriptLog csoundHeaderAlert csoundHeaderAlertTitle csoundMissingFile "
        "videoCacheGenerationError videoRenderError videoAudioExtractionInProgress videoAudioExtractionError "
        "videoFileNodeIDsPendingAudioExtractionPrompt videoFileNodeIDsPendingCacheGeneration")
                                     .split(u' ');
    // Compares names and order together. A new published property needs both a higher total and
    // its name at the matching place in the string.
    EXPECT_EQ(names, expected);
}

TEST_F(DocumentStateTest, AuxiliaryKindsComeFromThePreferenceKeys)
{
    struct Case
    {
        TCValue stored;
        AuxiliaryPanelKind expected;
    };
    // The match is exact, including case: "videoPreview" is accepted while "VideoPreview" and
    // "videopreview" give none. A number or an empty value also gives none.
    const Case cases[] = {{TCValue("videoPreview"), AuxiliaryPanelKind::videoPreview},
        {TCValue("VideoPreview"), AuxiliaryPanelKind::none}, {TCValue("videopreview"), AuxiliaryPanelKind::none},
        {TCValue("logs"), AuxiliaryPanelKind::logs}, {TCValue(3), AuxiliaryPanelKind::none},
        {TCValue(), AuxiliaryPanelKind::none}};
    for (const Case &c : cases) {
        // Both keys are written before the document is built, so the values are there whenever it
        // reads them. The store lives for the whole test, so each round overwrites the value of
        // the one before.
        m_defaults->setValue(QStringLiteral("pref.defaultPoolAuxiliaryKind"), c.stored);
        // Stays at "meters" in every round, to show that an unusable pool value does not affect
        // the inspector's.
        m_defaults->setValue(QStringLiteral("pref.defaultInspectorAuxiliaryKind"), TCValue("meters"));
        TesselDocument document;
        EXPECT_EQ(document.viewState().poolAuxiliaryKind(), c.expected) << c.stored.debugDescription().toStdString();
        EXPECT_EQ(document.viewState().inspectorAuxiliaryKind(), AuxiliaryPanelKind::meters);
    }
}

TEST(SelectionComparatorTest, TextsAreTheOperators)
{
    const std::pair<SelectionComparator, const char *> cases[]
        = {{SelectionComparator::equal, "=="}, {SelectionComparator::notEqual, "!="},
            {SelectionComparator::greater, ">"}, {SelectionComparator::greaterOrEqual, ">="},
            {SelectionComparator::less, "<"}, {SelectionComparator::lessOrEqual, "<="}};
    // Goes through the table in both directions, so a text changed on just one side is caught.
    for (const auto &[comparator, text] : cases) {
        EXPECT_EQ(rawString(comparator), QString::fromLatin1(text));
        EXPECT_EQ(selectionComparatorFromRawString(QString::fromLatin1(text)), comparator);
    }
    // Near misses give an empty result: "=" is not taken for "==", nor "=>" for ">=".
    EXPECT_FALSE(selectionComparatorFromRawString(u"="));
    EXPECT_FALSE(selectionComparatorFromRawString(u"=>"));
}

TEST_F(DocumentStateTest, DebouncedPreparationRunsOnceAfterTheLastCall)
{
    TesselDocument document;
    DocumentPlayback &playback = document.playback();
    document.schedulePlaybackPreparation();
    // 300 ms outlasts the debounce delay, which the bounds further down place at 195 ms or a
    // little more, so a preparation scheduled by mistake would have run by now.
    spin(300);
    EXPECT_EQ(playback.gatherIfNeededCount, 0) << "no player strips, nothing scheduled";

    // One strip with a player kind is enough, S1 has none.
    document.strips().setStrips(
        {playerStrip(QStringLiteral("S1"), std::nullopt), playerStrip(QStringLiteral("S2"), QStringLiteral("midi"))});
    QElapsedTimer clock;
    clock.start();
    qint64 lastCall = 0;
    qint64 longestGap = 0;
    for (int i = 0; i < 10; ++i) {
        // The first call comes straight after the clock starts, so ten calls are spread over nine
        // waits of about 10 ms each.
        if (i > 0)
            spin(10);
        document.schedulePlaybackPreparation();
        // Measured after the call has returned and before lastCall moves on, so time spent inside
        // the call counts towards the gap as well.
        longestGap = std::max(longestGap, clock.elapsed() - lastCall);
        lastCall = clock.elapsed();
    }
    // Every call came inside the debounce interval of the one before, however busy the machine.
    ASSERT_LT(longestGap, 190);
    // -1 means the preparation has not been seen yet. The loop notes the first turn on which the
    // counter has moved.
    qint64 ranAt = -1;
    // Keeps turning for 700 ms after the last call even when the preparation has already run, so
    // that a second run would show up in the count.
    while (clock.elapsed() < lastCall + 700) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (ranAt < 0 && playback.gatherIfNeededCount > 0)
            ranAt = clock.elapsed();
    }
    EXPECT_EQ(playback.gatherIfNeededCount, 1);
    // Counted from the last call. A timer started by the first call and never restarted would come
    // due about 90 ms too early by this measure, after nine waits of 10 ms.
    EXPECT_GE(ranAt - lastCall, 195);
    // Late only by how long a loaded machine takes to run the timer.
    EXPECT_LT(ranAt - lastCall, 450);

    // Due while playing or during a gesture: nothing, and not retried.
    playback.setIsPlaying(true);
    document.schedulePlaybackPreparation();
    // Long enough for the preparation to come due while the flag is still set. The wait after the
    // flag is cleared would then reveal a postponed run.
    spin(300);
    playback.setIsPlaying(false);
    spin(300);
    // Opens a gesture without any mouse input. It stays open until endForTesting(), so the two
    // calls belong together.
    document.gesture().beginForTesting();
    document.schedulePlaybackPreparation();
    spin(300);
    document.gesture().endForTesting();
    spin(300);
    EXPECT_EQ(playback.gatherIfNeededCount, 1);

    // Removing the player strips cancels a pending preparation.
    document.schedulePlaybackPreparation();
    document.strips().setStrips({});
    // This call finds no player strips. If the preparation from two lines up were still pending
    // after it, the count would reach 2.
    document.schedulePlaybackPreparation();
    spin(300);
    EXPECT_EQ(playback.gatherIfNeededCount, 1);
}

TEST_F(DocumentStateTest, LocationChangesAndTheMissingFileChain)
{
    TesselDocument document;
    CsoundDocumentPatch &patch = document.csound().csoundPatch();
    CsoundPatchSettings settings;
    settings.file = CsoundFileReference(QStringLiteral("/x/p.orc"), std::nullopt);
    settings.matrixFile = CsoundFileReference(QStringLiteral("/x/m.tesselpfields"), std::nullopt);
    // Neither file is expected to exist on the machine, and the missing files are what the rest of
    // the test works with.
    patch.restore(settings);
    // Both problems appear in one text, the patch file first, separated by a line break.
    const QString problems = QStringLiteral("The patch file \"/x/p.orc\" can't be found or read.\n"
                                            "The p-field matrix file \"/x/m.tesselpfields\" can't be found or read.");
    EXPECT_EQ(patch.fileProblem(), problems);
    int reloadsSeen = 0;
    // Connected after the restore above, so the counter sees just the reloads caused by the
    // location changes that follow.
    QObject::connect(&patch, &CsoundDocumentPatch::fileProblemChanged, [&reloadsSeen] { ++reloadsSeen; });

    document.setCurrentDocumentURL(std::nullopt);
    EXPECT_EQ(patch.settings(), settings) << "equal value does nothing";

    // The first location: nothing to rebase from, so the references stay absolute.
    document.setCurrentDocumentURL(QStringLiteral("/x/a.tessel"));
    EXPECT_EQ(patch.settings(), settings);
    EXPECT_FALSE(document.csound().csoundMissingFile()) << "the announcement is queued";
    ASSERT_TRUE(TesselTest::waitUntil([&] { return document.csound().csoundMissingFile().has_value(); }));
    // With two files missing, the patch file is announced first. The matrix file has to wait until
    // this announcement is cleared.
    EXPECT_EQ(document.csound().csoundMissingFile()->path, u"/x/p.orc");

    // A move rebases from the old location: relative to the new folder, absolute unchanged, unedited.
    const int edits = document.editedOutsideUndoCount;
    document.setCurrentDocumentURL(QStringLiteral("/y/a.tessel"));
    ASSERT_TRUE(patch.settings().file);
    // From the folder /y the path goes up one level to the root and down again, so /x/p.orc
    // becomes ../x/p.orc.
    EXPECT_EQ(patch.settings().file->relativePath, QStringLiteral("../x/p.orc"));
    EXPECT_EQ(patch.settings().file->absolutePath, QStringLiteral("/x/p.orc"));
    EXPECT_EQ(patch.settings().matrixFile->relativePath, QStringLiteral("../x/m.tesselpfields"));
    // Rebasing rewrites the references but must not mark the document as edited.
    EXPECT_EQ(document.editedOutsideUndoCount, edits);
    // Taking the location away leaves the problem text as it was, since it names the absolute
    // paths.
    document.setCurrentDocumentURL(std::nullopt);
    EXPECT_EQ(patch.fileProblem(), problems);
    EXPECT_EQ(reloadsSeen, 0) << "a reload that finds nothing new publishes nothing";
    // Gives announcements queued by the last location changes a turn while the alert is still up,
    // so that none arrives in the middle of the calls below.
    spin(20);

    EXPECT_FALSE(document.announceMissingCsoundFiles()) << "an alert is up";
    document.csound().setCsoundMissingFile(std::nullopt);
    // Each call announces at most one file and returns whether it did. /x/p.orc has had its turn,
    // so the matrix file follows, and after that nothing is left.
    EXPECT_TRUE(document.announceMissingCsoundFiles());
    EXPECT_EQ(document.csound().csoundMissingFile()->path, u"/x/m.tesselpfields");
    document.csound().setCsoundMissingFile(std::nullopt);
    EXPECT_FALSE(document.announceMissingCsoundFiles());
}

TEST_F(DocumentStateTest, HooksFollowTheDocumentAndDropAfterIt)
{
    auto document = std::make_unique<TesselDocument>();
    CsoundDocumentPatch &patch = document->csound().csoundPatch();
    // Zero channels in the setup reach the patch as 1, while 6 further down passes through
    // unchanged.
    document->viewState().setOutputSetup(OutputSetup{0, false, std::nullopt});
    EXPECT_EQ(patch.outputChannelCount(), 1);
    document->viewState().setOutputSetup(OutputSetup{6, true, std::nullopt});
    EXPECT_EQ(patch.outputChannelCount(), 6);
    document->setCurrentDocumentURL(QStringLiteral("/songs/a.tessel"));
    EXPECT_EQ(patch.documentURL(), QStringLiteral("/songs/a.tessel"));
    patch.log(QStringLiteral("line one"));
    // The patch has no log of its own to check here: the hook passes the line on to the playback
    // facet's logs.
    EXPECT_EQ(document->playback().logs()->csoundLog(), QStringList{QStringLiteral("line one")});
    int redraws = 0;
    QObject::connect(document.get(), &TesselDocument::documentWillChange, [&redraws] { ++redraws; });
    // The hook emits documentWillChange within the call, so the count can be read without turning
    // the event loop.
    patch.drawingChanged();
    EXPECT_EQ(redraws, 1);
    patch.markDocumentChanged();
    EXPECT_EQ(document->editedOutsideUndoCount, 1);

    document->strips().setStrips({playerStrip(QStringLiteral("C"), QStringLiteral("csound"))});
    CsoundPatchSettings inlineSource;
    // An inline source needs no file on disk, and the same text must come back in the key that
    // applied() requests.
    inlineSource.inlineSource = QStringLiteral("instr 1\nendin");
    patch.restore(inlineSource);
    patch.applied();
    const std::optional<CsoundPreparer::Key> requested = document->csound().csoundPreparer().requestedKey();
    ASSERT_TRUE(requested);
    EXPECT_EQ(requested->source, u"instr 1\nendin");

    // Hooks kept past the document: no location, 2 channels, nothing else.
    const auto documentURL = patch.documentURL;
    // Copied out of the patch, because the patch is a reference into the document and goes away
    // with it.
    const auto channels = patch.outputChannelCount;
    const auto log = patch.log;
    const auto changed = patch.markDocumentChanged;
    const auto applied = patch.applied;
    const auto drawing = patch.drawingChanged;
    // From here on, patch refers to a destroyed object and only the copies may be called.
    document.reset();
    EXPECT_FALSE(documentURL());
    EXPECT_EQ(channels(), 2);
    // These four calls have no result to compare. They pass by returning without touching the
    // destroyed document, and the spin after them runs whatever they might have queued.
    log(QStringLiteral("dropped"));
    changed();
    applied();
    drawing();
    spin(20);
}

TEST_F(DocumentStateTest, ObserversActOnlyOnTheMainThread)
{
    TesselDocument document;
    const TesselObjectPtr object = makeObject(QStringLiteral("A"));
    document.model().objects().push_back(object);
    // The link makes pan of "A" follow volume of the same object, so a single write to volume
    // should lead to a second one to pan.
    object->setValueForKey(TCValue(linkValue(QStringLiteral("A"), QStringLiteral("volume"))), TCKey("panLink"));
    document.links().rebuildParameterLinkDependencyGraph();
    // Taken after the set-up, which may have moved the epoch itself.
    const qint64 epoch = document.playback().readinessEditEpoch;

    // The thread holds its own reference to the object and is joined before anything is read, so
    // the checks do not race with the write.
    std::thread worker([object] { object->setValueForKey(TCValue(2.0), TCKey("volume")); });
    worker.join();
    EXPECT_FALSE(object->hasValueForKey(u"pan")) << "a change made off the main thread does not propagate";
    EXPECT_EQ(document.playback().readinessEditEpoch, epoch);

    object->setValueForKey(TCValue(3.0), TCKey("volume"));
    EXPECT_EQ(object->valueForKey(u"pan"), TCValue(3.0));
    EXPECT_EQ(document.playback().readinessEditEpoch, epoch + 2) << "the change and the linked write";
    // Not every key counts for readiness: the epoch stays where the volume change left it.
    object->setValueForKey(TCValue(1.0), TCKey("start"));
    EXPECT_EQ(document.playback().readinessEditEpoch, epoch + 2) << "\"start\" does not touch readiness";

    // A child added under an indexed parent is indexed with its links; outside the tree the caches reset.
    document.objectIndex();
    const TesselObjectPtr child = makeObject(QStringLiteral("C"));
    child->setValueForKey(TCValue(linkValue(QStringLiteral("A"), QStringLiteral("volume"))), TCKey("panLink"));
    // The index was already requested before this, so adding the child has to bring an existing
    // index up to date.
    object->addSubObject(child, false);
    EXPECT_EQ(document.objectIndex().value(QStringLiteral("C")), child);
    // The map goes from a source (object and key) to the set of targets that follow it, here C's
    // pan under A's volume.
    EXPECT_TRUE(document.links()
                    .parameterLinkDependents.value({QStringLiteral("A"), QStringLiteral("volume")})
                    .contains({QStringLiteral("C"), QStringLiteral("pan")}));
    // A child without a link of its own inherits the parent's self link, aimed at itself.
    const TesselObjectPtr second = makeObject(QStringLiteral("C2"));
    second->setValueForKey(TCValue(5.0), TCKey("volume"));
    object->addSubObject(second, false);
    const std::optional<ParameterLink> stamped = ParameterLink::forObject(*second, QStringLiteral("pan"));
    ASSERT_TRUE(stamped);
    // The copied link names C2 as its source and not A. That is why pan becomes 5, C2's own
    // volume, although A's volume is 3.
    EXPECT_EQ(stamped->sourceID, u"C2");
    EXPECT_EQ(second->valueForKey(u"pan"), TCValue(5.0));
    // Read after the additions above, so the differences below belong to the detached pair alone.
    const qint64 poolRevision = document.pool().poolTreeRevision;
    const int reconciles = document.pool().scheduleNumberedNameReconcileCount;
    const TesselObjectPtr detached = makeObject(QStringLiteral("D"));
    detached->addSubObject(makeObject(QStringLiteral("E")), false);
    EXPECT_EQ(document.pool().poolTreeRevision, poolRevision + 1);
    // Asked through its own query, since calling objectIndex() could build the index again and
    // hide the reset.
    EXPECT_FALSE(document.isObjectIndexBuilt());
    EXPECT_EQ(document.pool().scheduleNumberedNameReconcileCount, reconciles + 1);
}

TEST_F(DocumentStateTest, EditedOutsideUndoIsReportedOnALaterTurn)
{
    const auto reporter = std::make_shared<FakeReporter>();
    // The reporter is shared by the whole process, so the test has to take it out again at the end
    // or later tests would report to it.
    DocumentChangeReporter::install(reporter);
    {
        // The inner block destroys the document while its last mark is still queued.
        TesselDocument document;
        document.markEditedOutsideUndo();
        document.markEditedOutsideUndo();
        EXPECT_EQ(document.editedOutsideUndoCount, 2);
        EXPECT_EQ(reporter->reports, 0);
        QCoreApplication::processEvents();
        // The two marks are not merged: each gives a report of its own, and none arrives before
        // the loop turns.
        EXPECT_EQ(reporter->reports, 2);
        document.markEditedOutsideUndo();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(reporter->reports, 2) << "queued work of a destroyed document does nothing";
    DocumentChangeReporter::install(nullptr);
}

TEST_F(DocumentStateTest, TeardownStopsWorkBeforeReleasing)
{
    QStringList trace;
    // The probe is shared by all documents and captures the local list by reference, so it has to
    // be cleared before the list goes away.
    TesselDocument::teardownProbe() = [&trace](const char *step) { trace.append(QString::fromLatin1(step)); };
    auto document = std::make_unique<TesselDocument>();
    document->playback().players[QStringLiteral("audioFile")] = std::make_shared<FakePlayer>(&trace);
    QTimer watch;
    watch.start(1000);
    // The document gets a pointer to a timer on the test's stack. The timer outlives it, so its
    // state can still be read after the teardown.
    document->pool().missingFileWatch = &watch;
    document->strips().setStrips({playerStrip(QStringLiteral("S"), QStringLiteral("audioFile"))});
    // This call and the location change after it leave a debounced preparation and a queued
    // announcement behind, and the document is destroyed before either gets a turn.
    document->schedulePlaybackPreparation();
    document->setCurrentDocumentURL(QStringLiteral("/x/a.tessel"));
    CsoundPatchSettings missing;
    missing.file = CsoundFileReference(QStringLiteral("/p"), std::nullopt);
    document->csound().csoundPatch().restore(missing);
    const TesselObjectPtr object = makeObject(QStringLiteral("A"));
    document.reset();
    TesselDocument::teardownProbe() = nullptr;
    // The order is part of the check: players stop first, while the rest of the document still
    // exists, and nothing is released until watch, preparation and observers are gone.
    // "player.stop" follows "stopPlayers" because the probe is called as the step begins.
    EXPECT_EQ(trace,
        QStringList({QStringLiteral("stopPlayers"), QStringLiteral("player.stop"),
            QStringLiteral("stopLinkedFileWatch"), QStringLiteral("stopPlaybackPreparation"),
            QStringLiteral("removeObservers"), QStringLiteral("release")}));
    EXPECT_FALSE(watch.isActive());
    // Queued announcement and debounce of the destroyed document never run; a post reaches nothing.
    object->setValueForKey(TCValue(1.0), TCKey("volume"));
    spin(300);
}

TEST_F(DocumentStateTest, FadeSettingsReachOnlyTheAudioFilePlayer)
{
    TesselDocument document;
    document.settings().setAudioFileFadeMilliseconds(12);
    EXPECT_EQ(document.settings().audioFileFadeMilliseconds(), 12);
    TesselAudioHost host(std::make_unique<OfflineBackend>(48000, 2));
    ASSERT_TRUE(host.start());
    const auto player = std::make_shared<AudioFilePlayer>(host);
    // Registered under the wrong key on purpose, so the 12 ms and the switched-off fades must not
    // reach it: the player keeps its own 5 ms, enabled.
    document.playback().players[QStringLiteral("midi")] = player;
    document.settings().setAudioFileFadesEnabled(false);
    EXPECT_TRUE(player->fadeMilliseconds() == 5 && player->fadeEnabled());
    EXPECT_EQ(document.playback().audioFilePlayer(), nullptr);
    document.playback().players[QStringLiteral("audioFile")] = player;
    EXPECT_EQ(document.playback().audioFilePlayer(), player.get());
    // The setting was off, so this is a real change and has to be passed on to the player now
    // registered under "audioFile".
    document.settings().setAudioFileFadesEnabled(true);
    document.settings().setAudioFileFadeMilliseconds(20);
    EXPECT_TRUE(player->fadeEnabled());
    EXPECT_EQ(player->fadeMilliseconds(), 20);
    document.settings().setAudioFileFadesEnabled(false);
    EXPECT_FALSE(player->fadeEnabled());
    // The host is declared after the document and therefore destroyed before it. Without this line
    // the document would still hold the player, and stop it at teardown, when the host it was
    // built on is gone.
    document.playback().players.clear();
}

TEST_F(DocumentStateTest, EditTickers)
{
    TesselDocument document;
    const TesselObjectPtr root = makeObject(QStringLiteral("R"));
    const TesselObjectPtr child = makeObject(QStringLiteral("K"));
    root->addSubObject(child, false);
    document.model().objects().push_back(root);
    // Kept as a reference while another ticker is added below, and read again after that, so
    // tickers must not move in memory when the collection grows.
    EditRevisionTicker &rootTicker = document.editTicker(QStringLiteral("R"));
    EXPECT_EQ(&rootTicker, &document.editTicker(QStringLiteral("R")));
    EXPECT_EQ(document.editTicker(QStringLiteral("new")).tick(), 0);

    // An edit to a nested object counts for the root of its tree: R goes to 1, K gets no ticker,
    // and the document-wide ticker stays at 0.
    document.noteLiveEdit(*child);
    EXPECT_EQ(rootTicker.tick(), 1);
    // Looks into the collection itself, because asking editTicker for "K" would hand back a ticker
    // even for an unknown id.
    EXPECT_FALSE(document.perObjectEditTickers().contains(QStringLiteral("K")));
    EXPECT_EQ(document.editTicker().tick(), 0);
    EXPECT_EQ(document.editRevision, 1);
    // An edit without an object moves the document-wide ticker. editRevision counts both kinds and
    // so reaches 2.
    document.noteEdit();
    EXPECT_EQ(document.editTicker().tick(), 1);
    EXPECT_EQ(document.editRevision, 2);
    // Two edits were noted, but just one prewarm was asked for.
    EXPECT_EQ(document.pool().scheduleCsoundAutomationPrewarmCount, 1);
}

TEST_F(DocumentStateTest, SelectionAndValueHelpers)
{
    TesselDocument document;
    const TesselObjectPtr a = makeObject(QStringLiteral("A"), QStringLiteral("tessel1"));
    const TesselObjectPtr b = makeObject(QStringLiteral("B"));
    // A number where a name is expected, so that the selected node has an id but no usable name
    // further down.
    b->setValueForKey(TCValue(5), TCKey("name"));
    a->addSubObject(b, false);
    document.model().objects().push_back(a);
    EXPECT_FALSE(document.selectedTreeNodeID());
    document.pool().setSelectedTreeNodeIDs({QStringLiteral("A"), QStringLiteral("B")});
    // There is a selected node only when exactly one is selected: none and two both give an empty
    // result.
    EXPECT_FALSE(document.selectedTreeNodeID());
    document.pool().setSelectedTreeNodeIDs({QStringLiteral("A")});
    EXPECT_EQ(document.selectedTreeNodeName(), QStringLiteral("tessel1"));
    document.pool().setSelectedTreeNodeIDs({QStringLiteral("B")});
    EXPECT_FALSE(document.selectedTreeNodeName());

    // The subtree includes the object it starts from.
    EXPECT_EQ(TesselDocument::idsInSubtree(*b), QSet<QString>{QStringLiteral("B")});
    EXPECT_EQ(TesselDocument::idsInSubtree(*a), (QSet<QString>{QStringLiteral("A"), QStringLiteral("B")}));
    a->setValueForKey(TCValue(0.5), TCKey("pan"));
    const auto relay
        = TesselDocument::relaySnapshot(*a, {QStringLiteral("pan"), QStringLiteral("volume"), QStringLiteral("name")});
    EXPECT_EQ(relay.size(), 3);
    EXPECT_EQ(relay.value(QStringLiteral("pan")), 0.5);
    // The fallback of -1 tells a missing entry from a stored 0. volume was never set and name is a
    // text, yet both are in the snapshot as 0.
    EXPECT_EQ(relay.value(QStringLiteral("volume"), -1), 0);
    EXPECT_EQ(relay.value(QStringLiteral("name"), -1), 0);
}
