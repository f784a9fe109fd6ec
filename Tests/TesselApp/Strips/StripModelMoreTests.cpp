/*
 * Checks the finer rules of the strip model: value windows and their floors, panning ranges, grid
 * steps and labels, pool reveals, activation, heights, reloads and the decoding of Csound
 * settings. The tests drive the document through DocumentStrips and then compare shared traces of
 * an edit: the top undo step name, the count of edits made outside undo, and the pool's structure
 * revision. Those traces add up over a test, so they are read before the calls under test and
 * compared as a difference or an unchanged value.
 */
#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselPlayback/OutputSetup.h"

#include <TesselCore/TCIdentifier.h>

using namespace DocumentTesting;

namespace {

// A fresh document and undo manager per test: gtest builds a new fixture object for each one, so
// no strip or step carries over.
class StripModelMoreTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // Grouping by event is turned off so that edits made in one run of the test stay separate
        // steps, which the step names below depend on.
        undo.setGroupsByEvent(false);
        doc.undoManager = &undo;
    }
    DocumentStrips &strips() { return doc.strips(); }
    qint64 revision() { return doc.pool().structureRevision(); }
    /// A new strip whose one layer has the container type.
    QString stripOfType(const QString &type)
    {
        const QString id = strips().addStrip();
        strips().setContainerType(id, strips().strip(id)->layers.first().id, type);
        return id;
    }
    TesselObjectPtr addRoot(const TesselObjectPtr &object)
    {
        // Pushing straight into the model goes past the object index, so the index is reset or
        // lookups by id would not find the object. Children attached later need another reset.
        doc.model().objects().push_back(object);
        doc.resetObjectIndex();
        return object;
    }

    // Declared before `doc`, so it is destroyed after it; the document holds this address for its
    // whole life.
    TCUndoManager undo;
    TesselDocument doc;
};

StripLayer layerOfType(const char *type)
{
    // The braces fill StripLayer by position, so reordering its fields would silently change what
    // these layers are.
    return StripLayer{TCMakeIdentifier(), {}, QString::fromLatin1(type), {}, false, false, 250, false, 1};
}

} // namespace

// The floor is 0 for pitch and frequency axes and absent for the rest. A "Flex" strip has no fixed
// answer and gets it from the chosen key, so "frequency" is floored and "opacity" is not.
TEST_F(StripModelMoreTest, ValueWindowFloorsAndWindowEdits)
{
    struct Case
    {
        const char *type;
        const char *flexKey;
        bool floored;
    };
    const QList<Case> cases{
        {"Pitch", nullptr, true},
        {"Frequency", nullptr, true},
        {"FFT(log)", nullptr, true},
        {"FFT(lin)", nullptr, true},
        {"PitchContour", nullptr, true},
        {"Glissando", nullptr, true},
        {"Volume", nullptr, false},
        {"Opacity", nullptr, false},
        {"Cent", nullptr, false},
        {"Panning", nullptr, false},
        {"Structure", nullptr, false},
        {"Flex", "frequency", true},
        {"Flex", "pitchF", true},
        {"Flex", "opacity", false},
        {"Flex", "detune", false},
    };
    for (const Case &c : cases) {
        const QString id = stripOfType(QString::fromLatin1(c.type));
        if (c.flexKey)
            strips().setFlexParameter(id, QString::fromLatin1(c.flexKey));
        EXPECT_EQ(strips().valueWindowFloor(id), c.floored ? std::optional<double>(0) : std::nullopt)
            << c.type << " " << (c.flexKey ? c.flexKey : "");
    }

    // Only a real change of the window marks the document; no step either way.
    const QString id = stripOfType(QStringLiteral("Pitch"));
    // Read after the strip is made, so the final comparison shows that none of the window edits
    // put a step on top.
    const QString topStep = undo.undoActionName();
    int edited = doc.editedOutsideUndoCount;
    strips().setStripValueWindow(id, std::nullopt);
    EXPECT_EQ(doc.editedOutsideUndoCount, edited);
    strips().setStripValueWindow(id, Strip::ValueRange{40, 80});
    // gtest evaluates each argument once, so the increment inside the macro moves the expected
    // count by exactly one.
    EXPECT_EQ(doc.editedOutsideUndoCount, ++edited);
    strips().setStripValueWindow(id, Strip::ValueRange{40, 80});
    EXPECT_EQ(doc.editedOutsideUndoCount, edited);
    strips().setStripValueWindow(id, std::nullopt);
    EXPECT_EQ(doc.editedOutsideUndoCount, ++edited);
    strips().setStripValueWindow(QStringLiteral("nowhere"), Strip::ValueRange{0, 1});
    EXPECT_EQ(doc.editedOutsideUndoCount, edited);
    EXPECT_EQ(undo.undoActionName(), topStep);
}

// A line of n outputs spans 1…n. The default window adds a margin of 6 points at each end, with 12
// points taken off the height: 4 outputs in 264 points give 3 / 252 per point, so the margin is 6
// × 3 / 252 = 18 / 252. A ring of 3 or more has no line range and shows 0.5…n + 0.5. A ring flag
// on 2 outputs is treated as a line, and 0 outputs count as 1.
TEST_F(StripModelMoreTest, PanningLinesRingsAndTheirClamps)
{
    using R = Strip::ValueRange;
    const QString id = stripOfType(QStringLiteral("Panning"));
    struct Case
    {
        qint64 channels;
        bool ring;
        std::optional<R> line;
        std::optional<R> clampedOwn; // with the strip's own clamp range 0 … 10
        R window; // in a strip of 264 points
    };
    const QList<Case> cases{
        {4, false, R{1, 4}, R{1, 4}, R{1 - 18.0 / 252, 4 + 18.0 / 252}},
        {4, true, std::nullopt, R{0, 10}, R{0.5, 4.5}},
        {3, true, std::nullopt, R{0, 10}, R{0.5, 3.5}},
        {3, false, R{1, 3}, R{1, 3}, R{1 - 12.0 / 252, 3 + 12.0 / 252}},
        {2, true, R{1, 2}, R{1, 2}, R{1 - 6.0 / 252, 2 + 6.0 / 252}},
        {1, false, R{1, 1}, R{1, 1}, R{0.5, 1.5}},
        {0, true, R{1, 1}, R{1, 1}, R{0.5, 1.5}},
    };
    for (const Case &c : cases) {
        const OutputSetup setup{c.channels, c.ring, {}};
        doc.viewState().setOutputSetup(setup);
        // The previous row left 0…10 on the strip; without this reset the ring rows would report
        // that range instead of none.
        strips().setStripClampRange(id, std::nullopt);
        EXPECT_EQ(strips().panningLineRange(id), c.line) << c.channels << c.ring;
        // The "Panning" row has no valid range of its own.
        EXPECT_EQ(strips().effectiveClampRange(id), c.line) << c.channels << c.ring;
        // On a line, the strip's own 0…10 is cut to the line's range, so 4 outputs give 1…4; on a
        // ring nothing cuts it and it stands as set.
        strips().setStripClampRange(id, R{0, 10});
        EXPECT_EQ(strips().effectiveClampRange(id), c.clampedOwn) << c.channels << c.ring;
        const R window = DocumentStrips::panningDefaultWindow(setup, 264);
        EXPECT_DOUBLE_EQ(window.first, c.window.first) << c.channels << c.ring;
        EXPECT_DOUBLE_EQ(window.second, c.window.second) << c.channels << c.ring;
    }
    // A strip 10 points high divides by 1.
    EXPECT_EQ(DocumentStrips::panningDefaultWindow(OutputSetup{2, false, {}}, 10), (R{-5, 8}));
    // A strip that is not a panning strip has no line range.
    EXPECT_FALSE(strips().panningLineRange(stripOfType(QStringLiteral("Volume"))));

    // A ring of 3 or more labels positions past the last output as the output they wrap to.
    Strip panning;
    panning.layers = {layerOfType("Panning")};
    // With 4 outputs the labels stay from 1 up to but not including 5, by adding or taking away 4:
    // 5 becomes 1, 0 becomes 4, -0.75 becomes 3.25, and 4.5 is already inside.
    const auto ring = DocumentStrips::gridLabel(panning, OutputSetup{4, true, {}});
    EXPECT_EQ(ring(5), QStringLiteral("1"));
    EXPECT_EQ(ring(0), QStringLiteral("4"));
    EXPECT_EQ(ring(4.5), QStringLiteral("4.5"));
    EXPECT_EQ(ring(-0.75), QStringLiteral("3.25"));
    const auto line = DocumentStrips::gridLabel(panning, OutputSetup{4, false, {}});
    EXPECT_EQ(line(5), QStringLiteral("5"));
    const auto two = DocumentStrips::gridLabel(panning, OutputSetup{2, true, {}});
    EXPECT_EQ(two(3), QStringLiteral("3"));
}

// The ladder is checked twice: through a strip, where the layer type and the flexible key decide,
// and through the static overload, which sees the key alone.
TEST_F(StripModelMoreTest, GridLadderRules)
{
    struct Case
    {
        const char *type;
        const char *flexKey;
        GridLadder ladder;
    };
    const QList<Case> cases{
        {"Volume", nullptr, GridLadder::musical},
        {"Envelope", nullptr, GridLadder::musical},
        {"Pitch", nullptr, GridLadder::musical},
        {"FFT(log)", nullptr, GridLadder::musical},
        {"PitchContour", nullptr, GridLadder::musical},
        {"Frequency", nullptr, GridLadder::decimal},
        {"FFT(lin)", nullptr, GridLadder::decimal},
        {"Cent", nullptr, GridLadder::quarters},
        {"Opacity", nullptr, GridLadder::quarters},
        {"Annotation", nullptr, GridLadder::quarters},
        {"Panning", nullptr, GridLadder::quarters},
        {"Structure", nullptr, GridLadder::musical}, // no ladder family: its key "start"
        {"TimeGrid", nullptr, GridLadder::musical}, // no family: its key "volume"
        {"Flex", "frequency", GridLadder::decimal},
        {"Flex", "pitchF", GridLadder::musical},
        {"Flex", "pan", GridLadder::quarters},
        {"Flex", "start", GridLadder::musical},
        {"Flex", "detune", GridLadder::quarters},
    };
    for (const Case &c : cases) {
        const QString id = stripOfType(QString::fromLatin1(c.type));
        if (c.flexKey)
            strips().setFlexParameter(id, QString::fromLatin1(c.flexKey));
        EXPECT_EQ(strips().gridLadder(id), c.ladder) << c.type << " " << (c.flexKey ? c.flexKey : "");
    }
    // Keys match by exact case and unknown ones fall back to quarters: "volume" is musical, while
    // "Volume" and the empty key are not.
    for (const auto &[key, ladder] : QList<std::pair<const char *, GridLadder>>{{"volume", GridLadder::musical},
             {"pitchF", GridLadder::musical}, {"pitch", GridLadder::musical}, {"start", GridLadder::musical},
             {"frequency", GridLadder::decimal}, {"pan", GridLadder::quarters}, {"cent", GridLadder::quarters},
             {"Volume", GridLadder::quarters}, {"", GridLadder::quarters}})
        EXPECT_EQ(DocumentStrips::gridLadder(QStringView(QString::fromLatin1(key))), ladder) << key;

    // Labels follow the first layer's family, not the effective type.
    Strip cent;
    cent.layers = {layerOfType("Cent")};
    const auto signedLabel = DocumentStrips::gridLabel(cent, OutputSetup::standard());
    EXPECT_EQ(signedLabel(-5), QStringLiteral("-5"));
    EXPECT_EQ(signedLabel(0), QStringLiteral("\u00B10"));
    EXPECT_EQ(signedLabel(2.5), QStringLiteral("+2.5"));
    Strip grid;
    // The "Volume" layer under the "TimeGrid" one would give "+3" if it were consulted; the plain
    // "3" shows that the top layer decides.
    grid.layers = {layerOfType("TimeGrid"), layerOfType("Volume")};
    const auto plain = DocumentStrips::gridLabel(grid, OutputSetup::standard());
    EXPECT_EQ(plain(0), QStringLiteral("0"));
    EXPECT_EQ(plain(3), QStringLiteral("3"));
    EXPECT_EQ(plain(-2), QStringLiteral("-2"));
    EXPECT_EQ(DocumentStrips::gridLabel(Strip{}, OutputSetup::standard())(1.5), QStringLiteral("1.5"));
}

// Revealing selects the object in the pool tree, opens the pool, clears the strip selection and
// returns the path of names. The notice appears for nested objects: "ROOT" sits at the top and
// gives none, "LEAF" lies two levels down and gives the whole path.
TEST_F(StripModelMoreTest, RevealInPoolNoticesOnlyBelowTheTopLevel)
{
    const TesselObjectPtr root = addRoot(makeObject(QStringLiteral("ROOT"), QStringLiteral("r")));
    const TesselObjectPtr child = makeObject(QStringLiteral("CHILD"), QStringLiteral("c"));
    child->addSubObject(makeObject(QStringLiteral("LEAF"), QStringLiteral("l")), false);
    root->addSubObject(child, false);
    // The children were attached after addRoot reset the index, so it is reset again before they
    // are looked up by id.
    doc.resetObjectIndex();
    doc.viewState().showPool = false;
    strips().setSelection({QStringLiteral("LEAF")});
    const qint64 before = revision();

    EXPECT_EQ(strips().revealInPool(QStringLiteral("ROOT")), QStringLiteral("r"));
    EXPECT_FALSE(doc.notices().functionNotice());
    EXPECT_TRUE(doc.viewState().showPool);
    EXPECT_TRUE(strips().selection().isEmpty());
    EXPECT_EQ(doc.pool().selectedTreeNodeIDs(), QSet<QString>{QStringLiteral("ROOT")});

    EXPECT_EQ(strips().revealInPool(QStringLiteral("LEAF")), QStringLiteral("r \u203A c \u203A l"));
    EXPECT_EQ(doc.notices().functionNotice(), QStringLiteral("Revealed in Pool: r \u203A c \u203A l"));
    EXPECT_EQ(doc.pool().selectedTreeNodeIDs(), QSet<QString>{QStringLiteral("LEAF")});
    EXPECT_EQ(revision(), before);
    // A strip id is no object: not muted.
    EXPECT_FALSE(strips().isMuted(strips().addStrip()));
}

// Activation changes which strip and layer are in front without leaving a trace in the undo stack,
// the edit count or the structure revision, even when it is given ids that do not belong together.
TEST_F(StripModelMoreTest, ActivatingMarksNothingAndStoresAnyLayerID)
{
    const QString a = strips().addStrip();
    const QString b = strips().addStrip();
    const QString layerA = strips().strip(a)->layers.first().id;
    const QString layerB = strips().strip(b)->layers.first().id;
    const QString topStep = undo.undoActionName();
    const qint64 before = revision();
    const int edited = doc.editedOutsideUndoCount;
    const int drops = strips().cachedSequenceDropCount;

    // The strip that is already active with its active layer: the selection is still cleared.
    strips().setSelection({QStringLiteral("E1")});
    // `b` was added last and so is already in front with its own layer; the call still has its
    // side effects.
    strips().activate(b, layerB);
    EXPECT_TRUE(strips().selection().isEmpty());
    EXPECT_EQ(strips().cachedSequenceDropCount, drops + 1);

    // Another strip's layer id is stored as given; that strip then has no active layer.
    strips().activate(a, layerB);
    EXPECT_EQ(strips().activeStripID(), a);
    EXPECT_EQ(strips().strip(a)->activeLayerID, layerB);
    // activeLayer looks the stored id up among the layers of `a`; `layerB` is not there, so the
    // result is null rather than a layer of another strip.
    EXPECT_EQ(strips().activeLayer(), nullptr);
    strips().activate(a, layerA);
    EXPECT_EQ(strips().activeLayer()->id, layerA);
    // The strip id is checked, unlike the layer id: an unknown strip leaves the active one in
    // place.
    strips().activate(QStringLiteral("nowhere"), layerA);
    EXPECT_EQ(strips().activeStripID(), a);

    EXPECT_EQ(revision(), before);
    EXPECT_EQ(doc.editedOutsideUndoCount, edited);
    EXPECT_EQ(undo.undoActionName(), topStep);
}

// The limits of 60…600 belong to resizing, not to creation. A default of 30 is stored as 30 and
// becomes 60 on the first resize; 700 becomes 600.
TEST_F(StripModelMoreTest, NewStripsTakeTheDefaultHeightUnclamped)
{
    EXPECT_EQ(strips().strip(strips().addStrip())->height, 264);
    for (const double height : {30.0, 700.0}) {
        doc.settings().defaultStripHeight = height;
        const QString id = strips().addStrip();
        EXPECT_EQ(strips().strip(id)->height, height);
        // Resizing it to its own height clamps it and marks the document.
        const int edited = doc.editedOutsideUndoCount;
        // The asked height equals the stored one, yet this counts as an edit because the clamped
        // value is what differs: 60 against 30.
        strips().resizeStrip(id, height);
        EXPECT_EQ(strips().strip(id)->height, height < 60 ? 60 : 600);
        EXPECT_EQ(doc.editedOutsideUndoCount, edited + 1);
        // Resizing to the height it has changes nothing.
        strips().resizeStrip(id, strips().strip(id)->height);
        EXPECT_EQ(doc.editedOutsideUndoCount, edited + 1);
    }
}

// Loading an object into the layer that already shows it repeats the visible effects of a load but
// must not add a step, or the user would have to undo twice.
TEST_F(StripModelMoreTest, ReloadingTheShownObjectRegistersNoUndo)
{
    const QString id = strips().addStrip();
    const QString layer = strips().strip(id)->layers.first().id;
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("SEQ"), QStringLiteral("seq")));
    sequence->addSubObject(makeObject(QStringLiteral("E1")), false);
    doc.resetObjectIndex();
    strips().loadObject(QStringLiteral("SEQ"), id, layer);
    ASSERT_EQ(undo.undoActionName(), QStringLiteral("Load into Layer"));

    const qint64 before = revision();
    strips().setSelection({QStringLiteral("E1")});
    strips().loadObject(QStringLiteral("SEQ"), id, layer);
    // Still a load: the structural bumps and the cleared selection, but no second step.
    EXPECT_EQ(revision(), before + 1);
    EXPECT_TRUE(strips().selection().isEmpty());
    // A single undo reaches the first load, so the layer is empty again and "Add Strip" is next; a
    // step from the reload would have left "SEQ" in place.
    undo.undo();
    EXPECT_FALSE(strips().strip(id)->layers.first().objectID);
    EXPECT_EQ(strips().strip(id)->layers.first().name, QStringLiteral("empty"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Add Strip"));
}

// Each row puts one key into a record and decodes it. A wrong type under a known key refuses the
// whole record instead of dropping the key, while absent and unknown keys are accepted.
TEST_F(StripModelMoreTest, CsoundSettingsKeepTheirTypes)
{
    const TCValue reference(TCDictionary{{TCKey("absolutePath"), TCValue(QStringLiteral("/p/a.orc"))}});
    const TCValue relativeOnly(TCDictionary{{TCKey("relativePath"), TCValue(QStringLiteral("a.orc"))}});
    const TCValue numericPath(TCDictionary{{TCKey("absolutePath"), TCValue(1LL)}});
    const TCValue numericRelative(TCDictionary{
        {TCKey("relativePath"), TCValue(2LL)}, {TCKey("absolutePath"), TCValue(QStringLiteral("/p/a.orc"))}});
    const TCValue row(TCDictionary{{TCKey("id"), TCValue(QStringLiteral("R"))}, {TCKey("number"), TCValue(101LL)},
        {TCKey("fieldMap"), TCValue(TCArray{TCValue(QStringLiteral("freq"))})}});
    const TCValue rowWithoutID(
        TCDictionary{{TCKey("number"), TCValue(101LL)}, {TCKey("fieldMap"), TCValue(TCArray{})}});
    struct Case
    {
        const char *key;
        TCValue value;
        bool accepted;
    };
    const QList<Case> cases{
        {"inlineSource", TCValue(QStringLiteral("instr 1\nendin")), true}, {"inlineSource", TCValue(1LL), false},
        {"inlineSource", TCValue(), false}, {"scorePreamble", TCValue(QStringLiteral("f 1 0 8 10 1")), true},
        {"scorePreamble", TCValue(TCArray{}), false},
        {"includeDirs", TCValue(TCArray{TCValue(QStringLiteral("/inc"))}), true},
        {"includeDirs", TCValue(TCArray{TCValue(1LL)}), false}, {"includeDirs", TCValue(QStringLiteral("/inc")), false},
        {"inlineInstruments", TCValue(TCArray{row}), true},
        {"inlineInstruments", TCValue(TCArray{rowWithoutID}), false}, // "id" is required in the record
        {"inlineInstruments", TCValue(QStringLiteral("x")), false}, {"file", reference, true},
        {"file", relativeOnly, false}, {"file", numericPath, false}, {"file", numericRelative, false},
        {"file", TCValue(QStringLiteral("/p/a.orc")), false}, {"matrixFile", reference, true},
        {"namesFile", reference, true}, {"lookFile", TCValue(TCArray{}), false},
        {"inlineInstrumentNames", TCValue(TCDictionary{}), true}, {"inlineInstrumentNames", TCValue(TCArray{}), false},
        {"inlineLook", TCValue(TCDictionary{{TCKey("hue"), TCValue(0.5)}}), true}, {"inlineLook", TCValue(true), false},
        {"somethingElse", TCValue(QStringLiteral("x")), true}, // other keys are ignored
    };
    for (const Case &c : cases) {
        const TCValue record(TCDictionary{{TCKey(QString::fromLatin1(c.key)), c.value}});
        const std::optional<CsoundPatchSettings> decoded = CsoundDocumentPatch::settingsFromValue(record);
        EXPECT_EQ(decoded.has_value(), c.accepted) << c.key;
        if (!decoded)
            continue;
        // Whatever was read comes back the same through its written form, in the written order.
        const TCDictionary written = decoded->toValue();
        // Reading the written form back must give equal settings, so what the decoder kept
        // survives a save.
        EXPECT_EQ(CsoundDocumentPatch::settingsFromValue(TCValue(written)), decoded) << c.key;
        QStringList keys;
        for (const TCDictionaryEntry &entry : written)
            keys.append(entry.key.string());
        QStringList ordered = CsoundDocumentPatch::settingsKeys();
        // Absent keys are struck from the full key order, and what is left must match the written
        // keys one for one; this tests the order without requiring every key.
        ordered.removeIf([&](const QString &key) { return !keys.contains(key); });
        EXPECT_EQ(keys, ordered) << c.key;
        // The raw value is compared where the key is written and is not one of the "inline" ones;
        // for those the round trip above is the check.
        if (written.contains(QString::fromLatin1(c.key)) && !QByteArray(c.key).startsWith("inline")) {
            EXPECT_EQ(written.value(QString::fromLatin1(c.key)), c.value) << c.key;
        }
    }
    // {} is the default settings, which write the four always-written keys only.
    const std::optional<CsoundPatchSettings> empty = CsoundDocumentPatch::settingsFromValue(TCValue(TCDictionary{}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, CsoundPatchSettings());
    EXPECT_EQ(
        empty->toValue().keys(), (QStringList{"inlineSource", "includeDirs", "inlineInstruments", "scorePreamble"}));
    EXPECT_FALSE(CsoundDocumentPatch::settingsFromValue(TCValue(TCArray{})));

    // Edits mark the document once; an unchanged value is no edit.
    CsoundDocumentPatch &patch = doc.csound().csoundPatch();
    // Four calls follow but only two real changes, so the count rises by 2.
    const int edited = doc.editedOutsideUndoCount;
    patch.setScorePreamble(QStringLiteral("f 1 0 8 10 1"));
    patch.setScorePreamble(QStringLiteral("f 1 0 8 10 1"));
    patch.setIncludeDirs({QStringLiteral("/inc")});
    patch.setIncludeDirs({QStringLiteral("/inc")});
    EXPECT_EQ(doc.editedOutsideUndoCount, edited + 2);
}
