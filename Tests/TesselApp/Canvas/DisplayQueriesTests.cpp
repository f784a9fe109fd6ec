/*
 * Checks what the canvas answers about its displayed content: the extent in seconds, the shift of
 * a card under displayed ancestors, the displayed ids, layer rows, structure boxes and annotation
 * height. The tests build a small object tree in the fixture's document, index it, add strips that
 * name objects by id and compare the answers with fixed values. Displayed ids are cached against
 * the pool's structure revision, so tests that change strips between queries raise it by hand.
 */
#include "EventCardsTestSupport.h"

#include <TesselCore/TCIdentifier.h>

using namespace EventCardsTesting;

namespace {

class DisplayQueriesTest : public CanvasTest
{ };

TEST_F(DisplayQueriesTest, ContentExtentCoversEveryLoadedObject)
{
    // An empty document answers 10 s, and a strip that names no object leaves that floor in place.
    EXPECT_EQ(canvas().contentExtentSeconds(), 10);
    addStrip(QStringLiteral("Volume"), std::nullopt);
    EXPECT_EQ(canvas().contentExtentSeconds(), 10);

    struct Case
    {
        const char *what;
        bool nested;
        double extent;
    };
    // Unnested, the extent is the longer duration, max(20, 25) = 25, with the starts 7 and 4 left
    // out. Nested, inner begins 3 s into outer and ends at 3 + 25 = 28; outer's own start of 7
    // still does not count.
    for (const Case &c :
        {Case{"top level, own start ignored", false, 25}, Case{"nested 3 s into a shown object", true, 28}}) {
        SCOPED_TRACE(c.what);
        doc.model().objects().clear();
        doc.strips().setStrips({});
        // Replacing the strips does not raise this revision, and without the raise the second
        // round could be answered from the first round's ids.
        doc.pool().setStructureRevision(doc.pool().structureRevision() + 1);
        const TesselObjectPtr outer = addRoot(make(QStringLiteral("outer"), 7, 20));
        const TesselObjectPtr inner = make(QStringLiteral("inner"), c.nested ? 3 : 4, 25);
        if (c.nested)
            adopt(outer, inner);
        else
            addRoot(inner);
        doc.resetObjectIndex();
        addStrip(QStringLiteral("Volume"), QStringLiteral("outer"));
        addStrip(QStringLiteral("Volume"), QStringLiteral("inner"));
        EXPECT_EQ(canvas().contentExtentSeconds(), c.extent);
    }

    // A deleted object no longer counts; a short object leaves the 10 s floor.
    doc.model().objects().clear();
    // The strips still name outer and inner and the revision stays put, so the fall back to 10
    // comes from ids that no longer find an object.
    doc.resetObjectIndex();
    EXPECT_EQ(canvas().contentExtentSeconds(), 10);
    addRoot(make(QStringLiteral("short"), 0, 2));
    addStrip(QStringLiteral("Volume"), QStringLiteral("short"));
    doc.pool().setStructureRevision(doc.pool().structureRevision() + 1);
    EXPECT_EQ(canvas().contentExtentSeconds(), 10);
}

TEST_F(DisplayQueriesTest, ShiftsChainThroughDisplayedAncestors)
{
    const TesselObjectPtr grandparent = addRoot(make(QStringLiteral("G"), 1));
    put(grandparent, "volume", TCValue(-10.0));
    const TesselObjectPtr parent = adopt(grandparent, make(QStringLiteral("P"), 2));
    put(parent, "volume", TCValue(-4.0));
    const TesselObjectPtr object = adopt(parent, make(QStringLiteral("O"), 3));
    put(object, "volume", TCValue(-1.0));
    adopt(object, make(QStringLiteral("leaf"), 0.5));
    doc.resetObjectIndex();

    struct Case
    {
        const char *what;
        QStringList shown;
        const char *id;
        const char *key;
        double shift;
    };
    // A shift adds the object's own value and those of its ancestors below the topmost displayed
    // one. With G shown, O gives 3 + 2 = 5 whether or not P is shown, and G's own start of 1 stays
    // out; with P as the topmost it is 3 alone. No displayed ancestor gives 0.
    const Case cases[] = {
        {"parent and grandparent shown", {"G", "P", "O"}, "O", "start", 3 + 2},
        {"only the grandparent shown", {"G", "O"}, "O", "start", 3 + 2},
        {"only the parent shown", {"P", "O"}, "O", "start", 3},
        {"nothing around it shown", {"O"}, "O", "start", 0},
        {"a shown object is its own anchor's child only", {"G", "P", "O"}, "P", "start", 2},
        {"an unshown leaf inside the chain", {"G", "P", "O"}, "leaf", "start", 0.5 + 3 + 2},
        {"another key", {"G", "P", "O"}, "O", "volume", -1 + -4},
        {"unknown id", {"G"}, "missing", "start", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        doc.strips().setStrips({});
        for (const QString &id : c.shown)
            addStrip(QStringLiteral("Volume"), id);
        doc.pool().setStructureRevision(doc.pool().structureRevision() + 1);
        EXPECT_DOUBLE_EQ(canvas().alignmentShift(QString::fromLatin1(c.id), QString::fromLatin1(c.key)), c.shift);
    }
    EXPECT_EQ(canvas().alignmentShift(std::nullopt, QStringLiteral("start")), 0);
}

TEST_F(DisplayQueriesTest, DisplayedIdsFollowTheStructureRevision)
{
    addRoot(make(QStringLiteral("A")));
    addRoot(make(QStringLiteral("B")));
    const auto first = addStrip(QStringLiteral("Volume"), QStringLiteral("A"));
    addLayer(first.first, QStringLiteral("Volume"), std::nullopt);
    QList<Strip> strips = doc.strips().strips();
    // Hiding the layer leaves A in the displayed set, and the layer without an object adds nothing
    // to it.
    strips[0].layers[0].hidden = true;
    doc.strips().setStrips(strips);
    EXPECT_EQ(canvas().displayedObjectIDs(), QSet<QString>{QStringLiteral("A")});
    addStrip(QStringLiteral("Volume"), QStringLiteral("B"));
    // B is on a strip already, but the answer is the cached set until the structure revision
    // rises.
    EXPECT_EQ(canvas().displayedObjectIDs(), QSet<QString>{QStringLiteral("A")});
    doc.pool().setStructureRevision(doc.pool().structureRevision() + 1);
    EXPECT_EQ(canvas().displayedObjectIDs(), (QSet<QString>{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(DisplayQueriesTest, LoadedObjectsStartAbsolutelyExceptAliases)
{
    const TesselObjectPtr root = addRoot(make(QStringLiteral("R"), 1));
    adopt(root, make(QStringLiteral("child"), 2));
    adopt(root, make<AliasSequence>(QStringLiteral("aliases"), 5));
    adopt(root, makeAlias(QStringLiteral("alias"), QStringLiteral("child")));
    doc.resetObjectIndex();
    struct Case
    {
        std::optional<QString> id;
        double start;
    };
    // The child sits at 1 + 2 = 3 s. An alias sequence answers 0 despite its stored start of 5,
    // and an alias answers 0 although its target starts at 3; ids that find nothing give 0 as
    // well.
    const Case cases[] = {{QStringLiteral("R"), 1}, {QStringLiteral("child"), 3}, {QStringLiteral("aliases"), 0},
        {QStringLiteral("alias"), 0}, {QStringLiteral("missing"), 0}, {std::nullopt, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(canvas().loadedObjectAbsoluteStart(c.id), c.start) << qPrintable(c.id.value_or(QStringLiteral("-")));
}

TEST_F(DisplayQueriesTest, LayerRowsNameTheirObjectsAndShareTheStripUnit)
{
    const TesselObjectPtr named = addRoot(make(QStringLiteral("N")));
    put(named, "name", TCValue("Melody"));
    const TesselObjectPtr unnamed = addRoot(make(QStringLiteral("U")));
    // A name that is not text does not count, so this row falls back to the layer's name, as do
    // the rows whose object is missing.
    put(unnamed, "name", TCValue(qint64(4)));
    const auto [stripID, firstLayer]
        = addStrip(QStringLiteral("Glissando"), QStringLiteral("N"), QStringLiteral("one"));
    addLayer(stripID, QStringLiteral("Volume"), QStringLiteral("U"), QStringLiteral("two"));
    addLayer(stripID, QStringLiteral("Volume"), QStringLiteral("deleted"), QStringLiteral("three"));
    addLayer(stripID, QStringLiteral("Volume"), std::nullopt, QStringLiteral("four"));
    QList<Strip> strips = doc.strips().strips();
    strips[0].layers[1].hidden = true;
    strips[0].layers[1].snapXEnabled = true;
    strips[0].layers[1].snapXStep = 250;
    strips[0].layers[1].snapYEnabled = true;
    strips[0].layers[1].snapYStep = 0.5;
    doc.strips().setStrips(strips);

    const QList<LayerRow> rows = canvas().layerRows(stripID);
    ASSERT_EQ(rows.size(), 4);
    const QStringList names{
        QStringLiteral("Melody"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four")};
    // Three of the layers are of type Volume, yet their rows give cent, so the unit does not come
    // from the row's own layer. The hidden layer keeps its place in the list.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, names[i]);
        EXPECT_EQ(rows[i].id, strips[0].layers[i].id);
        EXPECT_EQ(rows[i].typeName, strips[0].layers[i].containerType);
        EXPECT_EQ(rows[i].snapYUnit, QStringLiteral("cent")) << i;
    }
    EXPECT_EQ(rows[1],
        (LayerRow{strips[0].layers[1].id, QStringLiteral("two"), QStringLiteral("Volume"), true, true, 250, true, 0.5,
            QStringLiteral("cent")}));
    EXPECT_TRUE(canvas().layerRows(QStringLiteral("nope")).isEmpty());
}

TEST_F(DisplayQueriesTest, StructureBoxesComeInPreOrder)
{
    const TesselObjectPtr shown = addRoot(make(QStringLiteral("S"), 1, 10));
    const TesselObjectPtr a = adopt(shown, make(QStringLiteral("a"), 1, 4));
    const TesselObjectPtr a1 = adopt(a, make(QStringLiteral("a1"), 0.5, 1));
    adopt(a1, make(QStringLiteral("a1x"), 0.25, 0.5));
    // `make` stores a duration, so the key is removed to get a box for an object that has none;
    // its width is then 0.
    adopt(a, make(QStringLiteral("a2"), 2, 1))->dictionary().remove(u"duration");
    adopt(shown, make(QStringLiteral("b"), 6, 2));
    doc.resetObjectIndex();
    const auto [stripID, layerID] = addStrip(QStringLiteral("Structure"), QStringLiteral("S"));
    // Starts are absolute: a lies at 1 + 1 = 2 and a1x at 1 + 1 + 0.5 + 0.25 = 2.75. Depth counts
    // from the shown object's children at 0, and the shown object has no box itself.
    const QList<TreeStructureBox> expected{
        {2, 4, 0}, // a
        {2.5, 1, 1}, // a1
        {2.75, 0.5, 2}, // a1x
        {4, 0, 1}, // a2, no duration
        {7, 2, 0}, // b
    };
    EXPECT_EQ(canvas().treeStructureBoxes(stripID, layerID), expected);
    EXPECT_TRUE(canvas().treeStructureBoxes(stripID, QStringLiteral("nope")).isEmpty());
    const auto empty = addStrip(QStringLiteral("Structure"), std::nullopt);
    EXPECT_TRUE(canvas().treeStructureBoxes(empty.first, empty.second).isEmpty());
}

TEST_F(DisplayQueriesTest, AnnotationHeightFitsTheLargestFontAndNeverLessThanTwenty)
{
    struct Case
    {
        const char *what;
        QList<double> sizes; // one child per size; 0 means no font value on it
        const char *type;
        double height;
    };
    // The largest size decides: of 14 and 9, 14 gives a height of 24, while 5 and 6 end at the
    // floor of 20. The same 14 on a Volume layer is ignored.
    const Case cases[] = {
        {"no children", {}, "Annotation", 20},
        {"document default font", {0, 0}, "Annotation", 20},
        {"one larger font", {0, 14, 9}, "Annotation", 24},
        {"small fonts only", {5, 6}, "Annotation", 20},
        {"cards without fonts", {14}, "Volume", 20},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TesselObjectPtr sequence = addRoot(make(QStringLiteral("Q%1").arg(++round)));
        for (double size : c.sizes) {
            const TesselObjectPtr child = adopt(sequence, make(TCMakeIdentifier()));
            if (size > 0)
                put(child, "fontSize", TCValue(size));
        }
        doc.resetObjectIndex();
        const auto [stripID, layerID] = addStrip(QString::fromLatin1(c.type), sequence->uuid());
        EXPECT_EQ(canvas().defaultAnnotationHeight(stripID, layerID), c.height);
    }
}

} // namespace
