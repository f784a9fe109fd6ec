/*
 * Checks what a document does once the user answers a question it raised: converting an offered
 * sequence to automation, locating a missing Csound file, or trashing stale cache files. The
 * conversion tests run a fake "Seq2Auto" function from the global registry, steered by a
 * process-wide switch, while the Csound tests put a scripted file panel in place of the real one.
 * A test sets up the pending question, answers it, and then reads the notices, model, strips, undo
 * state, counters or patch settings. Follow-up announcements come on a later event-loop turn, so
 * spin() has to run before they can be seen.
 */
#include "DocumentTestSupport.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselPlayback/OutputSetup.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

using namespace DocumentTesting;

namespace {

/// What the fake conversion does on its next run.
enum class Conversion { automation, errorsAndNotice, noticeOnly, nothing };
// A static reached by reference, because the registry's factory makes the function instances and
// the test never holds one to configure. The value outlives a test, so SetUp puts it back to
// automation.
Conversion &conversion()
{
    static Conversion behaviour = Conversion::automation;
    return behaviour;
}

/// Stands in for "Seq2Auto": one point per event, keeping its start and its shape key.
class FakeSeq2Auto : public Function
{
    TESSEL_FUNCTION(FakeSeq2Auto)

    void perform() override
    {
        // Dereferenced on the automation path alone; the other behaviours return before they touch
        // the source.
        const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
        switch (conversion()) {
        // The notice is reported ahead of the errors on purpose: a test that then sees "E1" proves
        // that errors outrank notices, not merely that the first report wins.
        case Conversion::errorsAndNotice:
            context()->reportNotice(QStringLiteral("N1"));
            context()->reportError(QStringLiteral("E1"));
            context()->reportError(QStringLiteral("E2"));
            return;
        case Conversion::noticeOnly:
            context()->reportNotice(QStringLiteral("N1"));
            return;
        case Conversion::nothing:
            return;
        case Conversion::automation:
            break;
        }
        // Made by type name through the context, so the result is a real Automation, which the
        // tests check with a dynamic cast.
        const TesselObjectPtr automation = context()->makeObjectOfType(QStringLiteral("Automation"));
        automation->setValueForKey(TCValue(QStringLiteral("seq auto")), TCKey("name"));
        for (const TesselObjectPtr &event : source->subObjects()) {
            // Each point is a new object and the event is merely read, so the source sequence
            // keeps its events as they were.
            TesselObjectPtr point = TesselObject::make<TesselObject>();
            point->setValueForKey(event->valueForKey(u"start"), TCKey("start"));
            // The generic automation key. Loading onto a "Panning" layer is expected to move it to
            // "panShape", while without a layer type it stays.
            point->setValueForKey(TCValue(QStringLiteral("lin")), TCKey("autoShape"));
            automation->addSubObject(point, false);
        }
        // The other behaviours return without setting an output, and that absence is what makes
        // the confirmation report a failure.
        setOutputObject(automation);
    }
};

// Plays the user at the open panel: it returns the scripted answer and records each request, so a
// test can check what the panel would have shown.
class ScriptedPanels : public FilePanelService
{
public:
    QStringList chooseFilesToOpen(const OpenRequest &request) override
    {
        requests.append(request);
        // No answer gives an empty list, which stands for a cancelled panel.
        return answer ? QStringList{*answer} : QStringList{};
    }
    std::optional<QString> chooseSaveDestination(const SaveRequest &) override { return std::nullopt; }

    std::optional<QString> answer;
    QList<OpenRequest> requests;
};

// Gives every test a document with its own undo manager and a function registry that holds nothing
// but the fake "Seq2Auto".
class AnswersTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        undo.setGroupsByEvent(false);
        doc.undoManager = &undo;
        // The registry is shared by the whole process, so it is emptied first; anything registered
        // earlier could otherwise answer in place of the fake.
        TesselFunctionRegistry::unregisterAll();
        TesselFunctionRegistry::registerFunctionClass(
            TesselFunctionClass(QStringLiteral("Seq2Auto"), [] { return FunctionPtr(new FakeSeq2Auto); }));
        conversion() = Conversion::automation;
    }
    void TearDown() override
    {
        // Keeps the fake from leaking into tests that run later in the same process.
        TesselFunctionRegistry::unregisterAll();
        DocumentTest::TearDown();
    }

    /// A sequence of two events offered for conversion on a fresh "Panning" strip.
    Seq2AutoOffer offerSequence()
    {
        const TesselObjectPtr sequence = makeObject(QStringLiteral("SEQ"), QStringLiteral("seq"));
        // The starts also make the identifiers distinct: 0.0 gives "E0" and 1.5 gives "E1.5".
        for (const double start : {0.0, 1.5}) {
            const TesselObjectPtr event = makeObject(QStringLiteral("E") + QString::number(start));
            event->setValueForKey(TCValue(start), TCKey("start"));
            sequence->addSubObject(event, false);
        }
        // The sequence goes straight into the model's list, so the index has to be rebuilt before
        // loadObject can be given the bare identifier "SEQ".
        doc.model().objects().push_back(sequence);
        doc.resetObjectIndex();
        stripID = doc.strips().addStrip();
        layerID = doc.strips().strip(stripID)->layers.first().id;
        // The type has to be set before the load: it is loading a sequence onto a "Panning" layer
        // that leaves the offer pending.
        doc.strips().setContainerType(stripID, layerID, QStringLiteral("Panning"));
        doc.strips().loadObject(QStringLiteral("SEQ"), stripID, layerID);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
        // If it fails, the value returned below is a default-constructed offer.
        EXPECT_TRUE(doc.notices().pendingSeq2AutoOffer().canConvert<Seq2AutoOffer>());
        return doc.notices().pendingSeq2AutoOffer().value<Seq2AutoOffer>();
    }

    // New top-level objects are expected at the end of the list. The list must not be empty, as
    // back() is undefined then.
    TesselObjectPtr lastTopLevelObject() const { return doc.model().objects().back(); }

    // Declared before doc and therefore destroyed after it, because doc.undoManager points here.
    TCUndoManager undo;
    TesselDocument doc;
    // Both identifiers stay empty until offerSequence fills them.
    QString stripID;
    QString layerID;
};

} // namespace

TEST_F(AnswersTest, ConfirmingTheOfferAddsPreparesAndLoadsTheAutomation)
{
    const Seq2AutoOffer offer = offerSequence();
    EXPECT_EQ(offer.objectName, QStringLiteral("seq"));
    // The baselines are taken after the offer is set up, so the changes made by the setup itself
    // don't count.
    const std::size_t objects = doc.model().objects().size();
    const qint64 poolRevision = doc.pool().poolTreeRevision;
    const int reconciles = doc.pool().scheduleNumberedNameReconcileCount;
    const int edited = doc.editedOutsideUndoCount;

    doc.notices().confirmSeq2AutoOffer();
    // Confirming uses the offer up, which is why the second confirmation at the end finds nothing
    // to do.
    EXPECT_FALSE(doc.notices().pendingSeq2AutoOffer().isValid());
    ASSERT_EQ(doc.model().objects().size(), objects + 1);
    const TesselObjectPtr automation = lastTopLevelObject();
    ASSERT_TRUE(std::dynamic_pointer_cast<Automation>(automation));
    EXPECT_FALSE(automation->superObject());
    EXPECT_EQ(doc.objectIndex().value(automation->uuid()), automation);
    EXPECT_EQ(doc.strips().strip(stripID)->layers.first().objectID, automation->uuid());
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Load into Layer"));
    // Lower bounds, because one confirmation both adds an object and loads it, and the exact
    // number of bumps is not part of the rule.
    EXPECT_GE(doc.pool().poolTreeRevision, poolRevision + 1);
    EXPECT_GE(doc.pool().scheduleNumberedNameReconcileCount, reconciles + 1);
    EXPECT_GE(doc.editedOutsideUndoCount, edited + 1);
    // Prepared for the panning layer with the automation keys moved: the "pan" default of a
    // two-channel output, and the shape under its own prefix.
    for (const TesselObjectPtr &point : automation->subObjects()) {
        EXPECT_DOUBLE_EQ(point->valueForKey(u"pan").realValue(), 1.5);
        EXPECT_EQ(point->valueForKey(u"panShape"), TCValue(QStringLiteral("lin")));
        EXPECT_FALSE(point->hasValueForKey(u"autoShape"));
    }
    // The sequence stays in the pool unchanged.
    EXPECT_EQ(doc.model().objects().front()->uuid(), QStringLiteral("SEQ"));
    EXPECT_EQ(doc.model().objects().front()->subObjectsCount(), 2u);
    EXPECT_FALSE(doc.model().objects().front()->subObjects().front()->hasValueForKey(u"pan"));

    // Nothing pending: nothing happens.
    doc.notices().confirmSeq2AutoOffer();
    EXPECT_EQ(doc.model().objects().size(), objects + 1);
}

TEST_F(AnswersTest, AnOfferWhoseStripWentStillCreatesTheObjectAndMarksTheDocument)
{
    // The mended fault: neither the addition nor the load registers a step here, so the edit is
    // counted outside undo or the new object could be lost on close.
    const Seq2AutoOffer offer = offerSequence();
    // The offer stays pending although its strip is gone, so the confirmation has a conversion to
    // run but no layer to load into.
    doc.strips().removeStrip(stripID);
    // Read after the removal, so that a step registered by the removal itself is part of the
    // baseline.
    const QString topStep = undo.undoActionName();
    const int edited = doc.editedOutsideUndoCount;
    doc.notices().confirmSeq2AutoOffer();
    const TesselObjectPtr automation = lastTopLevelObject();
    ASSERT_TRUE(std::dynamic_pointer_cast<Automation>(automation));
    // Exactly one more: with no load to follow, just the addition is counted.
    EXPECT_EQ(doc.editedOutsideUndoCount, edited + 1);
    EXPECT_EQ(undo.undoActionName(), topStep);
    // Prepared without a layer type: the points are left as the conversion made them.
    for (const TesselObjectPtr &point : automation->subObjects()) {
        EXPECT_FALSE(point->hasValueForKey(u"pan"));
        EXPECT_TRUE(point->hasValueForKey(u"autoShape"));
    }
    // A vanished strip is not an error to the user, since the converted object is still created.
    EXPECT_FALSE(doc.notices().errorMessage());
}

TEST_F(AnswersTest, OffersThatCannotBeConverted)
{
    {
        // The sequence was renamed and then deleted: the message names it as it was offered.
        const Seq2AutoOffer offer = offerSequence();
        // The object now says "renamed" while the offer still holds "seq", so the message below
        // shows which of the two names is used.
        doc.model().objects().front()->setValueForKey(TCValue(QStringLiteral("renamed")), TCKey("name"));
        doc.model().objects().erase(doc.model().objects().begin());
        // Rebuilds the index without the erased sequence, so that looking up "SEQ" finds nothing.
        doc.resetObjectIndex();
        doc.notices().confirmSeq2AutoOffer();
        EXPECT_EQ(doc.notices().errorMessage(), QStringLiteral("Couldn't convert \"seq\" \u2014 it no longer exists."));
        EXPECT_FALSE(doc.notices().pendingSeq2AutoOffer().isValid());
        EXPECT_TRUE(doc.model().objects().empty());
    }
    // No output: the first error, else the first notice, else "no output produced".
    struct Case
    {
        Conversion behaviour;
        const char *reason;
    };
    // The first part left the model empty, so this sequence is the single top-level object for the
    // rest of the test.
    const TesselObjectPtr line = makeObject(QStringLiteral("SEQ2"), QStringLiteral("Line"));
    line->addSubObject(makeObject(QStringLiteral("X")), false);
    doc.model().objects().push_back(line);
    doc.resetObjectIndex();
    for (const Case &c : {Case{Conversion::errorsAndNotice, "E1"}, Case{Conversion::noticeOnly, "N1"},
             Case{Conversion::nothing, "no output produced"}}) {
        // In the first round the fake reports N1, E1 and E2 in that order, and the message must
        // read: Couldn't convert "Line": E1.
        conversion() = c.behaviour;
        // Built by hand with the last two fields empty, as no strip is involved here. Each
        // confirmation consumes its offer, so every round needs a new one.
        doc.notices().setPendingSeq2AutoOffer(QVariant::fromValue(
            Seq2AutoOffer{QStringLiteral("O"), QStringLiteral("SEQ2"), QStringLiteral("Line"), {}, {}}));
        const std::size_t before = doc.model().objects().size();
        doc.notices().confirmSeq2AutoOffer();
        EXPECT_EQ(doc.notices().errorMessage(),
            QStringLiteral("Couldn't convert \"Line\": ") + QString::fromLatin1(c.reason));
        // A failed conversion must not leave a half-made object in the model.
        EXPECT_EQ(doc.model().objects().size(), before);
    }
    // No "Seq2Auto" function: silently nothing.
    TesselFunctionRegistry::unregisterAll();
    // The last round left its message behind; without clearing it, the check for no error would
    // see the old text.
    doc.notices().setErrorMessage(std::nullopt);
    doc.notices().setPendingSeq2AutoOffer(QVariant::fromValue(
        Seq2AutoOffer{QStringLiteral("O"), QStringLiteral("SEQ2"), QStringLiteral("Line"), {}, {}}));
    const std::size_t before = doc.model().objects().size();
    doc.notices().confirmSeq2AutoOffer();
    EXPECT_FALSE(doc.notices().errorMessage());
    // The offer is used up even when there is no function to run it.
    EXPECT_FALSE(doc.notices().pendingSeq2AutoOffer().isValid());
    EXPECT_EQ(doc.model().objects().size(), before);
}

TEST_F(AnswersTest, LocatingAMissingCsoundFile)
{
    using Kind = CsoundDocumentPatch::MissingFile::Kind;
    ScriptedPanels panels;
    // The document keeps a plain pointer to this local object and outlives it, so the pointer is
    // set back to null before the test ends.
    doc.csound().filePanels = &panels;
    const QString documentPath = m_folder.filePath(QStringLiteral("songs/Piece.tessel"));
    // "songs" and "patches" are created but "gone" is not, because the start folder depends on
    // which folders exist on disk.
    QDir().mkpath(m_folder.filePath(QStringLiteral("songs")));
    QDir().mkpath(m_folder.filePath(QStringLiteral("patches")));

    // The panel's message and start folder.
    struct Case
    {
        const char *what;
        CsoundDocumentPatch::MissingFile file;
        std::optional<QString> document;
        QString message;
        QString startFolder;
    };
    // The start folder is the missing file's own folder if it exists, else the document's folder,
    // else empty. For "gone/m.txt" with the document in "songs" that gives "songs"; an unsaved
    // document leaves nothing to fall back on.
    const QList<Case> cases{
        {"matrix in a folder that is gone", {Kind::matrix, m_folder.filePath(QStringLiteral("gone/m.txt"))},
            documentPath, QStringLiteral("Locate the p-field matrix file \"m.txt\""),
            m_folder.filePath(QStringLiteral("songs"))},
        {"patch in a folder that exists", {Kind::patch, m_folder.filePath(QStringLiteral("patches/p.orc"))},
            documentPath, QStringLiteral("Locate the patch file \"p.orc\""),
            m_folder.filePath(QStringLiteral("patches"))},
        {"gone, never saved", {Kind::patch, QStringLiteral("/nowhere/at/all/a b.csd")}, std::nullopt,
            QStringLiteral("Locate the patch file \"a b.csd\""), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DocumentCsound::locatePanelMessage(c.file), c.message) << c.what;
        EXPECT_EQ(DocumentCsound::locateStartFolder(c.file, c.document), c.startFolder) << c.what;
    }

    // The path has to be set before locating, since both the fallback start folder and the stored
    // relative path are worked out from it.
    doc.setCurrentDocumentURL(documentPath);
    spin(5);
    CsoundDocumentPatch &patch = doc.csound().csoundPatch();
    const CsoundDocumentPatch::MissingFile matrix{Kind::matrix, m_folder.filePath(QStringLiteral("gone/m.txt"))};
    doc.csound().setCsoundMissingFile(matrix);

    // Cancelled: nothing changes but the alert.
    const CsoundPatchSettings settings = patch.settings();
    // The panel has no answer yet, so this run counts as cancelled.
    doc.csound().locateMissingCsoundFile(matrix);
    EXPECT_FALSE(doc.csound().csoundMissingFile());
    // Fatal on failure, because the lines below index into the list.
    ASSERT_EQ(panels.requests.size(), 1);
    EXPECT_EQ(panels.requests[0].message, QStringLiteral("Locate the p-field matrix file \"m.txt\""));
    EXPECT_EQ(panels.requests[0].startFolder, m_folder.filePath(QStringLiteral("songs")));
    EXPECT_FALSE(panels.requests[0].allowsMultipleFiles);
    EXPECT_FALSE(panels.requests[0].canChooseDirectories);
    EXPECT_EQ(patch.settings(), settings);

    // Confirmed: the patch points at the chosen file, relative to the document and absolute.
    const int edited = doc.editedOutsideUndoCount;
    panels.answer = m_folder.filePath(QStringLiteral("patches/m2.txt"));
    doc.csound().locateMissingCsoundFile(matrix);
    ASSERT_TRUE(patch.settings().matrixFile);
    // Worked out from the document's folder: from "songs" to "patches/m2.txt" is one level up and
    // down again. The new file need not have the name of the missing one.
    EXPECT_EQ(patch.settings().matrixFile->relativePath, QStringLiteral("../patches/m2.txt"));
    EXPECT_EQ(patch.settings().matrixFile->absolutePath, *panels.answer);
    EXPECT_GT(doc.editedOutsideUndoCount, edited);

    panels.answer = m_folder.filePath(QStringLiteral("songs/p.orc"));
    // The kind decides which setting is filled: a patch goes to file, a matrix to matrixFile. The
    // chosen file lies beside the document this time, so its relative path is the bare name.
    doc.csound().locateMissingCsoundFile({Kind::patch, QStringLiteral("/old/p.orc")});
    ASSERT_TRUE(patch.settings().file);
    EXPECT_EQ(patch.settings().file->relativePath, QStringLiteral("p.orc"));
    EXPECT_EQ(patch.patchFileURL(), *panels.answer);
    // The new references take their places in the written order of the settings.
    QStringList stored;
    for (const TCDictionaryEntry &entry : patch.settings().toValue())
        stored.append(entry.key.string());
    QStringList ordered = CsoundDocumentPatch::settingsKeys();
    // Dropping the keys that aren't stored leaves the known ones in written order. Equality then
    // proves the order, and a stored key missing from the known list would also make the lists
    // differ.
    ordered.removeIf([&](const QString &key) { return !stored.contains(key); });
    EXPECT_EQ(stored, ordered);
    EXPECT_TRUE(stored.contains(QStringLiteral("file")));

    // Without any panel service every panel counts as cancelled.
    doc.csound().filePanels = nullptr;
    const CsoundPatchSettings before = patch.settings();
    doc.csound().locateMissingCsoundFile(matrix);
    EXPECT_EQ(patch.settings(), before);
}

TEST_F(AnswersTest, EachAnswerBringsUpTheNextMissingFile)
{
    using Kind = CsoundDocumentPatch::MissingFile::Kind;
    ScriptedPanels panels;
    const CsoundDocumentPatch::MissingFile first{Kind::patch, QStringLiteral("/gone/a.orc")};
    const CsoundDocumentPatch::MissingFile second{Kind::matrix, QStringLiteral("/gone/b.tesselpfields")};
    CsoundPatchSettings missingBoth;
    missingBoth.file = CsoundFileReference(first.path, std::nullopt);
    missingBoth.matrixFile = CsoundFileReference(second.path, std::nullopt);
    CsoundPatchSettings missingFirst;
    missingFirst.file = missingBoth.file;
    // Both ways to answer must lead on to the next file: dismissing the alert, and opening the
    // panel and cancelling it, as panels.answer stays empty throughout.
    for (const bool locate : {false, true}) {
        // A new document for each round, so the second doesn't inherit what the first has already
        // announced.
        TesselDocument document;
        document.csound().filePanels = &panels;
        document.csound().csoundPatch().restore(missingBoth);
        ASSERT_TRUE(document.announceMissingCsoundFiles());
        // With both files missing, the patch is announced before the matrix.
        EXPECT_EQ(document.csound().csoundMissingFile(), first);
        if (locate)
            document.csound().locateMissingCsoundFile(first);
        else
            document.csound().dismissMissingCsoundFile();
        EXPECT_FALSE(document.csound().csoundMissingFile()); // announced on a later turn
        spin(10);
        EXPECT_EQ(document.csound().csoundMissingFile(), second) << locate;
        // The first file is still missing from the settings' point of view, yet it must not come
        // round again once both have been answered.
        document.csound().dismissMissingCsoundFile();
        spin(10);
        EXPECT_FALSE(document.csound().csoundMissingFile()) << locate;
    }
    // The queued announcement does nothing once the document is gone.
    auto gone = std::make_unique<TesselDocument>();
    gone->csound().csoundPatch().restore(missingFirst);
    // Queues the follow-up announcement, and the document is destroyed before the event loop gets
    // to it. There is nothing to compare afterwards; running the loop without a crash is the
    // check.
    gone->csound().dismissMissingCsoundFile();
    gone.reset();
    spin(10);
}

TEST_F(AnswersTest, TrashingCountsWhatWasMoved)
{
    const QString cache = m_folder.filePath(QStringLiteral("Piece.tesselcache"));
    QDir().mkpath(cache);
    QDir().mkpath(m_folder.filePath(QStringLiteral("xdg")));
    // The freedesktop trash lies under XDG_DATA_HOME, so this sends the files to a folder of the
    // test and leaves the user's own trash alone. The old value comes back at the end of the
    // scope.
    const TesselTest::ScopedEnvironmentVariable data(
        "XDG_DATA_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("xdg"))));
    // The working directory belongs to the whole process, so it is put back after the loop.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(m_folder.path());
    struct Case
    {
        QStringList present;
        QStringList absent;
        std::optional<QString> notice;
        std::optional<QString> error;
    };
    // Absent files are listed in the report but don't exist on disk. With A and B present and C
    // absent the count is 2 and no error appears; the error comes when nothing at all could be
    // moved.
    const QList<Case> cases{
        {{QStringLiteral("A.tenv"), QStringLiteral("B.tfft")}, {QStringLiteral("C.tpitch")},
            QStringLiteral("Moved 2 unused files to the Trash."), std::nullopt},
        {{QStringLiteral("D.tenv")}, {}, QStringLiteral("Moved 1 unused file to the Trash."), std::nullopt},
        {{}, {QStringLiteral("E.tenv"), QStringLiteral("F.tenv")}, std::nullopt,
            QStringLiteral("Couldn't move those files to the Trash.")},
    };
    for (const Case &c : cases) {
        // Each round expects one of the two texts to be unset, so leftovers from the round before
        // have to go first.
        doc.notices().setFunctionNotice(std::nullopt);
        doc.notices().setErrorMessage(std::nullopt);
        StaleCacheReport report{QUuid::createUuid(), cache, {}};
        for (const QString &name : c.present) {
            // The file is closed when it leaves the loop body, before anything is moved.
            QFile file(cache + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
            report.files.append({name, 1, TesselObjectDataCache::StaleReason::unreferenced});
        }
        for (const QString &name : c.absent)
            report.files.append({name, 1, TesselObjectDataCache::StaleReason::unreferenced});
        doc.notices().setStaleCacheReport(QVariant::fromValue(report));
        doc.objectData().trashStaleCacheFiles();
        EXPECT_EQ(doc.notices().functionNotice(), c.notice);
        EXPECT_EQ(doc.notices().errorMessage(), c.error);
        // The report is used up whether or not any file could be moved.
        EXPECT_FALSE(doc.notices().staleCacheReport().isValid());
        for (const QString &name : c.present)
            EXPECT_FALSE(QFile::exists(cache + u'/' + name));
    }
    QDir::setCurrent(previous);
    // No report: nothing happens.
    doc.notices().setFunctionNotice(std::nullopt);
    doc.objectData().trashStaleCacheFiles();
    EXPECT_FALSE(doc.notices().functionNotice());
}
