/*
 * Exercises the function graph editor model together with its saved-graph library, automatic
 * layout, wire shapes, drag and drop, parameter texts and the questions asked before a graph is
 * left. The function registry is shared by the whole process, so the fixtures fill it before a
 * test and empty it afterwards; adding a node by name depends on that. Graphs are mostly built
 * through the editor, written as files into a temporary folder and read back through a second
 * editor, the property list reader or Python. The last test takes a saved graph further and runs
 * it on the selected events of a document.
 */
#include "../Canvas/EventContextMenuTestSupport.h"
#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Functions/FolderFunctionGraphLibrary.h"
#include "TesselApp/Functions/FunctionGraphEditor.h"
#include "TesselApp/Functions/FunctionGraphLayout.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Functions/GraphDropDelegate.h"
#include "TesselApp/Functions/GraphLeavingProtocol.h"
#include "TesselApp/Functions/GraphNodeRowText.h"
#include "TesselApp/Functions/GraphWireGeometry.h"
#include "TesselApp/Functions/ParameterBindings.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include "TesselTestSupport.h"

#include <TesselCore/TCPropertyList.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraphRunner.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Conventions/Transpose.h>
#include <TesselPlugins/Reductions/JoinSimilar.h>
#include <TesselPlugins/TimeEdits/Sort.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A file that can't be opened gives empty bytes, so a missing graph file shows up in the caller as
// absent values in the property list.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Gives an Envelope.
class EnvelopeMaker : public Function
{
    TESSEL_FUNCTION(EnvelopeMaker)
public:
    // Overriding the output type alone leaves the inputs to the base class. The compatibility
    // table relies on that: it wires Transpose into this function's port "source".
    QString outputType() const override { return QStringLiteral("Envelope"); }
};

/// Takes an Envelope and an object of a kind the model does not know.
class EnvelopeTaker : public Function
{
    TESSEL_FUNCTION(EnvelopeTaker)
public:
    std::vector<TesselInputDescriptor> inputDescriptors() const override
    {
        // The two ports cover two sides of the type rule. "envelope" has a type with a known
        // relation to TesselObject, while "odd" has one that can match by its name alone.
        return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("envelope"), QStringLiteral("Envelope")),
            TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("odd"), QStringLiteral("Oddity"))};
    }
};

/// Gives an object of a kind the model does not know.
class OddMaker : public Function
{
    TESSEL_FUNCTION(OddMaker)
public:
    QString outputType() const override { return QStringLiteral("Oddity"); }
};

/// A generic function without inputs.
class NoInputs : public Function
{
    TESSEL_FUNCTION(NoInputs)
public:
    std::vector<TesselInputDescriptor> inputDescriptors() const override { return {}; }
    bool needsInput() const override { return false; }
};

// Gives each test an empty library in a temporary folder and a fresh editor on top of it. The
// editor knows functions by their registered names, so a test that adds a node of a new kind needs
// that kind registered in SetUp first.
class GraphEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const TesselFunctionClass &kind : {TesselFunctionClass::of<Transpose>(), TesselFunctionClass::of<Sort>(),
                 TesselFunctionClass::of<JoinSimilar>(), TesselFunctionClass::of<EnvelopeMaker>(),
                 TesselFunctionClass::of<EnvelopeTaker>(), TesselFunctionClass::of<OddMaker>(),
                 TesselFunctionClass::of<NoInputs>()})
            TesselFunctionRegistry::registerFunctionClass(kind);
        // The library gets a subfolder instead of the temporary folder itself. Tests can then put
        // exported files beside it without them becoming entries, and an id such as "../x" would
        // land where a test can look for it.
        library = std::make_shared<FolderFunctionGraphLibrary>(folder.filePath(QStringLiteral("Graphs")));
        editor = std::make_unique<FunctionGraphEditor>(library);
    }
    // The registry outlives the fixture, so functions left in it would be visible to the tests
    // that run next.
    void TearDown() override { TesselFunctionRegistry::unregisterAll(); }

    /// Input_1 → Transpose_1 → Output.
    QString wireTranspose()
    {
        // The result is dereferenced unchecked, which requires Transpose to be registered. The
        // tests that use this helper start with a graph holding no Transpose, so the id is
        // "Transpose_1".
        const QString id = *editor->addNode(QStringLiteral("Transpose"), {300, 200});
        EXPECT_TRUE(editor->connect(QStringLiteral("Input_1"), id, QStringLiteral("source")));
        EXPECT_TRUE(editor->connect(id, QStringLiteral("Output"), QStringLiteral("result")));
        return id;
    }
    // The node has to exist, as the lookup is dereferenced unchecked. The point is the centre of
    // the node's card, not its corner.
    QPointF position(const QString &id) const { return editor->node(id)->position; }
    QString graphFile(const QString &id) const { return *library->graphPath(id); }

    // Declared first and so destroyed last, after the editor and the library that work inside the
    // folder.
    TesselTest::TemporaryFolder folder;
    // Shared rather than owned by the editor: tests open further editors on the same library to
    // see what the first one stored.
    std::shared_ptr<FolderFunctionGraphLibrary> library;
    std::unique_ptr<FunctionGraphEditor> editor;
};

TEST_F(GraphEditorTest, ANewModelHoldsAnInputAndTheFollowingOutput)
{
    ASSERT_EQ(editor->nodes().size(), 2);
    EXPECT_EQ(editor->nodes()[0].id, QStringLiteral("Input_1"));
    EXPECT_EQ(editor->nodes()[0].functionName, QStringLiteral("Input"));
    // With a card of 164 × 41, the centre (106, 44.5) puts the top left corner at (24, 24): 106 −
    // 82 and 44.5 − 20.5.
    EXPECT_EQ(editor->nodes()[0].position, QPointF(106, 44.5));
    EXPECT_EQ(editor->nodes()[1].id, QStringLiteral("Output"));
    // The output keeps the same 24 points from the bottom right. Its card is 164 × 43, so the
    // centre lies 106 and 45.5 before the canvas edges, which makes the initial canvas 759 × 520.
    EXPECT_EQ(editor->nodes()[1].position, QPointF(653, 474.5));
    EXPECT_EQ(FunctionGraphEditor::estimatedSize(editor->nodes()[0]), QSizeF(164, 41));
    EXPECT_EQ(FunctionGraphEditor::estimatedSize(editor->nodes()[1]), QSizeF(164, 43));
    EXPECT_EQ(editor->graphName(), QStringLiteral("Untitled Graph"));
    EXPECT_TRUE(editor->edges().isEmpty());
    EXPECT_FALSE(editor->validationError());
    // Valid and savable are different questions. An untouched graph has no validation error and
    // still gives a reason against saving.
    EXPECT_EQ(editor->whyNotSavable(), QStringLiteral("It has no Functions yet."));
    EXPECT_FALSE(editor->isSaved());
    EXPECT_FALSE(editor->hasUnsavedEdits());

    const QString sort = *editor->addNode(QStringLiteral("Sort"), {0, 0});
    // 18 + 10 + 15 + 7 + 18.25 × 2 + 23
    EXPECT_EQ(FunctionGraphEditor::estimatedSize(*editor->node(sort)), QSizeF(164, 109.5));
}

TEST_F(GraphEditorTest, NodeIdsTakeTheSmallestFreeNumber)
{
    int nodes = 0;
    // Counts the change signals, so that a refused call can be told from one that changes nothing
    // but still makes the views refresh.
    QObject::connect(editor.get(), &FunctionGraphEditor::nodesChanged, [&] { ++nodes; });
    EXPECT_FALSE(editor->addNode(QStringLiteral("NoSuchFunction"), {}));
    EXPECT_EQ(nodes, 0) << "an unknown name publishes nothing";

    EXPECT_EQ(editor->addNode(QStringLiteral("Sort"), {}), QStringLiteral("Sort_1"));
    EXPECT_EQ(editor->addNode(QStringLiteral("Sort"), {}), QStringLiteral("Sort_2"));
    editor->removeNode(QStringLiteral("Sort_1"));
    // Sort_2 is still there, so a number one above the highest would give Sort_3 here. The next
    // call gives Sort_3 because 1 and 2 are both taken by then.
    EXPECT_EQ(editor->addNode(QStringLiteral("Sort"), {}), QStringLiteral("Sort_1")) << "a freed number is reused";
    EXPECT_EQ(editor->addNode(QStringLiteral("Sort"), {}), QStringLiteral("Sort_3"));

    // A remainder with a leading zero counts by its value: a file's "Sort_01" blocks 1.
    TesselFunctionGraph graph(
        {TesselFunctionGraphNode::inputNodeWithId(QStringLiteral("Input_1"), {}),
            TesselFunctionGraphNode::nodeWithId(QStringLiteral("Sort_01"), QStringLiteral("Sort")),
            TesselFunctionGraphNode::nodeWithId(QStringLiteral("Sort_x"), QStringLiteral("Sort")),
            TesselFunctionGraphNode::outputNodeWithId(QStringLiteral("Output"))},
        {});
    const QString path = folder.filePath(QStringLiteral("ids.tesselgraph"));
    ASSERT_TRUE(FunctionGraphLibrary::exportGraph(graph, {}, path));
    ASSERT_TRUE(editor->importFrom(path));
    // "Sort_01" reads as 1 and takes that number, while "Sort_x" has no number and takes none,
    // which leaves 2 as the smallest free one.
    EXPECT_EQ(editor->addNode(QStringLiteral("Sort"), {}), QStringLiteral("Sort_2"));
    EXPECT_EQ(editor->addInputNode(), QStringLiteral("Input_2"));
}

TEST_F(GraphEditorTest, InputNamesAndRemovability)
{
    // Removal is asked about before it is tried: the last remaining input, the output and an
    // unknown id are all refused.
    EXPECT_FALSE(editor->canRemoveNode(QStringLiteral("Input_1"))) << "the only input";
    EXPECT_FALSE(editor->canRemoveNode(QStringLiteral("Output")));
    EXPECT_FALSE(editor->canRemoveNode(QStringLiteral("Nothing")));

    const QString second = editor->addInputNode();
    EXPECT_EQ(second, QStringLiteral("Input_2"));
    // The id and the shown name are numbered separately: the id has an underscore, and the first
    // input's name carries no number at all.
    EXPECT_EQ(editor->node(second)->functionName, QStringLiteral("Input 2"));
    // Below the first input, clear of every node's box.
    EXPECT_EQ(position(second), QPointF(106, 101.5));
    const QString third = editor->addInputNode();
    EXPECT_EQ(editor->node(third)->functionName, QStringLiteral("Input 3"));
    editor->removeNode(second);
    EXPECT_EQ(editor->node(editor->addInputNode())->functionName, QStringLiteral("Input 2"))
        << "with Input and Input 3 present";

    const QString sort = *editor->addNode(QStringLiteral("Sort"), {});
    EXPECT_TRUE(editor->canRemoveNode(sort));
    // Input_1 could be removed now as well as this one, because the rule protects the last input
    // and not a particular node.
    EXPECT_TRUE(editor->canRemoveNode(third));
    ASSERT_TRUE(editor->connect(third, sort, QStringLiteral("source")));
    // Selecting the wire first shows that removing a node also clears a selection that would
    // otherwise name a wire that is gone.
    editor->setSelectedEdgeID(editor->edges().front().id());
    editor->removeNode(third);
    EXPECT_TRUE(editor->edges().isEmpty()) << "its wires go with it";
    EXPECT_FALSE(editor->selectedEdgeID());
    // Removing the output is ignored without an error, so the graph keeps the node its result has
    // to reach.
    editor->removeNode(QStringLiteral("Output"));
    EXPECT_TRUE(editor->node(QStringLiteral("Output")));
}

TEST_F(GraphEditorTest, CompatibilityFollowsTheTypeRule)
{
    const QString transpose = *editor->addNode(QStringLiteral("Transpose"), {});
    const QString maker = *editor->addNode(QStringLiteral("EnvelopeMaker"), {});
    const QString taker = *editor->addNode(QStringLiteral("EnvelopeTaker"), {});
    const QString odd = *editor->addNode(QStringLiteral("OddMaker"), {});
    struct Case
    {
        const char *what;
        QString from;
        QString to;
        QString purpose;
        bool compatible;
    };
    // The order of the checks shows in the table. Bad ends come first: the same node twice,
    // unknown ids or purposes, wires into an input or out of the output. Then the two ends without
    // a type of their own, Input and Output, accept anything. What remains is compared by type:
    // equal names fit and the narrower Envelope fits into TesselObject, but not the other way
    // round. A type the model doesn't know fits its own name alone, not even TesselObject.
    const Case cases[] = {
        {"self", transpose, transpose, QStringLiteral("source"), false},
        {"unknown node", QStringLiteral("Nope"), transpose, QStringLiteral("source"), false},
        {"unknown purpose", transpose, taker, QStringLiteral("victim"), false},
        {"into an input node", transpose, QStringLiteral("Input_1"), QStringLiteral("source"), false},
        {"into Output whatever the type", odd, QStringLiteral("Output"), QStringLiteral("result"), true},
        {"from Input whatever the type", QStringLiteral("Input_1"), taker, QStringLiteral("envelope"), true},
        {"same type", transpose, maker, QStringLiteral("source"), true},
        {"Envelope into TesselObject", maker, transpose, QStringLiteral("source"), true},
        {"TesselObject into Envelope", transpose, taker, QStringLiteral("envelope"), false},
        {"unknown type, same name", odd, taker, QStringLiteral("odd"), true},
        {"unknown type into TesselObject", odd, transpose, QStringLiteral("source"), false},
        {"Envelope into an unknown type", maker, taker, QStringLiteral("odd"), false},
        {"out of Output", QStringLiteral("Output"), transpose, QStringLiteral("source"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(editor->isCompatible(c.from, c.to, c.purpose), c.compatible) << c.what;

    // A refused connection leaves the wires as they were; connect applies the same rule as
    // isCompatible.
    EXPECT_FALSE(editor->connect(transpose, transpose, QStringLiteral("source")));
    EXPECT_TRUE(editor->edges().isEmpty());
}

TEST_F(GraphEditorTest, AnOccupiedPortTakesTheNewWire)
{
    const QString first = *editor->addNode(QStringLiteral("Transpose"), {});
    const QString second = *editor->addNode(QStringLiteral("Sort"), {});
    ASSERT_TRUE(editor->connect(first, QStringLiteral("Output"), QStringLiteral("result")));
    editor->setSelectedEdgeID(editor->edges().front().id());
    // An input port holds one wire. Connecting a second one succeeds and replaces the first
    // instead of being refused, so the count stays at 1.
    ASSERT_TRUE(editor->connect(second, QStringLiteral("Output"), QStringLiteral("result")));
    ASSERT_EQ(editor->edges().size(), 1);
    EXPECT_EQ(editor->edges().front().from, second);
    // The id of a wire is made from its ends and the port, as from->to#purpose. Callers can
    // therefore write it down without looking the wire up, as the removal further down does.
    EXPECT_EQ(editor->edges().front().id(), QStringLiteral("Sort_1->Output#result"));
    EXPECT_FALSE(editor->selectedEdgeID()) << "the selected wire went";
    // An output feeds any number of ports.
    EXPECT_TRUE(editor->connect(QStringLiteral("Input_1"), first, QStringLiteral("source")));
    EXPECT_TRUE(editor->connect(QStringLiteral("Input_1"), second, QStringLiteral("source")));
    EXPECT_EQ(editor->edges().size(), 3);
    editor->setSelectedEdgeID(QStringLiteral("Input_1->Sort_1#source"));
    editor->removeEdge(QStringLiteral("Input_1->Sort_1#source"));
    EXPECT_EQ(editor->edges().size(), 2);
    EXPECT_FALSE(editor->selectedEdgeID());
}

TEST_F(GraphEditorTest, ViewportCanvasEdgeAndExtent)
{
    int nodes = 0;
    QObject::connect(editor.get(), &FunctionGraphEditor::nodesChanged, [&] { ++nodes; });
    // An empty or negative size is no usable canvas, and 759 × 520 is the size the model already
    // has. None of the three may publish a change.
    for (const QSizeF refused : {QSizeF(0, 400), QSizeF(400, -1), QSizeF(759, 520)})
        editor->setViewport(refused);
    EXPECT_EQ(nodes, 0);
    EXPECT_EQ(position(QStringLiteral("Output")), QPointF(653, 474.5));

    editor->setViewport({980, 620});
    // Follows the bottom right corner: 980 − 106 = 874 and 620 − 45.5 = 574.5.
    EXPECT_EQ(position(QStringLiteral("Output")), QPointF(874, 574.5));
    EXPECT_FALSE(editor->hasUnsavedEdits()) << "resizing is no edit";

    // A node on the target spot keeps the output where it is.
    const QString sort = *editor->addNode(QStringLiteral("Sort"), {700, 500});
    editor->setViewport({800, 560});
    EXPECT_EQ(position(QStringLiteral("Output")), QPointF(874, 574.5));
    editor->removeNode(sort);
    // One point taller than the last size, so that it counts as a change; removing the blocking
    // node alone doesn't move the output.
    editor->setViewport({800, 561});
    EXPECT_EQ(position(QStringLiteral("Output")), QPointF(694, 515.5));

    // The extent: measured cards only; no room after the following output.
    EXPECT_EQ(editor->contentExtent(120), QSizeF(0, 0));
    editor->setPortFrames({{FunctionGraphEditor::nodeKey(QStringLiteral("Input_1")), QRectF(24, 24, 164, 41)},
        {FunctionGraphEditor::nodeKey(QStringLiteral("Output")), QRectF(612, 494, 164, 43)}});
    // The plain right and bottom edges of the output's frame, 612 + 164 and 494 + 43. Adding the
    // 120 here would make the content larger than the canvas the output follows.
    EXPECT_EQ(editor->contentExtent(120), QSizeF(776, 537));

    // Moving the output by hand ends its following of the canvas, and from then on its position
    // counts as an edit.
    editor->moveNode(QStringLiteral("Output"), {1000, 100});
    // The new frames replace the old ones as a whole, so the input no longer has a measured card.
    editor->setPortFrames({{FunctionGraphEditor::nodeKey(QStringLiteral("Output")), QRectF(918, 78.5, 164, 43)}});
    // Now the margin applies: 918 + 164 + 120 = 1202 and 78.5 + 43 + 120 = 241.5.
    EXPECT_EQ(editor->contentExtent(120), QSizeF(1202, 241.5));
    editor->setViewport({1200, 900});
    EXPECT_EQ(position(QStringLiteral("Output")), QPointF(1000, 100)) << "a dragged output stays";
    EXPECT_TRUE(editor->hasUnsavedEdits());

    // Pushed to 8 points inside the canvas; nodes without a frame stay.
    editor->moveNode(QStringLiteral("Output"), {10, 300});
    editor->moveNode(QStringLiteral("Input_1"), {-50, -50});
    editor->setPortFrames({{FunctionGraphEditor::nodeKey(QStringLiteral("Output")), QRectF(-72, 278.5, 164, 43)}});
    editor->keepNodesOnCanvas();
    // The frame starts at −72 and has to start at 8, a shift of 80 that takes the centre from 10
    // to 90. Vertically it is already inside, so 300 stays.
    EXPECT_EQ(position(QStringLiteral("Output")), QPointF(90, 300));
    EXPECT_EQ(position(QStringLiteral("Input_1")), QPointF(-50, -50));
}

TEST_F(GraphEditorTest, InputPortUnderThePointer)
{
    // The keys have the form node#in#purpose for an input port and node#out for an output. Hit
    // testing has to take the node and the purpose back out of the key.
    editor->setPortFrames({{QStringLiteral("Sort_1#in#source"), QRectF(0, 0, 18, 18)},
        {QStringLiteral("Sort_1#out"), QRectF(40, 0, 18, 18)},
        {QStringLiteral("A#in#b#in#c"), QRectF(100, 0, 18, 18)}});
    EXPECT_EQ(editor->inputPort({9, 9}), (FunctionGraphEditor::PortLocation{"Sort_1", "source"}));
    EXPECT_FALSE(editor->inputPort({49, 9})) << "an output";
    // "A#in#b#in#c" could be split in two ways, so the key is refused instead of guessing which
    // part is the node.
    EXPECT_FALSE(editor->inputPort({109, 9})) << "a key that splits in three";
    EXPECT_FALSE(editor->inputPort({30, 30}));
}

TEST_F(GraphEditorTest, ValidationSavingAndTheSavedState)
{
    const QString transpose = *editor->addNode(QStringLiteral("Transpose"), {300, 200});
    ASSERT_TRUE(editor->validationError());
    // Kept to show that the reason against saving is the validation message itself, passed on word
    // for word.
    const QString runnerMessage = *editor->validationError();
    EXPECT_EQ(editor->whyNotSavable(), runnerMessage);
    ASSERT_TRUE(editor->connect(QStringLiteral("Input_1"), transpose, QStringLiteral("source")));
    ASSERT_TRUE(editor->connect(transpose, QStringLiteral("Output"), QStringLiteral("result")));
    EXPECT_FALSE(editor->validationError());
    EXPECT_FALSE(editor->whyNotSavable());

    // Wired at its input only: a node whose result nobody takes makes the whole graph invalid,
    // even though the path to the output is complete.
    const QString sort = *editor->addNode(QStringLiteral("Sort"), {300, 400});
    ASSERT_TRUE(editor->connect(QStringLiteral("Input_1"), sort, QStringLiteral("source")));
    EXPECT_EQ(editor->validationError(),
        QStringLiteral("The result of \"Sort_1\" goes nowhere: connect it, or remove the node."));
    editor->removeNode(sort);
    EXPECT_FALSE(editor->validationError());

    // The order of the reasons: the name first.
    editor->setGraphName(QStringLiteral("  \n"));
    EXPECT_EQ(editor->whyNotSavable(), QStringLiteral("It has no name."));
    editor->setGraphName({});
    EXPECT_EQ(editor->whyNotSavable(), QStringLiteral("It has no name."));
    // Save does not ask for a name: the graph is stored with the empty one.
    ASSERT_TRUE(editor->save());
    EXPECT_TRUE(editor->isSaved());
    EXPECT_FALSE(editor->hasUnsavedEdits());
    const TCValue file = TCPropertyList::read(readFile(graphFile(*editor->currentGraphID())));
    EXPECT_EQ(file.value("name").text(), QString());
    // The key is present inside the graph although its value is empty. A graph that had no name
    // set is written without this key, as the library test shows.
    EXPECT_TRUE(file.value("graph").dictionary().contains(u"name"));

    editor->setGraphName(QStringLiteral("Up"));
    EXPECT_FALSE(editor->isSaved());
    ASSERT_TRUE(editor->save());
    const QPointF saved = position(transpose);
    editor->moveNode(transpose, saved + QPointF(40, 0));
    EXPECT_FALSE(editor->isSaved());
    EXPECT_TRUE(editor->hasUnsavedEdits());
    // The saved state is found by comparing the content with what was stored, not by a flag that
    // edits set. Going back to the stored values makes the graph saved again.
    editor->moveNode(transpose, saved);
    EXPECT_TRUE(editor->isSaved()) << "moved back to the exact spot";
    EXPECT_FALSE(editor->hasUnsavedEdits());
    editor->setParameter(transpose, QStringLiteral("transposeFactor"), TCValue(2.0));
    EXPECT_FALSE(editor->isSaved());
    // Comparison covers the kind of the number too. The node was saved with the real 1.0, and an
    // integer 1 would be written to the file differently.
    editor->setParameter(transpose, QStringLiteral("transposeFactor"), TCValue(qint64(1)));
    EXPECT_FALSE(editor->isSaved()) << "an integer 1 is not the real 1";
    editor->setParameter(transpose, QStringLiteral("transposeFactor"), TCValue(1.0));
    EXPECT_TRUE(editor->isSaved());
    EXPECT_EQ(library->entries().size(), 1) << "saving under the same id replaces its file";
}

TEST_F(GraphEditorTest, TheDraftLeavesOutTheFollowingOutput)
{
    // The draft is the text the model compares to find unsaved edits. If it held the position of a
    // following output, resizing the window would count as an edit.
    const QString before = editor->draft();
    editor->setViewport({1000, 700});
    EXPECT_EQ(editor->draft(), before);
    EXPECT_FALSE(editor->draft().contains(u"\"Output\":{\"x\""));
    // The output moves to where it already is. The position doesn't change, but the move itself
    // makes the output a placed node, and so part of the draft.
    editor->moveNode(QStringLiteral("Output"), position(QStringLiteral("Output")));
    EXPECT_NE(editor->draft(), before) << "once moved, the output counts";
    EXPECT_TRUE(editor->draft().contains(u"\"Output\":{\"x\""));
    editor->newGraph();
    EXPECT_FALSE(editor->hasUnsavedEdits());
    editor->setViewport({900, 600});
    // 900 − 106 = 794 and 600 − 45.5 = 554.5: the earlier move of the output doesn't carry over
    // into the new graph.
    EXPECT_EQ(position(QStringLiteral("Output")), QPointF(794, 554.5)) << "a new graph follows again";
}

TEST_F(GraphEditorTest, LoadingImportingAndExporting)
{
    const QString transpose = wireTranspose();
    editor->setGraphName(QStringLiteral("Up"));
    editor->setParameter(transpose, QStringLiteral("transposeFactor"), TCValue(2.0));
    ASSERT_TRUE(editor->save());
    const QString id = *editor->currentGraphID();
    // The length and the capitals fit a UUID written without braces. The id also names the file,
    // so its spelling matters to whatever looks the file up.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());

    FunctionGraphEditor other(library);
    ASSERT_TRUE(other.load(id));
    EXPECT_TRUE(other.isSaved());
    EXPECT_FALSE(other.hasUnsavedEdits());
    EXPECT_EQ(other.currentGraphID(), id);
    EXPECT_EQ(other.graphName(), QStringLiteral("Up"));
    EXPECT_EQ(other.node(transpose)->position, position(transpose));
    EXPECT_EQ(other.node(transpose)->parameters.value("transposeFactor"), TCValue(2.0));
    // Numbering goes on from the nodes that were loaded, since an id given twice would make wires
    // ambiguous.
    EXPECT_EQ(other.addNode(QStringLiteral("Transpose"), {}), QStringLiteral("Transpose_2"));
    // The path would lead back to the very file that was just saved, so the refusal comes from the
    // separator and not from a missing file.
    EXPECT_FALSE(other.load(QStringLiteral("../Graphs/") + id)) << "an id with a separator names no file";

    // Export writes anywhere and changes nothing of the model.
    const QString exported = folder.filePath(QStringLiteral("Up.tesselgraph"));
    // Moves the node after the save, so the exported file and the library's file differ: (320,
    // 220) against (300, 200). The importer further down shows which one it read.
    editor->moveNode(transpose, {320, 220});
    ASSERT_TRUE(editor->exportCurrent(exported));
    EXPECT_TRUE(editor->hasUnsavedEdits());
    EXPECT_EQ(editor->currentGraphID(), id);
    FunctionGraphEditor empty(library);
    // A graph without functions is not exported, and no empty file is left behind.
    EXPECT_FALSE(empty.exportCurrent(folder.filePath(QStringLiteral("none.tesselgraph"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("none.tesselgraph"))));

    // An unregistered function: its node and wires are left out, the runner names it.
    TesselFunctionGraph missing(
        {TesselFunctionGraphNode::inputNodeWithId(QStringLiteral("Input_1"), {}),
            TesselFunctionGraphNode::nodeWithId(QStringLiteral("Transpose_1"), QStringLiteral("Transpose")),
            TesselFunctionGraphNode::nodeWithId(QStringLiteral("Gone_1"), QStringLiteral("Gone")),
            TesselFunctionGraphNode::outputNodeWithId(QStringLiteral("Output"))},
        {TesselFunctionGraphEdge::edgeFromNodeId(
             QStringLiteral("Input_1"), QStringLiteral("Transpose_1"), QStringLiteral("source")),
            TesselFunctionGraphEdge::edgeFromNodeId(
                QStringLiteral("Transpose_1"), QStringLiteral("Gone_1"), QStringLiteral("source")),
            TesselFunctionGraphEdge::edgeFromNodeId(
                QStringLiteral("Gone_1"), QStringLiteral("Output"), QStringLiteral("result"))});
    const QString missingPath = folder.filePath(QStringLiteral("missing.tesselgraph"));
    // The library's static export writes the graph as it stands, without asking whether its
    // functions are registered. That is how a file naming an unknown function can be made here.
    ASSERT_TRUE(FunctionGraphLibrary::exportGraph(missing, {}, missingPath));
    const qsizetype before = library->entries().size();
    ASSERT_TRUE(empty.importFrom(missingPath));
    EXPECT_FALSE(empty.node(QStringLiteral("Gone_1")));
    EXPECT_EQ(empty.edges().size(), 1) << "only Input_1 -> Transpose_1 is left";
    EXPECT_EQ(empty.node(QStringLiteral("Transpose_1"))->position, QPointF(200, 200));
    ASSERT_TRUE(empty.validationError());
    // The message is the one the runner gives for the complete graph, including the node that was
    // left out. Validating the reduced graph would hide why the import can't run.
    EXPECT_EQ(empty.validationError(),
        TesselFunctionGraphRunner::validationErrorForGraph(std::make_shared<TesselFunctionGraph>(missing)));
    EXPECT_TRUE(empty.validationError()->contains(u"Gone"));
    EXPECT_EQ(empty.whyNotSavable(), empty.validationError()) << "named Untitled Graph";
    EXPECT_EQ(empty.graphName(), QStringLiteral("Untitled Graph"));
    EXPECT_FALSE(empty.currentGraphID()) << "an invalid import is not saved";
    // The imported content becomes the state edits are compared with, so leaving the graph right
    // away loses nothing and asks nothing.
    EXPECT_FALSE(empty.hasUnsavedEdits());
    EXPECT_EQ(library->entries().size(), before);
    // Without a layout nodes get placed: the input at the top left, the output bottom right.
    EXPECT_EQ(empty.node(QStringLiteral("Input_1"))->position, QPointF(106, 44.5));
    EXPECT_EQ(empty.node(QStringLiteral("Output"))->position, QPointF(653, 474.5));

    // Several files: only ".tesselgraph" in any case, in the order given; each valid one saved.
    QFile::copy(exported, folder.filePath(QStringLiteral("b.TesselGraph")));
    QFile::copy(exported, folder.filePath(QStringLiteral("c.txt")));
    FunctionGraphEditor importer(library);
    // Of the four paths, the first and third are imported, "c.txt" is passed over for its ending
    // and the last doesn't exist, which gives 2. Both imports carry the same content and still
    // become two entries, as importing gives a new id each time.
    EXPECT_EQ(
        importer.importFrom(QStringList{exported, folder.filePath(QStringLiteral("c.txt")),
            folder.filePath(QStringLiteral("b.TesselGraph")), folder.filePath(QStringLiteral("absent.tesselgraph"))}),
        2);
    EXPECT_EQ(library->entries().size(), before + 2);
    EXPECT_TRUE(importer.isSaved());
    EXPECT_EQ(importer.node(transpose)->position, QPointF(320, 220));
}

TEST_F(GraphEditorTest, PositionsNoCanvasReachesReadAsAbsent)
{
    const TesselFunctionGraph graph({TesselFunctionGraphNode::inputNodeWithId(QStringLiteral("Input_1"), {}),
                                        TesselFunctionGraphNode::outputNodeWithId(QStringLiteral("Output"))},
        {TesselFunctionGraphEdge::edgeFromNodeId(
            QStringLiteral("Input_1"), QStringLiteral("Output"), QStringLiteral("result"))});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QString path = folder.filePath(QStringLiteral("odd.tesselgraph"));
    // The second value tells whether the position survives reading. Being finite isn't enough:
    // 1e308 and −1e300 are dropped as well. Slightly negative coordinates and 1e6 are kept, since
    // a node may lie off the visible canvas.
    const std::pair<QPointF, bool> cases[] = {{{nan, 10}, false}, {{10, inf}, false}, {{-inf, 0}, false},
        {{1e308, 5}, false}, {{5, -1e300}, false}, {{-1, 0}, true}, {{0, 1e6}, true}};
    for (const auto &[point, kept] : cases) {
        ASSERT_TRUE(FunctionGraphLibrary::exportGraph(graph, {{QStringLiteral("Input_1"), point}}, path));
        // Checked at two levels: the reader drops the bad point from the layout without failing
        // the file, and the editor then places the node as if the file had given no position.
        const auto loaded = FunctionGraphLibrary::loadContents(path);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->layout.contains(QStringLiteral("Input_1")), kept) << point.x() << " " << point.y();
        FunctionGraphEditor imported(library);
        ASSERT_TRUE(imported.importFrom(path));
        const QPointF placed = imported.node(QStringLiteral("Input_1"))->position;
        EXPECT_TRUE(std::isfinite(placed.x()) && std::isfinite(placed.y()));
        // The bound leaves room for 1e6 on each axis, the largest coordinate in the table that is
        // kept.
        EXPECT_LE(std::fabs(placed.x()) + std::fabs(placed.y()), 2e6);
    }
}

TEST_F(GraphEditorTest, AFailedSaveRecordsNothing)
{
    // The library folder replaced by a plain file.
    const QString plain = folder.write(QStringLiteral("NotAFolder"), "x");
    auto broken = std::make_shared<FolderFunctionGraphLibrary>(plain);
    FunctionGraphEditor model(broken);
    const QString id = *model.addNode(QStringLiteral("Transpose"), {300, 200});
    model.connect(QStringLiteral("Input_1"), id, QStringLiteral("source"));
    model.connect(id, QStringLiteral("Output"), QStringLiteral("result"));
    // The draft of the last settled state. A failed save must not replace it, or the edits would
    // count as stored and be lost without a question on leaving.
    const QString unchanged = model.unchangedDraft();
    EXPECT_FALSE(model.save());
    EXPECT_FALSE(model.currentGraphID());
    EXPECT_FALSE(model.savedSignature());
    EXPECT_EQ(model.unchangedDraft(), unchanged);
    // A successful save may settle where the output lies, a failed one must not: it goes on
    // following the canvas as before.
    EXPECT_TRUE(model.outputFollowsViewport());
    ASSERT_TRUE(model.failure());
    EXPECT_TRUE(model.failure()->startsWith(u"Couldn't save the graph: ")) << model.failure()->toStdString();
    EXPECT_TRUE(model.failure()->contains(plain)) << "names the file";
    EXPECT_TRUE(model.hasUnsavedEdits());
    model.moveNode(id, {310, 200});
    // A failure message belongs to the last action. The next edit clears it, so an old error
    // doesn't stay on show.
    EXPECT_FALSE(model.failure()) << "until the next edit";

    // No folder at all: every save fails.
    FunctionGraphEditor homeless(std::make_shared<FolderFunctionGraphLibrary>(std::nullopt));
    const QString other = *homeless.addNode(QStringLiteral("Transpose"), {300, 200});
    homeless.connect(QStringLiteral("Input_1"), other, QStringLiteral("source"));
    homeless.connect(other, QStringLiteral("Output"), QStringLiteral("result"));
    EXPECT_FALSE(homeless.save());
    EXPECT_EQ(homeless.failure(), QStringLiteral("Couldn't save the graph: There is no folder for saved graphs."));

    // An import whose save fails stays an unsaved graph with its edits counted.
    const QString path = folder.filePath(QStringLiteral("x.tesselgraph"));
    // Exporting works although the library is broken, because it writes to the given path and not
    // into the library's folder.
    ASSERT_TRUE(model.exportCurrent(path));
    FunctionGraphEditor importer(broken);
    // The import itself counts as done, since the graph is in the editor; that it couldn't be
    // stored is told through the failure and the missing id.
    EXPECT_TRUE(importer.importFrom(path));
    EXPECT_FALSE(importer.currentGraphID());
    EXPECT_TRUE(importer.hasUnsavedEdits());
    EXPECT_TRUE(importer.failure());

    // A failed export says so the same way.
    EXPECT_FALSE(model.exportCurrent(plain + QStringLiteral("/x.tesselgraph")));
    EXPECT_TRUE(model.failure()->startsWith(u"Couldn't export the graph: "));
}

TEST_F(GraphEditorTest, TheLibraryWritesOnlyInsideItsFolder)
{
    int changed = 0;
    QObject::connect(library.get(), &FunctionGraphLibrary::entriesChanged, [&] { ++changed; });
    TesselFunctionGraph graph;
    QString message;
    // The ids cover a way out of the folder, a subfolder, the parent itself and no id at all.
    for (const QString &id : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral(".."), QString()}) {
        EXPECT_FALSE(library->save(graph, {}, id, &message)) << id.toStdString();
        EXPECT_FALSE(message.isEmpty());
        library->remove(id);
    }
    // "../x" taken literally would have written beside the library's folder, and "a/b" would have
    // needed a folder "a" inside it.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("x.tesselgraph"))));
    EXPECT_FALSE(QDir(folder.filePath(QStringLiteral("Graphs/a"))).exists());
    // Four ids with one save and one removal each make 8 signals. The signal also comes after a
    // refused call, so a listener can't take it as proof that the entries changed.
    EXPECT_EQ(changed, 8) << "every save and removal refreshes";

    // Unnamed: "Untitled Graph" at the top, no name inside; saving twice makes two files.
    const std::optional<QString> first = library->save(graph, {{"n", QPointF(1, 2)}});
    const std::optional<QString> second = library->save(graph, {});
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    const TCValue file = TCPropertyList::read(readFile(graphFile(*first)));
    EXPECT_EQ(file.value("name"), TCValue("Untitled Graph"));
    EXPECT_FALSE(file.value("graph").dictionary().contains(u"name"));
    // A whole number such as 1.0 has to stay a real in the file, or other readers would get an
    // integer for a coordinate.
    EXPECT_TRUE(file.value("layout").value("n").value("x").isReal());
    EXPECT_EQ(library->entries().size(), 2);
    library->remove(*first);
    // Removing an unknown id is harmless: one of the two entries remains.
    library->remove(QStringLiteral("no-such-graph"));
    EXPECT_EQ(library->entries().size(), 1);
}

TEST_F(GraphEditorTest, PythonReadsSavedAndExportedFiles)
{
    wireTranspose();
    editor->setGraphName(QStringLiteral("Up \u00e9"));
    ASSERT_TRUE(editor->save());
    const QString exported = folder.filePath(QStringLiteral("e.tesselgraph"));
    ASSERT_TRUE(editor->exportCurrent(exported));
    for (const QString &path : {graphFile(*editor->currentGraphID()), exported}) {
        QProcess python;
        // A second, independent property list reader checks the files. A failed assertion in the
        // script ends Python with a non-zero exit code, and its error text becomes the test's
        // message. An integer coordinate would load as int and trip the float check.
        python.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
                QStringLiteral("import plistlib,sys\n"
                               "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                               "l=d['layout']['Transpose_1']\n"
                               "assert isinstance(l['x'], float) and isinstance(l['y'], float)\n"
                               "print(d['name'], d['graph']['name'], d['graph']['type'], len(d['graph']['nodes']),"
                               " len(d['graph']['edges']), l['x'], l['y'])"),
                path});
        ASSERT_TRUE(python.waitForFinished(20000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        // Three nodes are Input_1, Transpose_1 and Output, joined by two wires. The name appears
        // twice because it is stored at the top of the file and again inside the graph.
        EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
            QStringLiteral("Up \u00e9 Up \u00e9 TesselFunctionGraph 3 2 300.0 200.0"));
    }
}

TEST_F(GraphEditorTest, AutomaticLayoutExamples)
{
    const auto input
        = [](const char *id) { return TesselFunctionGraphNode::inputNodeWithId(QString::fromLatin1(id), {}); };
    const auto function = [](const char *id) {
        return TesselFunctionGraphNode::nodeWithId(QString::fromLatin1(id), QStringLiteral("Sort"));
    };
    const auto output
        = [](const char *id) { return TesselFunctionGraphNode::outputNodeWithId(QString::fromLatin1(id)); };

    const TesselFunctionGraph twoInputs({input("a"), input("b")}, {});
    // The arguments are the graph, the positions already known, the known card sizes and the
    // canvas size. With no sizes given, estimated ones are used.
    const auto placed = FunctionGraphLayout::positions(twoInputs, {}, {}, {980, 620});
    EXPECT_EQ(placed.value("a"), QPointF(106, 44.5));
    EXPECT_EQ(placed.value("b"), QPointF(106, 101.5));

    const TesselFunctionGraph three({input("a"), input("b"), input("c")}, {});
    EXPECT_EQ(
        FunctionGraphLayout::positions(three, {{"a", {106, 44.5}}, {"b", {106, 101.5}}}, {}, {980, 620}).value("c"),
        QPointF(106, 158.5));

    const TesselFunctionGraph pushed({input("a"), function("f"), function("g")}, {});
    // The input has no position and takes its place at the left, where f is in the way. Its card
    // ends at 188, and 32 points later the functions may begin. The left edge of f is at 150 − 82
    // = 68 and has to be at 220, so both functions move by 152. Moving g too keeps the distances
    // between them.
    const auto moved = FunctionGraphLayout::positions(pushed, {{"f", {150, 60}}, {"g", {500, 300}}}, {}, {980, 620});
    EXPECT_EQ(moved.value("f"), QPointF(302, 60));
    EXPECT_EQ(moved.value("g"), QPointF(652, 300));

    const TesselFunctionGraph withOutput({function("f"), output("o")}, {});
    EXPECT_EQ(FunctionGraphLayout::positions(withOutput, {{"f", {100, 100}}}, {}, {980, 620}).value("o"),
        QPointF(874, 574.5));
    // Here f covers the corner spot. The output keeps its height and goes to the right of f, whose
    // card ends at 850 + 82 = 932; a gap of 32 and half a card of 82 make the 114.
    EXPECT_EQ(FunctionGraphLayout::positions(withOutput, {{"f", {850, 560}}}, {}, {980, 620}).value("o"),
        QPointF(932 + 114, 574.5));
    // An empty canvas doesn't stop the layout: the same subtraction simply gives negative
    // coordinates, and f is far enough away not to interfere.
    EXPECT_EQ(
        FunctionGraphLayout::positions(withOutput, {{"f", {500, 500}}}, {}, {0, 0}).value("o"), QPointF(-106, -45.5));

    const QHash<QString, QPointF> all{{"a", {1, 2}}, {"f", {3, 4}}, {"o", {5, 6}}, {"gone", {7, 8}}};
    // When all nodes have a position nothing is rearranged, though these cards overlap heavily.
    // Entries for nodes the graph doesn't have, such as "gone", are passed through.
    EXPECT_EQ(FunctionGraphLayout::positions(
                  TesselFunctionGraph({input("a"), function("f"), output("o")}, {}), all, {}, {980, 620}),
        all);

    // The first free spot at 101.5 would cover 81 to 122 and hit the obstacle, which ends at 200.
    // Below that come the gap of 16 and half a card: 200 + 16 + 20.5 = 236.5. With no input placed
    // yet, the first spot is taken without looking at obstacles.
    EXPECT_EQ(FunctionGraphLayout::nextInputPosition({{106, 44.5}}, {QRectF(0, 90, 400, 110)}), QPointF(106, 236.5));
    EXPECT_EQ(FunctionGraphLayout::nextInputPosition({}, {QRectF(0, 0, 400, 400)}), QPointF(106, 44.5));
}

TEST_F(GraphEditorTest, LeavingAsksSavesOrProceeds)
{
    // The protocol does nothing to the window itself: the alert, closing and the file panel go
    // through hooks, which are counted here in place of real windows.
    GraphLeavingProtocol leaving(*editor);
    int alerts = 0;
    int closes = 0;
    int panels = 0;
    leaving.hooks.showAlert = [&] { ++alerts; };
    leaving.hooks.close = [&] { ++closes; };
    leaving.hooks.importFile = [&] { ++panels; };
    using For = GraphLeavingProtocol::LeavingFor;
    using Kind = GraphLeavingProtocol::Leaving::Kind;

    // Nothing to lose: proceed; close is the caller's.
    EXPECT_EQ(GraphLeavingProtocol::asking(*editor).kind, Kind::proceed);
    // True tells the caller to go on, so the close hook stays unused here. Importing is different:
    // the protocol opens the panel through its hook.
    EXPECT_TRUE(leaving.attempt(For::close(), GraphLeavingProtocol::asking(*editor)));
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(leaving.attempt(For::importFile(), GraphLeavingProtocol::asking(*editor)));
    EXPECT_EQ(panels, 1);

    // Edits with an empty name: ask with the reason, only Don't Save and Cancel.
    const QString transpose = wireTranspose();
    editor->setGraphName({});
    const auto asked = GraphLeavingProtocol::asking(*editor);
    // The reason travels with the question. With a reason Save can't be offered; without one, as
    // further down, it can.
    EXPECT_EQ(asked, (GraphLeavingProtocol::Leaving{Kind::askFirst, QStringLiteral("It has no name.")}));
    // Done normally saves by itself, but a graph that can't be saved has to fall back to asking,
    // or the edits would vanish silently.
    EXPECT_EQ(GraphLeavingProtocol::done(*editor).kind, Kind::askFirst);
    EXPECT_FALSE(leaving.attempt(For::newGraph(), asked));
    EXPECT_EQ(alerts, 1);
    // The refused action is remembered while the alert is open, because the answer comes in a
    // later call and has to know what to carry out.
    EXPECT_EQ(leaving.leaving(), For::newGraph());
    EXPECT_EQ(leaving.alertTitle(), QStringLiteral("Save the changes to \"\"?"));
    EXPECT_EQ(leaving.alertMessage(), QStringLiteral("It can't be saved as it is. It has no name."));
    leaving.answerCancel();
    EXPECT_FALSE(leaving.leaving());
    EXPECT_TRUE(editor->node(transpose)) << "Cancel keeps the graph";

    // Savable: ask offers Save; Save then performs the waiting action.
    editor->setGraphName(QStringLiteral("Up"));
    EXPECT_EQ(GraphLeavingProtocol::asking(*editor), (GraphLeavingProtocol::Leaving{Kind::askFirst, std::nullopt}));
    EXPECT_FALSE(leaving.attempt(For::newGraph(), GraphLeavingProtocol::asking(*editor)));
    EXPECT_EQ(leaving.alertMessage(), QStringLiteral("If you don't save them, they are lost."));
    // Saves first and then performs the action that was waiting, so the library gains its entry
    // before the editor is emptied.
    leaving.answerSave();
    EXPECT_EQ(library->entries().size(), 1);
    EXPECT_FALSE(editor->node(transpose)) << "a new graph";

    // Done saves without asking; open goes to load.
    const QString saved = library->entries().front().id;
    EXPECT_TRUE(leaving.attempt(For::open(saved), GraphLeavingProtocol::asking(*editor)));
    EXPECT_EQ(editor->currentGraphID(), saved);
    // Node ids are stored in the file, so the id from before the save still names the node in the
    // reopened graph.
    editor->moveNode(transpose, {333, 222});
    EXPECT_EQ(GraphLeavingProtocol::done(*editor).kind, Kind::saveFirst);
    // The save happens inside attempt, and true then lets the caller close. The hook stays at 0 as
    // before.
    EXPECT_TRUE(leaving.attempt(For::close(), GraphLeavingProtocol::done(*editor)));
    EXPECT_TRUE(editor->isSaved());
    EXPECT_EQ(closes, 0);

    // Don't Save settles the edits, then the action goes on: the window closes.
    editor->moveNode(transpose, {10, 10});
    EXPECT_FALSE(leaving.attempt(For::close(), GraphLeavingProtocol::asking(*editor)));
    leaving.answerDontSave();
    // This time the hook has to close the window: the caller already got false when the alert came
    // up, so nobody else would do it.
    EXPECT_EQ(closes, 1);
    // The edits are settled although nothing was written. Otherwise the closing window would find
    // unsaved edits and ask again.
    EXPECT_FALSE(editor->hasUnsavedEdits());
}

TEST_F(GraphEditorTest, SaveFirstStopsWhenTheSaveFails)
{
    auto broken = std::make_shared<FolderFunctionGraphLibrary>(folder.write(QStringLiteral("plain"), "x"));
    FunctionGraphEditor model(broken);
    const QString id = *model.addNode(QStringLiteral("Transpose"), {300, 200});
    model.connect(QStringLiteral("Input_1"), id, QStringLiteral("source"));
    model.connect(id, QStringLiteral("Output"), QStringLiteral("result"));
    GraphLeavingProtocol leaving(model);
    int closes = 0;
    leaving.hooks.close = [&] { ++closes; };
    // The graph is savable as far as the editor can tell, so Done tries to save; the failure
    // appears only when writing, as the library's folder is a plain file.
    EXPECT_FALSE(leaving.attempt(GraphLeavingProtocol::LeavingFor::close(), GraphLeavingProtocol::done(model)));
    EXPECT_FALSE(leaving.leaving()) << "nothing is asked";
    EXPECT_FALSE(leaving.attempt(GraphLeavingProtocol::LeavingFor::close(), GraphLeavingProtocol::asking(model)));
    leaving.answerSave();
    EXPECT_EQ(closes, 0) << "the alert's Save failed: the window stays";
    // The edits still count after both failed attempts, so the user can try again or export the
    // graph.
    EXPECT_TRUE(model.hasUnsavedEdits());
}

TEST_F(GraphEditorTest, WireGeometryAndItsBand)
{
    struct Case
    {
        QPointF from, to;
        double d;
    };
    // The bend is half the horizontal distance with 40 as the least: 200 gives 100, 300 gives 150
    // even when the wire runs backwards, and two points above each other give 40 instead of a
    // straight line.
    for (const Case &c : {Case{{0, 0}, {200, 0}, 100}, Case{{100, 100}, {100, 300}, 40}, Case{{300, 0}, {0, 0}, 150}}) {
        EXPECT_EQ(GraphWireGeometry::bend(c.from, c.to), c.d);
        const QPainterPath path = GraphWireGeometry::path(c.from, c.to);
        // One start point and the three points of a single cubic curve. Elements 1 and 2 are the
        // control points, offset horizontally so the wire leaves to the right and arrives from the
        // left.
        ASSERT_EQ(path.elementCount(), 4);
        EXPECT_EQ(QPointF(path.elementAt(1)), c.from + QPointF(c.d, 0));
        EXPECT_EQ(QPointF(path.elementAt(2)), c.to - QPointF(c.d, 0));
        // The two control points are offset by the same amount in opposite directions, so the
        // offsets cancel and the curve passes through the middle of its ends.
        EXPECT_EQ(path.pointAtPercent(0.5), (c.from + c.to) / 2);
    }
    // The band is wider than the drawn line so that a wire can be hit with the pointer: 6 points
    // to either side still count, 8 don't.
    const QPainterPath band = GraphWireGeometry::hitBand({0, 0}, {200, 0});
    EXPECT_TRUE(band.contains(QPointF(100, 6)));
    EXPECT_TRUE(band.contains(QPointF(100, -6)));
    EXPECT_FALSE(band.contains(QPointF(100, 8)));
    EXPECT_FALSE(band.contains(QPointF(-3, 0))) << "flat caps";
    const QPainterPath vertical = GraphWireGeometry::hitBand({100, 100}, {100, 300});
    // The curve swings out to both sides between its ends and crosses the straight line between
    // them at the middle, so the test point lies on the wire itself.
    EXPECT_TRUE(vertical.contains(QPointF(100, 200)));
    EXPECT_FALSE(vertical.contains(QPointF(100, 92))) << "flat caps at the start";
}

TEST_F(GraphEditorTest, DropsMakeOneNodeOfTheFirstText)
{
    wireTranspose();
    editor->setGraphName(QStringLiteral("Embedded"));
    ASSERT_TRUE(editor->save());
    const QString saved = *editor->currentGraphID();
    FunctionGraphEditor target(library);
    QMimeData none;
    // Data without text is not taken at all. This is the one refusal; any text is accepted as a
    // drop, even if no node comes of it.
    EXPECT_FALSE(GraphDropDelegate::performDrop(target, none, {}));

    struct Case
    {
        QString text;
        std::optional<QString> made;
    };
    // The prefix "graph:" is matched with its exact case and needs an id behind it. Anything else
    // is looked up as a function name, and of several lines the first one counts.
    const Case cases[] = {
        {QStringLiteral("graph:"), std::nullopt},
        {QStringLiteral("Graph:") + saved, std::nullopt},
        {QStringLiteral("NoSuch"), std::nullopt},
        {QStringLiteral("Sort\nTranspose"), QStringLiteral("Sort_1")},
        {QStringLiteral("graph:") + saved, QStringLiteral("Embedded_1")},
    };
    for (const Case &c : cases) {
        const qsizetype before = target.nodes().size();
        QMimeData data;
        data.setText(c.text);
        EXPECT_TRUE(GraphDropDelegate::performDrop(target, data, {250, 150})) << c.text.toStdString();
        // The drop returns true in each case, so whether it did something can be seen only from
        // the number of nodes.
        EXPECT_EQ(target.nodes().size(), before + (c.made ? 1 : 0)) << c.text.toStdString();
        if (c.made) {
            EXPECT_EQ(target.nodes().back().id, *c.made);
            EXPECT_EQ(target.nodes().back().position, QPointF(250, 150));
        }
    }
    const FunctionGraphEditor::Node embedded = target.nodes().back();
    ASSERT_TRUE(embedded.subgraph);
    // Seen from outside, a saved graph is one function: its inputs become ports whose purpose is
    // the input node's id and whose label is that node's name.
    EXPECT_EQ(embedded.outputType, QStringLiteral("TesselObject"));
    ASSERT_EQ(embedded.inputDescriptors.size(), 1);
    EXPECT_EQ(embedded.inputDescriptors.front().purpose, QStringLiteral("Input_1"));
    EXPECT_EQ(embedded.inputDescriptors.front().label, QStringLiteral("Input"));
    // The editor has this very graph open, and a graph that contained itself could never finish
    // running.
    EXPECT_FALSE(editor->addSubgraphNode(saved, {})) << "not into itself";
}

TEST_F(GraphEditorTest, NodeRowTexts)
{
    for (const char *name : {"en_US", "de_DE", "fr_FR"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        // In a list the comma separates the numbers whatever the locale, so "1,5" is 1 and 5 even
        // where a comma is the decimal sign. A single number does follow the locale, as the German
        // lines below show.
        const TCArray list = ParameterBindings::parseNumberList(QStringLiteral("1,5"));
        ASSERT_EQ(list.size(), 2) << name;
        EXPECT_EQ(list.at(0), TCValue(1.0));
        EXPECT_EQ(list.at(1), TCValue(5.0));
        EXPECT_EQ(GraphNodeRowText::parseNumber(GraphNodeRowText::numberText(0.25)), 0.25) << name;
    }
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(GraphNodeRowText::numberText(1.5), QStringLiteral("1,5"));
    EXPECT_EQ(GraphNodeRowText::parseNumber(QStringLiteral("2,5")), 2.5);
    EXPECT_FALSE(GraphNodeRowText::parseNumber(QStringLiteral("abc")));
    // The default locale belongs to the whole process. It is set back for the tests that follow,
    // and the list text expected below has a decimal point.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(
        ParameterBindings::integerListText(TCValue(ParameterBindings::parseIntegerList(QStringLiteral("1; 2,,x  3")))),
        QStringLiteral("1, 2, 3"));
    EXPECT_EQ(
        ParameterBindings::numberListText(TCValue(TCArray{TCValue(2.0), TCValue(0.5)})), QStringLiteral("2, 0.5"));
    // The stored key has a bullet in front that the row doesn't show. Going back, the bullet is
    // added for a known name in its exact case; other text such as "gap" is kept as typed.
    EXPECT_EQ(GraphNodeRowText::shownCompareKey(QStringLiteral("\u2022 Gap")), QStringLiteral("Gap"));
    EXPECT_EQ(GraphNodeRowText::storedCompareKey(QStringLiteral("Gap")), QStringLiteral("\u2022 Gap"));
    EXPECT_EQ(GraphNodeRowText::storedCompareKey(QStringLiteral("gap")), QStringLiteral("gap"));
    EXPECT_EQ(GraphNodeRowText::shownCompareKey(QStringLiteral("start")), QStringLiteral("start"));
}

/// A graph saved in the editor runs on the selected events through the document's graph runs.
class SavedGraphRunTest : public DocumentTesting::DocumentTest
{
protected:
    void SetUp() override
    {
        // The base class prepares the document environment first, and TearDown goes in the
        // opposite order, so the registry is emptied before that environment is taken down.
        DocumentTest::SetUp();
        TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Transpose>());
        library = std::make_shared<FolderFunctionGraphLibrary>(m_folder.filePath(QStringLiteral("Graphs")));
        for (const char *id : {"E1", "E2", "E3"})
            EventCardsTesting::put(scene.object(QString::fromLatin1(id)), "frequency", TCValue(440.0));
    }
    void TearDown() override
    {
        TesselFunctionRegistry::unregisterAll();
        DocumentTest::TearDown();
    }

    EventMenuTesting::MenuScene scene;
    std::shared_ptr<FolderFunctionGraphLibrary> library;
};

TEST_F(SavedGraphRunTest, TheSavedGraphTransposesTheSelection)
{
    FunctionGraphEditor editor(library);
    const QString id = *editor.addNode(QStringLiteral("Transpose"), {300, 200});
    editor.connect(QStringLiteral("Input_1"), id, QStringLiteral("source"));
    editor.connect(id, QStringLiteral("Output"), QStringLiteral("result"));
    editor.setParameter(id, QStringLiteral("transposeFactor"), TCValue(2.0));
    editor.setGraphName(QStringLiteral("Octave Up"));
    ASSERT_TRUE(editor.save());
    // The graph has to be listed among those that work on a selection; this is the list such a run
    // would be offered from.
    ASSERT_EQ(library->selectionScopedEntries().size(), 1);
    EXPECT_EQ(library->selectionScopedEntries().front().name, QStringLiteral("Octave Up"));

    scene.doc->strips().setSelection({QStringLiteral("E2")});
    const QFuture<void> run = scene.doc->functions().runFunctionGraph(*editor.currentGraphID(), {}, {}, library);
    // The run is asynchronous, so the events may be read only after the future has finished.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return run.isFinished(); }));
    // The factor of 2 turns 440 into 880 for the selected event. E1 is not selected and keeps 440,
    // which shows that the run is limited to the selection.
    EXPECT_DOUBLE_EQ(scene.object(QStringLiteral("E2"))->valueForKey(u"frequency").realValue(), 880);
    EXPECT_DOUBLE_EQ(scene.object(QStringLiteral("E1"))->valueForKey(u"frequency").realValue(), 440);
}

} // namespace
