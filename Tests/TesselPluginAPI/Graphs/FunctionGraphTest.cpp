/*
 * Checks graphs without running any function: how nodes describe themselves, which fault
 * validation reports first, how nodes are sorted, which slots stay open, and the dictionary form a
 * graph is saved in. Graphs come from the helpers in GraphTestSupport.h, or are spelled out as raw
 * dictionaries where the form has to be legacy or malformed. For the round trips,
 * everyShapeGraph() is written to a dictionary or a file, read back, and compared by
 * expectSameGraph(), which descends into subgraphs. Reading and validating are separate steps, so
 * a graph that reads without trouble may still get a message from validationError().
 */
#include "../Support/PluginAPITestSupport.h"
#include "GraphTestSupport.h"

#include <TesselPluginAPI/Graphs/TesselFunctionGraph.h>

#include <TesselCore/TCPropertyList.h>

#include <TesselTestSupport.h>

#include <gtest/gtest.h>

using namespace PluginAPITest;

namespace {

// Inputs, Outputs and subgraphs carry reserved class names that begin with "@", so
// functionClassName() has an answer for every shape built here, while the is...() calls tell the
// shapes apart.
TEST(FunctionGraph, NodeShapesAndConstants)
{
    EXPECT_EQ(TesselFunctionGraphSubgraphMarker, "@subgraph");
    EXPECT_EQ(TesselFunctionGraphOutputPurpose, "result");

    // No parameters are passed here, and parameters() still answers with an empty dictionary, so
    // callers need no separate case for a node without any.
    TesselFunctionGraphNodePtr function = functionNode("f", "Normalise");
    EXPECT_TRUE(function->parameters().isEmpty());
    EXPECT_FALSE(function->isSubgraph() || function->isInput() || function->isOutput());
    auto inner = makeGraph({}, {});
    TesselFunctionGraphNodePtr sub = subgraphNode("s", inner);
    EXPECT_EQ(sub->functionClassName(), "@subgraph");
    EXPECT_EQ(sub->subgraph(), inner); // shared, not copied
    EXPECT_TRUE(sub->isSubgraph());
    EXPECT_EQ(inputNode("i", "take")->functionClassName(), "@input");
    EXPECT_TRUE(inputNode("i")->isInput());
    EXPECT_EQ(outputNode("o")->functionClassName(), "@output");
    EXPECT_TRUE(outputNode("o")->isOutput());
}

// The expected messages are compared word for word, so both the wording and the order of the
// checks in validationError() are fixed by this table.
TEST(FunctionGraph, ValidationMessagesInCheckOrder)
{
    // Shared by two cases below: the same invalid graph is wrapped once on its own and once next
    // to a node with the same id.
    auto invalidInner = makeGraph({functionNode("", "Normalise")}, {});
    // Several graphs break two rules at once, and the message shows which check comes first. In
    // "nested before duplicate" both nodes are called S and the second holds an invalid graph: the
    // nested message wins. In "duplicate before edge" the edge also starts at an unknown X. In
    // "edge from unknown" neither end exists, yet the source is the one named. In "Output feeds an
    // Input" the Output's message wins over the Input's. Moving a check changes which message
    // these cases get.
    const struct
    {
        const char *what;
        // edge() fills in "source" when no purpose is given, which is why "first" and "other" both
        // land on second/source in "two edges". An Output has no input "source", so edges into it
        // spell out "result". A single Input may stay unconnected, but as soon as there are two,
        // an unconnected one is an error, and one without a name is called "Input" in the message.
        std::shared_ptr<TesselFunctionGraph> graph;
        QString message; // null: valid
    } cases[] = {
        {"empty id", makeGraph({functionNode("", "Normalise")}, {}), "a node has an empty id"},
        {"nested", makeGraph({subgraphNode("S", invalidInner)}, {}), "subgraph node 'S': a node has an empty id"},
        {"nested before duplicate", makeGraph({functionNode("S", "Sort"), subgraphNode("S", invalidInner)}, {}),
            "subgraph node 'S': a node has an empty id"},
        {"no function name", makeGraph({functionNode("A", "")}, {}), "node 'A' has no function class name"},
        {"duplicate before edge", makeGraph({functionNode("A", "Sort"), functionNode("A", "Sort")}, {edge("X", "A")}),
            "duplicate node id 'A'"},
        {"edge from unknown", makeGraph({functionNode("A", "Sort")}, {edge("X", "Y")}), "edge from unknown node 'X'"},
        {"edge to unknown", makeGraph({functionNode("A", "Sort")}, {edge("A", "Y")}), "edge to unknown node 'Y'"},
        {"no purpose", makeGraph({functionNode("A", "Sort"), functionNode("B", "Sort")}, {edge("A", "B", "")}),
            "edge into 'B' has no purpose"},
        {"wired to itself", makeGraph({functionNode("A", "Sort")}, {edge("A", "A")}), "node 'A' is wired to itself"},
        {"two edges",
            makeGraph({functionNode("first", "Sort"), functionNode("other", "Sort"), functionNode("second", "Sort")},
                {edge("first", "second"), edge("other", "second")}),
            "two edges feed 'second/source'"},
        {"cycle", makeGraph({functionNode("A", "Sort"), functionNode("B", "Sort")}, {edge("A", "B"), edge("B", "A")}),
            "the graph has a cycle"},
        {"empty graph", makeGraph({}, {}), QString()},
        {"two Outputs", makeGraph({inputNode("in"), outputNode("o1"), outputNode("o2")}, {edge("in", "o1", "result")}),
            "A graph has exactly one Output."},
        {"no Output", makeGraph({inputNode("in"), functionNode("A", "Sort")}, {edge("in", "A")}),
            "A graph has exactly one Output."},
        {"no Input", makeGraph({functionNode("A", "Coll2Seq"), outputNode("out")}, {edge("A", "out", "result")}),
            "A graph needs an Input."},
        {"into an Input",
            makeGraph({inputNode("in", "take"), functionNode("A", "Coll2Seq"), outputNode("out")},
                {edge("A", "in"), edge("A", "out", "result")}),
            "\"take\" can't take a connection: an Input only gives one."},
        {"Output feeds", makeGraph({inputNode("in"), functionNode("A", "Sort"), outputNode("out")}, {edge("out", "A")}),
            "The Output can't feed anything: it is the graph's result."},
        {"Output feeds an Input", makeGraph({inputNode("in", "take"), outputNode("out")}, {edge("out", "in")}),
            "The Output can't feed anything: it is the graph's result."},
        {"Output purpose", makeGraph({inputNode("in"), outputNode("out")}, {edge("in", "out", "source")}),
            "the Output has no input 'source'"},
        {"no edges", makeGraph({inputNode("in"), outputNode("out")}, {}),
            "The Output isn't connected: connect the graph's result to it."},
        {"Output unfed", makeGraph({inputNode("in"), functionNode("A", "Sort"), outputNode("out")}, {edge("in", "A")}),
            "The Output isn't connected: connect the graph's result to it."},
        {"second Input unconnected",
            makeGraph({inputNode("a", "left"), inputNode("b", "right"), functionNode("A", "Sort"), outputNode("out")},
                {edge("a", "A"), edge("A", "out", "result")}),
            "\"right\" isn't connected: connect it or remove it."},
        {"unnamed Input unconnected",
            makeGraph({inputNode("a", "left"), inputNode("b"), functionNode("A", "Sort"), outputNode("out")},
                {edge("a", "A"), edge("A", "out", "result")}),
            "\"Input\" isn't connected: connect it or remove it."},
        {"single Input may stay unconnected",
            makeGraph(
                {inputNode("in"), functionNode("A", "Coll2Seq"), outputNode("out")}, {edge("A", "out", "result")}),
            QString()},
    };
    for (const auto &c : cases) {
        // An empty optional means valid. Comparing the optional directly with the message also
        // covers a missing error, because an empty optional equals no string.
        const std::optional<QString> error = c.graph->validationError();
        // isNull() is true for QString() but not for an empty literal, so a valid case has to be
        // written as QString() in the table.
        if (c.message.isNull()) {
            EXPECT_EQ(error, std::nullopt) << c.what;
        } else {
            EXPECT_EQ(error, c.message) << c.what;
        }
    }

    // This graph has neither an Input nor an Output node and is valid once its outputNodeId names
    // a node. The rule of exactly one Output applies in the table to graphs that hold at least one
    // Input or Output.
    auto named = makeGraph({functionNode("A", "Sort")}, {});
    named->setOutputNodeId("Z");
    EXPECT_EQ(named->validationError(), QString("outputNodeId 'Z' names no node"));
    // The same object is validated again after the change, so the answer has to follow the graph's
    // present state.
    named->setOutputNodeId("A");
    EXPECT_EQ(named->validationError(), std::nullopt);
}

// Sorting starts with the nodes that nothing feeds, in node order, and a node joins the end of the
// queue once its last incoming edge is done. Here C and A start. C leaves B waiting for one more
// edge, A releases B, and B releases D, giving C, A, B, D.
TEST(FunctionGraph, TopologicalOrderIsFirstInFirstOut)
{
    auto graph
        = makeGraph({functionNode("C", "f"), functionNode("A", "f"), functionNode("B", "f"), functionNode("D", "f")},
            {edge("A", "B"), edge("C", "B", "target"), edge("B", "D")});
    // Stops the test here on failure, because the next line dereferences the optional.
    ASSERT_TRUE(graph->topologicallySortedNodes());
    EXPECT_EQ(nodeIds(*graph->topologicallySortedNodes()), QStringList({"C", "A", "B", "D"}));

    // Successors join the queue in edge order, not node order.
    auto fan = makeGraph(
        {functionNode("R", "f"), functionNode("X", "f"), functionNode("Y", "f")}, {edge("R", "Y"), edge("R", "X")});
    EXPECT_EQ(nodeIds(*fan->topologicallySortedNodes()), QStringList({"R", "Y", "X"}));

    // An edge to a node that doesn't exist gives no order at all, not a partial one. The cycle
    // below is treated the same way.
    EXPECT_EQ(makeGraph({functionNode("A", "f")}, {edge("A", "Z")})->topologicallySortedNodes(), std::nullopt);
    EXPECT_EQ(makeGraph({functionNode("A", "f"), functionNode("B", "f")}, {edge("A", "B"), edge("B", "A")})
                  ->topologicallySortedNodes(),
        std::nullopt);
    // An empty graph does have an order, one with no nodes in it. Callers must keep that apart
    // from the nullopt of a graph that can't be sorted.
    EXPECT_TRUE(makeGraph({}, {})->topologicallySortedNodes()->empty());
}

// A slot is exposed when the node's purposes list it and no edge feeds it. X feeds A/source, so A
// keeps "target" and "extra", and B keeps "source".
TEST(FunctionGraph, ExposedSlotsGivenPurposes)
{
    auto graph
        = makeGraph({functionNode("A", "Mix"), functionNode("B", "Sort"), functionNode("X", "Sort")}, {edge("X", "A")});
    // X has no entry here and so exposes nothing, and "missing" has an entry but no node and is
    // passed over. The hash has no dependable order, so the result takes its order from the
    // graph's nodes and, within a node, from its purpose list.
    const QHash<QString, QStringList> purposes{
        {"B", {"source"}}, {"A", {"target", "source", "extra"}}, {"missing", {"source"}}};
    EXPECT_EQ(graph->exposedInputSlotsGivenPurposes(purposes), QStringList({"A/target", "A/extra", "B/source"}));
    EXPECT_TRUE(graph->nodeWithId("B"));
    EXPECT_FALSE(graph->nodeWithId("missing"));
}

/// A current-form graph with every node shape.
std::shared_ptr<TesselFunctionGraph> everyShapeGraph()
{
    // The id "inner-in" matters outside this graph too: an edge into the subgraph node names the
    // inner Input by that id as its purpose.
    auto inner = makeGraph({inputNode("inner-in", "take"), functionNode("n", "Normalise"), outputNode("inner-out")},
        {edge("inner-in", "n"), edge("n", "inner-out", "result")}, "Inner");
    // Two edges feed s/inner-in, which validationError() reports as an error, so this graph is
    // meant for writing and reading, not for validating. The Input "other" has no name on purpose,
    // to bring out the default name in the saved form.
    auto graph
        = makeGraph({inputNode("in", "take"), inputNode("other"),
                        functionNode("q", "TimeQuantisation", TCDictionary({{"grid", 0.25}, {"steps", TCArray{1, 2}}})),
                        subgraphNode("s", inner), outputNode("out")},
            {edge("in", "q"), edge("q", "s", "inner-in"), edge("other", "s", "inner-in"), edge("s", "out", "result")},
            "Every shape");
    // Set so that the optional "outputNodeId" key shows up in the written form.
    graph->setOutputNodeId("s");
    return graph;
}

// The order of the arguments matters: "written" is the graph as built and may hold unnamed Inputs,
// while "read" has been through the saved form.
void expectSameGraph(const TesselFunctionGraph &read, const TesselFunctionGraph &written)
{
    // The loop indexes both lists by one counter, so the sizes must agree first. A failed ASSERT
    // leaves only this function, and the calling test goes on.
    ASSERT_EQ(read.nodes().size(), written.nodes().size());
    for (std::size_t i = 0; i < read.nodes().size(); ++i) {
        const TesselFunctionGraphNode &a = *read.nodes()[i];
        const TesselFunctionGraphNode &b = *written.nodes()[i];
        EXPECT_EQ(a.nodeId(), b.nodeId());
        EXPECT_EQ(a.functionClassName(), b.functionClassName());
        EXPECT_EQ(a.parameters(), b.parameters());
        EXPECT_EQ(a.isSubgraph(), b.isSubgraph());
        // An Input without a name is saved as "Input", so a null name doesn't survive the trip.
        // Comparing the names directly would fail for the node "other".
        if (b.isInput()) {
            EXPECT_EQ(a.inputName(), b.inputName().isNull() ? QString("Input") : b.inputName());
        }
        // Both sides are asked because the isSubgraph() expectation above doesn't stop on a
        // mismatch, and one side might then have no subgraph to compare.
        if (a.isSubgraph() && b.isSubgraph())
            expectSameGraph(*a.subgraph(), *b.subgraph());
    }
    EXPECT_EQ(read.edges(), written.edges());
    EXPECT_EQ(read.name(), written.name());
    EXPECT_EQ(read.outputNodeId(), written.outputNodeId());
}

// Fixes the saved form key by key, then checks that reading it gives the same graph, first in
// memory and then through files.
TEST(FunctionGraph, DictionaryFormRoundTrip)
{
    auto graph = everyShapeGraph();
    const TCDictionary form = graph->xmlDictionary();
    EXPECT_EQ(form.keys(), QStringList({"type", "nodes", "edges", "name", "outputNodeId"}));
    EXPECT_EQ(form.value(u"type"), TCValue("TesselFunctionGraph"));
    // Kept in a variable of its own so that a reference taken from array() has a living value
    // behind it.
    const TCValue nodesValue = form.value(u"nodes");
    const TCArray &nodes = nodesValue.array();
    ASSERT_EQ(nodes.size(), 5);
    EXPECT_EQ(nodes[0].dictionary(), TCDictionary({{"id", "in"}, {"kind", "input"}, {"name", "take"}}));
    EXPECT_EQ(nodes[1].dictionary(), TCDictionary({{"id", "other"}, {"kind", "input"}, {"name", "Input"}}));
    EXPECT_EQ(nodes[2].dictionary().keys(), QStringList({"id", "function", "parameters"}));
    // A subgraph node is recognised by its "subgraph" key. Its class name "@subgraph" isn't saved,
    // and there is no "function" key.
    EXPECT_EQ(nodes[3].dictionary().keys(), QStringList({"id", "subgraph"}));
    EXPECT_EQ(nodes[4].dictionary(), TCDictionary({{"id", "out"}, {"kind", "output"}}));
    EXPECT_EQ(form.value(u"edges").array()[0].dictionary(),
        TCDictionary({{"from", "in"}, {"to", "q"}, {"purpose", "source"}}));

    std::shared_ptr<TesselFunctionGraph> read = TesselFunctionGraph::graphFromXMLDictionary(TCValue(form));
    ASSERT_TRUE(read);
    expectSameGraph(*read, *graph);

    // No name and no outputNodeId: the keys stay absent.
    auto plain = makeGraph({functionNode("A", "Sort")}, {});
    EXPECT_EQ(plain->xmlDictionary().keys(), QStringList({"type", "nodes", "edges"}));
    std::shared_ptr<TesselFunctionGraph> plainRead
        = TesselFunctionGraph::graphFromXMLDictionary(TCValue(plain->xmlDictionary()));
    ASSERT_TRUE(plainRead);
    // An absent key reads back as a null string, so saving the graph again would leave the key out
    // again.
    EXPECT_TRUE(plainRead->name().isNull());
    EXPECT_TRUE(plainRead->outputNodeId().isNull());
    EXPECT_EQ(plainRead->nodes()[0]->parameters(), TCDictionary());

    // Through the property-list codec and a file, in both forms.
    TesselTest::TemporaryFolder folder;
    // The file extension plays no part in this loop's reading: graphFromFile() gets only the path
    // and has to cope with both formats.
    for (TCPropertyListFormat format : {TCPropertyListFormat::XML, TCPropertyListFormat::Binary}) {
        const QString path = folder.filePath(format == TCPropertyListFormat::XML ? "xml.plist" : "binary.plist");
        TesselError error;
        ASSERT_TRUE(graph->writeToFile(path, format, &error)) << error.description().toStdString();
        std::shared_ptr<TesselFunctionGraph> fromFile = TesselFunctionGraph::graphFromFile(path, &error);
        ASSERT_TRUE(fromFile) << error.description().toStdString();
        expectSameGraph(*fromFile, *graph);
    }
}

// Three ways to fail: a file that is cut off, an intact property list that holds something else,
// and no file at all. Each gives a null graph and fills in the error.
TEST(FunctionGraph, FilesThatHoldNoGraphAreRefusedByName)
{
    TesselTest::TemporaryFolder folder;
    TesselError error;
    const QString damaged = folder.write("damaged.tesselgraph", "<?xml version=\"1.0\"?><plist><dict><key>");
    EXPECT_EQ(TesselFunctionGraph::graphFromFile(damaged, &error), nullptr);
    EXPECT_TRUE(error.message().contains("damaged.tesselgraph")) << error.message().toStdString();

    const QString foreign
        = folder.write("foreign.tesselgraph", TCPropertyList::writeXML(TCValue(TCDictionary({{"type", "Pot"}}))));
    // Starts from a fresh error, so that a message left by the previous read can't satisfy the
    // checks below.
    error = TesselError();
    EXPECT_EQ(TesselFunctionGraph::graphFromFile(foreign, &error), nullptr);
    EXPECT_EQ(error.domain(), TesselFunctionGraph::errorDomain());
    EXPECT_EQ(error.message(), "The file \"foreign.tesselgraph\" holds no function graph.");

    error = TesselError();
    EXPECT_EQ(TesselFunctionGraph::graphFromFile(folder.filePath("missing.tesselgraph"), &error), nullptr);
    EXPECT_TRUE(error.isSet());
}

// Builds the root by hand with just the three required keys. Going through the graph classes
// wouldn't allow entries of the wrong type.
TCDictionary graphForm(const TCArray &nodes, const TCArray &edges)
{
    return TCDictionary({{"type", "TesselFunctionGraph"}, {"nodes", nodes}, {"edges", edges}});
}

// One bad entry refuses the whole graph. Nothing is dropped or repaired, at the root, in a node,
// in an edge or in a nested subgraph.
TEST(FunctionGraph, MalformedFormsReadAsNothing)
{
    // Has no "parameters" key, which is allowed. The key may be absent, but if present it must
    // hold a dictionary.
    const TCDictionary goodNode{{"id", "A"}, {"function", "Sort"}};
    const TCDictionary goodEdge{{"from", "A"}, {"to", "A"}, {"purpose", "source"}};
    const struct
    {
        const char *what;
        TCValue form;
    } cases[] = {
        {"not a dictionary", TCValue(TCArray{})},
        {"wrong type", TCValue(TCDictionary({{"type", "Graph"}, {"nodes", TCArray{}}, {"edges", TCArray{}}}))},
        {"no type", TCValue(TCDictionary({{"nodes", TCArray{}}, {"edges", TCArray{}}}))},
        {"nodes not an array",
            TCValue(TCDictionary({{"type", "TesselFunctionGraph"}, {"nodes", TCDictionary()}, {"edges", TCArray{}}}))},
        {"no edges", TCValue(TCDictionary({{"type", "TesselFunctionGraph"}, {"nodes", TCArray{}}}))},
        {"node not a dictionary", TCValue(graphForm(TCArray{"A"}, {}))},
        {"node id not text", TCValue(graphForm(TCArray{TCDictionary({{"id", 1}, {"function", "Sort"}})}, {}))},
        {"no function", TCValue(graphForm(TCArray{TCDictionary({{"id", "A"}})}, {}))},
        {"parameters not a dictionary",
            TCValue(
                graphForm(TCArray{TCDictionary({{"id", "A"}, {"function", "Sort"}, {"parameters", TCArray{}}})}, {}))},
        {"bad subgraph", TCValue(graphForm(TCArray{TCDictionary({{"id", "S"}, {"subgraph", TCDictionary()}})}, {}))},
        {"edge without purpose",
            TCValue(graphForm(TCArray{goodNode}, TCArray{TCDictionary({{"from", "A"}, {"to", "A"}})}))},
        {"edge source not text",
            TCValue(graphForm(
                TCArray{goodNode}, TCArray{TCDictionary({{"from", 3}, {"to", "A"}, {"purpose", "source"}})}))},
        {"edge not a dictionary", TCValue(graphForm(TCArray{goodNode}, TCArray{TCArray{}}))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TesselFunctionGraph::graphFromXMLDictionary(c.form), nullptr) << c.what;

    // Sanity: the good parts alone read (and reading never validates: this edge wires A to itself).
    EXPECT_TRUE(TesselFunctionGraph::graphFromXMLDictionary(TCValue(graphForm(TCArray{goodNode}, TCArray{goodEdge}))));
}

// Reading is strict about structure but lenient about optional text: the number 42 as the graph's
// name reads as no name, and 5 as an Input's name becomes "Input". Unknown keys in a node are
// ignored.
TEST(FunctionGraph, ReadingMigratesLegacyNamesPurposesAndParameters)
{
    const TCDictionary form{
        {"type", "TesselFunctionGraph"},
        {"nodes",
            TCArray{TCDictionary({{"id", "n"}, {"function", "Normalize"}, {"unknown", "ignored"}}),
                TCDictionary(
                    {{"id", "q"}, {"function", "TimeQuantization"}, {"parameters", TCDictionary({{"grid", 1}})}}),
                TCDictionary({{"id", "c"}, {"function", "ImportColl"},
                    {"parameters", TCDictionary({{"parameterName", "volume"}, {"position", 3}})}}),
                TCDictionary({{"id", "s"}, {"function", "Sort"}}),
                TCDictionary({{"id", "i"}, {"kind", "input"}, {"name", 5}})}},
        {"edges",
            TCArray{TCDictionary({{"from", "n"}, {"to", "q"}, {"purpose", "victim"}}),
                TCDictionary({{"from", "q"}, {"to", "s"}, {"purpose", "victim"}}),
                TCDictionary({{"from", "q"}, {"to", "nowhere"}, {"purpose", "victim"}})}},
        {"name", 42},
        {"outputNodeId", "s"},
    };
    std::shared_ptr<TesselFunctionGraph> graph = TesselFunctionGraph::graphFromXMLDictionary(TCValue(form));
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->nodeWithId("n")->functionClassName(), "Normalise");
    EXPECT_EQ(graph->nodeWithId("q")->functionClassName(), "TimeQuantisation");
    EXPECT_EQ(graph->nodeWithId("q")->parameters(), TCDictionary({{"grid", 1}}));
    EXPECT_EQ(graph->nodeWithId("c")->functionClassName(), "Coll2Seq");
    // Two old parameters merge into one: position 3 and parameterName "volume" become the columns
    // text "3=volume".
    EXPECT_EQ(graph->nodeWithId("c")->parameters(), TCDictionary({{"columns", "3=volume"}}));
    EXPECT_EQ(graph->nodeWithId("i")->inputName(), "Input");
    // The purpose "victim" is migrated depending on the target's function. It becomes "source" on
    // the way into q, but stays as it is for Sort and for a target that doesn't exist, which
    // reading accepts.
    EXPECT_EQ(edgeTexts(*graph), QStringList({"n->q/source", "q->s/victim", "q->nowhere/victim"}));
    EXPECT_TRUE(graph->name().isNull());
    EXPECT_EQ(graph->outputNodeId(), "s");
}

} // namespace
