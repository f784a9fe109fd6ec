/*
 * Sets colours on envelopes, pitch contours and spectra through the canvas and checks what that
 * leaves in the objects, the undo stack and the document's edit counters. The fixture wires a
 * document to its own undo manager, adds objects straight to the model and runs a setter inside an
 * undo group of its own. What the tests turn on is the canvas's objectColourEdit: while it names
 * the same object and keys, further calls extend one undo step, and a reset, an undo or a call for
 * another object or key ends that run.
 */
#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/TCByteBlock.h>

#include <vector>

using namespace DocumentTesting;

namespace {

class ContentColoursTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // Each change runs as its own event (see `inEvent`), so no event-loop turn is needed.
        undo.setGroupsByEvent(false);
        doc.undoManager = &undo;
    }
    void TearDown() override
    {
        doc.undoManager = nullptr;
        DocumentTest::TearDown();
    }
    TesselCanvas &canvas() { return doc.canvas(); }
    // Pushes the object straight into the model, so no undo step is registered for it. The index
    // is reset afterwards because the list was changed directly, and the setters find their object
    // by id.
    template <typename Kind> std::shared_ptr<Kind> addRoot(const QString &id)
    {
        auto object = TesselObject::make<Kind>();
        object->adoptIdentity(id);
        doc.model().objects().push_back(object);
        doc.resetObjectIndex();
        return object;
    }
    /// One user event: what it registers forms one group, as grouping by event makes it in the application.
    void inEvent(const std::function<void()> &change)
    {
        // Grouping by event is off, so a change that registers undo needs this explicit group. A
        // change that registers nothing leaves nothing to undo, which the refusal test relies on
        // when it expects canUndo() to be false.
        undo.beginUndoGrouping();
        change();
        undo.endUndoGrouping();
    }
    void setEnvelopeColour(const QString &id, const QString &hex)
    {
        inEvent([&] { canvas().setEnvelopeColour(id, hex); });
    }
    void setPitchContourColour(const QString &id, const QString &hex)
    {
        inEvent([&] { canvas().setPitchContourColour(id, hex); });
    }
    void setFFTColours(const QString &id, const QString &mid, const QString &high)
    {
        inEvent([&] { canvas().setFFTColours(id, mid, high); });
    }
    /// The pane's report that the colour panel closed.
    void endColourEdit() { canvas().objectColourEdit.reset(); }
    static TCValue text(const char *value) { return TCValue(QString::fromLatin1(value)); }
    /// How many steps undo can take, undoing them all and redoing them back.
    int undoDepth()
    {
        // Counts by really undoing, then redoes the same number of steps, so values and stack end
        // where they began. The open colour edit does not survive this, since an undo ends it: a
        // setter called afterwards starts a new step.
        int depth = 0;
        while (undo.canUndo() && undo.undo())
            ++depth;
        for (int i = 0; i < depth; ++i)
            undo.redo();
        return depth;
    }

    // Declared before the document, so it is destroyed after it; the document holds a pointer to
    // this manager.
    TCUndoManager undo;
    TesselDocument doc;
};

TEST_F(ContentColoursTest, OneColourEditIsOneStepWhateverItPassesThrough)
{
    auto envelope = addRoot<Envelope>(QStringLiteral("E"));
    // Written directly into the dictionary before the counters are read, so the starting colour
    // adds neither a step nor a revision.
    envelope->dictionary().insert(TCKey("envColour"), text("112233"));
    const qint64 revision = doc.editRevision;
    const qint64 tick = doc.editTicker().tick();
    const int prewarms = doc.pool().scheduleCsoundAutomationPrewarmCount;
    // The number is padded to two digits, so the colours run from 000000 to 000009: ten edits for
    // the counters, but one step that leads from 112233 to 000009.
    for (int i = 0; i < 10; ++i)
        setEnvelopeColour(QStringLiteral("E"), QStringLiteral("0000%1").arg(i, 2, 10, QLatin1Char('0')));
    endColourEdit();
    EXPECT_EQ(envelope->valueForKey(u"envColour"), text("000009"));
    EXPECT_EQ(doc.editRevision, revision + 10) << "every preview change is an edit";
    EXPECT_EQ(doc.editTicker().tick(), tick + 10);
    EXPECT_EQ(doc.pool().scheduleCsoundAutomationPrewarmCount, prewarms + 10);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set Envelope Colour"));
    EXPECT_EQ(undoDepth(), 1);

    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(envelope->valueForKey(u"envColour"), text("112233")) << "the colour from before the drag";
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Set Envelope Colour"));
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(envelope->valueForKey(u"envColour"), text("000009")) << "the last dragged colour";
    // A second round trip shows that the redo registered an undo again, with the same two colours.
    ASSERT_TRUE(undo.undo());
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(envelope->valueForKey(u"envColour"), text("000009")) << "undo and redo alternate";
}

TEST_F(ContentColoursTest, EditsOfOtherObjectsOrKeysOpenStepsOfTheirOwn)
{
    addRoot<Envelope>(QStringLiteral("A"));
    auto b = addRoot<Envelope>(QStringLiteral("B"));
    auto contour = addRoot<PitchContour>(QStringLiteral("P"));
    struct Case
    {
        const char *what;
        std::vector<std::function<void()>> changes;
        int steps;
    };
    // Builds a change to be run later. It captures bare pointers, so pass string literals, which
    // live as long as the program.
    auto envelopeOf = [this](const char *id, const char *hex) {
        return [this, id, hex] { setEnvelopeColour(QString::fromLatin1(id), QString::fromLatin1(hex)); };
    };
    // In "A, B, A" the return to A finds B's edit open, hence three steps and not two. In the last
    // case the object stays the same but the key alternates between envColour and colour, and that
    // too opens a step each time.
    const std::vector<Case> cases{
        {"A, B, A", {envelopeOf("A", "FF0000"), envelopeOf("B", "00FF00"), envelopeOf("A", "0000FF")}, 3},
        {"A, A, A", {envelopeOf("A", "FF0000"), envelopeOf("A", "00FF00"), envelopeOf("A", "0000FF")}, 1},
        {"A, end, A", {envelopeOf("A", "FF0000"), [this] { endColourEdit(); }, envelopeOf("A", "0000FF")}, 2},
        {"one contour's two keys",
            {envelopeOf("P", "FF0000"), [this] { setPitchContourColour(QStringLiteral("P"), "00FF00"); },
                envelopeOf("P", "0000FF")},
            3},
    };
    for (const Case &c : cases) {
        undo.removeAllActions();
        // Without this the first change could join the edit the previous case left open. "A, B, A"
        // ends on A, so the first change of "A, A, A" would continue it and the count would no
        // longer be 1.
        endColourEdit();
        for (const auto &change : c.changes)
            change();
        EXPECT_EQ(undoDepth(), c.steps) << c.what;
    }
    // The last case: the contour setter wrote "colour", the envelope setter "envColour".
    EXPECT_EQ(contour->valueForKey(u"envColour"), text("0000FF"));
    EXPECT_EQ(contour->valueForKey(u"colour"), text("00FF00"));
    EXPECT_FALSE(b->hasValueForKey(u"colour"));
}

TEST_F(ContentColoursTest, UndoingAFirstColourRemovesTheKey)
{
    auto contour = addRoot<PitchContour>(QStringLiteral("P"));
    setPitchContourColour(QStringLiteral("P"), QStringLiteral("ABCDEF"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set Pitch Contour Colour"));
    ASSERT_TRUE(undo.undo());
    // There was no earlier colour to put back, so the key itself must go, not merely hold an empty
    // text.
    EXPECT_FALSE(contour->hasValueForKey(u"colour"));
    EXPECT_FALSE(canvas().objectColourEdit.has_value()) << "undo ends the colour edit";
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(contour->valueForKey(u"colour"), text("ABCDEF"));

    // A value that was no text is recorded as absent, so undo removes it too.
    endColourEdit();
    contour->dictionary().insert(TCKey("colour"), TCValue(qint64(5)));
    setPitchContourColour(QStringLiteral("P"), QStringLiteral("123456"));
    ASSERT_TRUE(undo.undo());
    EXPECT_FALSE(contour->hasValueForKey(u"colour"));
}

TEST_F(ContentColoursTest, SpectrumColoursAreOneStepAndRebuildTheSnapshot)
{
    auto fft = addRoot<FFT>(QStringLiteral("F"));
    fft->setBinCount(1);
    fft->setMagnitudeData(TCByteBlock::fromByteArray(QByteArray(4, '\0')));
    fft->dictionary().insert(TCKey("fftHighColour"), text("FFFFFF"));
    QString stripID;
    // A snapshot is asked for by strip and layer, so the spectrum needs a layer that shows it. The
    // code below edits a copy of the strip list and sets it back, and takes the first strip to be
    // the one added here.
    inEvent([&] { stripID = doc.strips().addStrip(); });
    QList<Strip> strips = doc.strips().strips();
    const QString layerID = strips.first().layers.first().id;
    strips.first().layers.first().objectID = QStringLiteral("F");
    doc.strips().setStrips(strips);
    // Drops what the setup registered, so that the depth counted below is that of the colour edits
    // alone.
    undo.removeAllActions();
    // Reads the colours through the canvas's snapshot and not from the object, so a snapshot left
    // stale by a set, an undo or a redo fails the comparison.
    auto colours = [&] {
        const FFTSnapshot s = canvas().fftSnapshot(stripID, layerID);
        return std::pair(s.midColourHex, s.highColourHex);
    };
    using Colours = std::pair<std::optional<QString>, std::optional<QString>>;
    EXPECT_EQ(colours(), Colours(std::nullopt, QStringLiteral("FFFFFF")));

    setFFTColours(QStringLiteral("F"), QStringLiteral("112233"), QStringLiteral("445566"));
    setFFTColours(QStringLiteral("F"), QStringLiteral("778899"), QStringLiteral("AABBCC"));
    EXPECT_EQ(colours(), Colours(QStringLiteral("778899"), QStringLiteral("AABBCC"))) << "rebuilt at the next draw";
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set Spectrum Colours"));
    EXPECT_EQ(undoDepth(), 1);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(colours(), Colours(std::nullopt, QStringLiteral("FFFFFF"))) << "both keys restored, entry dropped";
    EXPECT_FALSE(fft->hasValueForKey(u"fftMidColour"));
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(colours(), Colours(QStringLiteral("778899"), QStringLiteral("AABBCC")));
}

TEST_F(ContentColoursTest, WrongKindsUnknownIdsAndDeletedObjectsChangeNothing)
{
    auto envelope = addRoot<Envelope>(QStringLiteral("E"));
    auto fft = addRoot<FFT>(QStringLiteral("F"));
    // Read after the objects are added, so any later difference comes from a setter that should
    // have refused.
    const qint64 revision = doc.editRevision;
    struct Case
    {
        const char *what;
        std::function<void()> change;
    };
    const std::vector<Case> refused{
        {"contour colour of a plain envelope", [this] { setPitchContourColour(QStringLiteral("E"), "FF0000"); }},
        {"envelope colour of a spectrum", [this] { setEnvelopeColour(QStringLiteral("F"), "FF0000"); }},
        {"spectrum colours of an envelope",
            [this] { setFFTColours(QStringLiteral("E"), QStringLiteral("FF0000"), "00FF00"); }},
        {"an unknown id", [this] { setEnvelopeColour(QStringLiteral("nope"), "FF0000"); }},
    };
    for (const Case &c : refused) {
        c.change();
        EXPECT_FALSE(undo.canUndo()) << c.what;
        EXPECT_EQ(doc.editRevision, revision) << c.what;
        EXPECT_FALSE(canvas().objectColourEdit.has_value()) << c.what;
    }
    // Compared with a new envelope's keys, which catches a stray key under any name.
    EXPECT_EQ(envelope->allKeys(), TesselObject::make<Envelope>()->allKeys());
    EXPECT_FALSE(fft->hasValueForKey(u"envColour"));

    // The object goes before its step is undone: the undo does nothing and leaves no redo.
    setEnvelopeColour(QStringLiteral("E"), QStringLiteral("FF0000"));
    // The model forgets the object while the local pointer keeps it alive, so its colour can still
    // be read after the undo. undo() still returns true because there was a step to run.
    doc.model().objects().clear();
    doc.resetObjectIndex();
    const qint64 before = doc.editRevision;
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(envelope->valueForKey(u"envColour"), text("FF0000"));
    EXPECT_EQ(doc.editRevision, before);
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(ContentColoursTest, WithoutAnUndoManagerColoursAreStillSet)
{
    doc.undoManager = nullptr;
    auto envelope = addRoot<Envelope>(QStringLiteral("E"));
    setEnvelopeColour(QStringLiteral("E"), QStringLiteral("FF0000"));
    setEnvelopeColour(QStringLiteral("E"), QStringLiteral("00FF00"));
    EXPECT_EQ(envelope->valueForKey(u"envColour"), text("00FF00"));
    // The edit is opened even with no manager to register a step: it holds the object's id and the
    // list of keys being set.
    EXPECT_EQ(canvas().objectColourEdit, (ObjectColourEdit{QStringLiteral("E"), {QStringLiteral("envColour")}}));
}

TEST_F(ContentColoursTest, AStepOutlivingItsDocumentDoesNothing)
{
    // Declared outside the block so that it outlives the document and still holds its step. The
    // group is opened by hand because inEvent works on the fixture's manager, not this one.
    TCUndoManager own;
    own.setGroupsByEvent(false);
    {
        TesselDocument transient;
        transient.undoManager = &own;
        auto envelope = TesselObject::make<Envelope>();
        envelope->adoptIdentity(QStringLiteral("E"));
        transient.model().objects().push_back(envelope);
        own.beginUndoGrouping();
        transient.canvas().setEnvelopeColour(QStringLiteral("E"), QStringLiteral("FF0000"));
        own.endUndoGrouping();
        ASSERT_TRUE(own.canUndo());
    }
    EXPECT_TRUE(own.undo()) << "runs without touching the closed document";
}

} // namespace
