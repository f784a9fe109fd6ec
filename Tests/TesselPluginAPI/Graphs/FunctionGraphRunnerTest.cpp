/*
 * Checks how a function graph is brought into its current form, validated and run. An older graph
 * without Input and Output nodes is first converted; slots and exposed inputs are then worked out
 * from its nodes and edges, and a run carries objects along those edges into functions made by
 * name. The expected results lean on toy functions that append their name to a trace on the
 * object, and on a shared list of probed objects that shows whether an object was passed on or
 * copied. The last tests wrap a graph in GraphFunction, which turns its exposed inputs into
 * ordinary input descriptors and its run errors into context reports.
 */
#include "../Support/PluginAPITestSupport.h"
#include "GraphTestSupport.h"

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Graphs/GraphFunction.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraphRunner.h>

#include <gtest/gtest.h>

using namespace PluginAPITest;

namespace {

class GraphRunner : public RegistryTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, so that the toy functions are added on top of the registry
        // state it leaves. Graph nodes name their functions, and a name that is not registered
        // makes validation fail.
        RegistryTest::SetUp();
        registerToyFunctions();
    }

    // GoogleTest builds a new fixture for each test, so the message lists start empty and can be
    // compared whole. Within one test they accumulate over all runs.
    std::shared_ptr<TesselBasicFunctionContext> context = std::make_shared<TesselBasicFunctionContext>();
};

// An empty list and nullopt mean different things: an Input node has no slots, while a node whose
// function is unknown has slots that cannot be determined.
TEST_F(GraphRunner, SlotsOfEveryNodeKind)
{
    EXPECT_TRUE(TesselFunctionGraphRunner::slotsOfNode(inputNode("in"))->empty());
    const auto output = TesselFunctionGraphRunner::slotsOfNode(outputNode("out"));
    ASSERT_EQ(output->size(), 1u);
    EXPECT_EQ((*output)[0].purpose, "result");
    EXPECT_EQ((*output)[0].label, "result");
    EXPECT_EQ((*output)[0].type, "TesselObject");

    const auto mix = TesselFunctionGraphRunner::slotsOfNode(functionNode("m", "Mix"));
    ASSERT_EQ(mix->size(), 2u);
    EXPECT_EQ((*mix)[1].purpose, "target");
    EXPECT_EQ(TesselFunctionGraphRunner::slotsOfNode(functionNode("g", "Gone")), std::nullopt);

    // A subgraph's slots come from its inner Input nodes. The purpose is the node's id "take", the
    // label is its name "Take", and the type is taken from what the Input feeds, here the FFT slot
    // of NeedsFFT.
    auto inner = makeGraph({inputNode("take", "Take"), functionNode("f", "NeedsFFT"), outputNode("o")},
        {edge("take", "f"), edge("f", "o", "result")});
    const auto sub = TesselFunctionGraphRunner::slotsOfNode(subgraphNode("s", inner));
    ASSERT_EQ(sub->size(), 1u);
    EXPECT_EQ((*sub)[0].purpose, "take");
    EXPECT_EQ((*sub)[0].label, "Take");
    EXPECT_EQ((*sub)[0].type, "FFT");
    // One unknown function inside is enough to make the slots of the whole subgraph
    // undeterminable.
    auto broken = makeGraph({functionNode("g", "Gone")}, {});
    EXPECT_EQ(TesselFunctionGraphRunner::slotsOfNode(subgraphNode("s", broken)), std::nullopt);
}

TEST_F(GraphRunner, CurrentFormOfOlderGraphs)
{
    // A chain: the unwired slot of A becomes the Input "source"; the sink B feeds the Output.
    auto chain = makeGraph({functionNode("A", "Normalise"), functionNode("B", "Normalise")}, {edge("A", "B")}, "Chain");
    // Existing nodes keep their order and the new ones follow. An added Input gets the id
    // node/slot, so the unwired "source" of A yields "A/source", which is wired back to that slot.
    TesselFunctionGraphPtr current = TesselFunctionGraphRunner::currentFormOfGraph(chain);
    EXPECT_EQ(nodeIds(current->nodes()), QStringList({"A", "B", "A/source", "Output"}));
    EXPECT_EQ(current->nodeWithId("A/source")->inputName(), "source");
    EXPECT_EQ(edgeTexts(*current), QStringList({"A->B/source", "A/source->A/source", "B->Output/result"}));
    EXPECT_EQ(current->name(), "Chain");
    // The edge into Output/result now states which node gives the result, so outputNodeId is no
    // longer carried along.
    EXPECT_TRUE(current->outputNodeId().isNull());
    EXPECT_EQ(current->validationError(), std::nullopt);

    // Two unwired "source" slots and two sinks: "source", "source 2", and an Output fed by nothing.
    auto twoSinks = makeGraph({functionNode("A", "Normalise"), functionNode("B", "Normalise")}, {});
    // Input names are made unique by a number while the ids already differ through the node. With
    // two sinks nothing says which one is the result, so the Output is added without an edge and
    // validation reports it.
    current = TesselFunctionGraphRunner::currentFormOfGraph(twoSinks);
    EXPECT_EQ(nodeIds(current->nodes()), QStringList({"A", "B", "A/source", "B/source", "Output"}));
    EXPECT_EQ(current->nodeWithId("B/source")->inputName(), "source 2");
    EXPECT_EQ(edgeTexts(*current), QStringList({"A/source->A/source", "B/source->B/source"}));
    EXPECT_EQ(TesselFunctionGraphRunner::validationErrorForGraph(twoSinks),
        QString("The Output isn't connected: connect the graph's result to it."));
    // ... unless outputNodeId names the result.
    twoSinks->setOutputNodeId("B");
    current = TesselFunctionGraphRunner::currentFormOfGraph(twoSinks);
    EXPECT_EQ(edgeTexts(*current).last(), "B->Output/result");

    // No unwired slot: one Input "Input" with the id Input_1, or Input_1_ when that id is taken.
    auto generator = makeGraph({functionNode("C", "Coll2Seq")}, {});
    // A generator has nothing to wire an Input to, yet the current form still gets one, without an
    // edge.
    current = TesselFunctionGraphRunner::currentFormOfGraph(generator);
    EXPECT_EQ(nodeIds(current->nodes()), QStringList({"C", "Input_1", "Output"}));
    EXPECT_EQ(current->nodeWithId("Input_1")->inputName(), "Input");
    EXPECT_EQ(edgeTexts(*current), QStringList({"C->Output/result"}));
    // Here function nodes already hold both ids that the conversion wants to add. Each new id gets
    // a trailing underscore, and existing nodes are never renamed, because edges refer to them by
    // id.
    auto taken = makeGraph({functionNode("Input_1", "Coll2Seq"), functionNode("Output", "Coll2Seq")},
        {edge("Output", "Input_1", "extra")});
    current = TesselFunctionGraphRunner::currentFormOfGraph(taken);
    EXPECT_EQ(nodeIds(current->nodes()), QStringList({"Input_1", "Output", "Input_1_", "Output_"}));
    EXPECT_EQ(edgeTexts(*current).last(), "Input_1->Output_/result");
}

TEST_F(GraphRunner, CurrentFormConvertsSubgraphsAndKeepsCurrentGraphs)
{
    auto current = makeGraph({inputNode("in"), functionNode("n", "Normalise"), outputNode("out")},
        {edge("in", "n"), edge("n", "out", "result")});
    // A graph that is already current comes back as the same pointer, not as a copy, so a caller
    // that changes the result also changes its own graph.
    EXPECT_EQ(TesselFunctionGraphRunner::currentFormOfGraph(current), current);

    auto older = makeGraph({functionNode("inner", "Normalise")}, {}, "Inner");
    // The outer edge already names "inner/source", an Input that the older inner graph lacks. It
    // exists only once the subgraph is converted, so validation of the outer graph depends on that
    // nested conversion.
    auto outer = makeGraph({inputNode("in"), subgraphNode("s", older), outputNode("out")},
        {edge("in", "s", "inner/source"), edge("s", "out", "result")});
    outer->setName("Outer");
    TesselFunctionGraphPtr converted = TesselFunctionGraphRunner::currentFormOfGraph(outer);
    // The outer graph has Input and Output nodes, but converting the subgraph inside it calls for
    // a new outer graph too. Only the node "s" is replaced; the others are shared by both graphs,
    // so changing one in place would show in each.
    ASSERT_NE(converted, outer);
    EXPECT_EQ(nodeIds(converted->nodes()), QStringList({"in", "s", "out"}));
    EXPECT_EQ(converted->name(), "Outer");
    EXPECT_EQ(
        nodeIds(converted->nodeWithId("s")->subgraph()->nodes()), QStringList({"inner", "inner/source", "Output"}));
    EXPECT_EQ(converted->nodeWithId("in"), outer->nodeWithId("in")); // nodes are shared
    EXPECT_EQ(TesselFunctionGraphRunner::validationErrorForGraph(outer), std::nullopt);
}

// Kinds on one line of descent agree on the narrowest, in whatever order they come: DataFile,
// AudioFile, DataFile gives AudioFile. Siblings such as AudioFile and VideoFile have no common
// type. TesselObject agrees only with itself, so a plain slot next to an FFT slot gives nullopt
// even though it is the general type. No slots at all give TesselObject.
TEST_F(GraphRunner, CommonTypeOfSlots)
{
    // Purpose and label are the same for each slot because only the types decide the outcome.
    auto slotsOf = [](QStringList types) {
        std::vector<TesselGraphSlot> slotList;
        for (const QString &type : types)
            slotList.push_back({"source", "source", type});
        return slotList;
    };
    const struct
    {
        QStringList types;
        std::optional<QString> common;
    } table[] = {
        {{}, QString("TesselObject")},
        {{"FFT"}, QString("FFT")},
        {{"TesselObject", "TesselObject"}, QString("TesselObject")},
        {{"FFT", "TesselObject"}, std::nullopt},
        {{"TesselObject", "AudioFile"}, std::nullopt},
        {{"DataFile", "AudioFile"}, QString("AudioFile")},
        {{"AudioFile", "DataFile"}, QString("AudioFile")},
        {{"DataFile", "AudioFile", "DataFile"}, QString("AudioFile")},
        {{"AudioFile", "VideoFile"}, std::nullopt},
        {{"FFT", "Envelope"}, std::nullopt},
    };
    for (const auto &row : table)
        EXPECT_EQ(TesselFunctionGraphRunner::commonTypeOfSlots(slotsOf(row.types)), row.common)
            << row.types.join(",").toStdString();
}

TEST_F(GraphRunner, ExposedInputsTakeTheNarrowerKind)
{
    auto inner = makeGraph({inputNode("take"), functionNode("x", "Normalise"), outputNode("o")},
        {edge("take", "x"), edge("x", "o", "result")}, "Inner");
    // "files" feeds a DataFile and an AudioFile slot and must satisfy both, "direct" goes straight
    // to the Output, "idle" has no edge, and "nested" leads into a subgraph.
    auto graph
        = makeGraph({inputNode("files", "files"), inputNode("direct", "direct"), inputNode("idle", "idle"),
                        inputNode("nested"), functionNode("d", "NeedsDataFile"), functionNode("a", "NeedsAudioFile"),
                        subgraphNode("s", inner), functionNode("m", "Mix"), outputNode("out")},
            {edge("files", "d"), edge("files", "a"), edge("direct", "out", "result"), edge("nested", "s", "take"),
                edge("d", "m"), edge("a", "m", "target")});
    // The descriptors follow the order of the Input nodes and leave out those that feed nothing:
    // four Inputs, three descriptors.
    const auto exposed = TesselFunctionGraphRunner::exposedInputDescriptorsForGraph(graph);
    ASSERT_TRUE(exposed);
    ASSERT_EQ(exposed->size(), 3u); // "idle" feeds nothing
    const TesselExposedGraphInput &files = (*exposed)[0];
    // The slot is the Input's node id and serves as the key for binding objects; the name is only
    // what is displayed. For "nested" the two differ, as its name falls back to "Input".
    EXPECT_EQ(files.slot, "files");
    EXPECT_EQ(files.type, "AudioFile");
    ASSERT_EQ(files.destinations.size(), 2u);
    EXPECT_EQ(files.destinations[0].nodeId, "d");
    EXPECT_EQ(files.destinations[0].functionName, "NeedsDataFile");
    EXPECT_EQ(files.destinations[0].purpose, "source");
    EXPECT_EQ(files.destinations[0].type, "DataFile");
    const TesselExposedGraphInput &direct = (*exposed)[1];
    EXPECT_EQ(direct.type, "TesselObject");
    // Destinations without a function of their own still get a functionName: "Output" for the
    // Output node, and the subgraph's name for a subgraph node.
    EXPECT_EQ(direct.destinations[0].functionName, "Output");
    EXPECT_EQ(direct.destinations[0].purpose, "result");
    const TesselExposedGraphInput &nested = (*exposed)[2];
    EXPECT_EQ(nested.name, "Input");
    EXPECT_EQ(nested.destinations[0].functionName, "Inner");
    EXPECT_EQ(TesselFunctionGraphRunner::exposedInputSlotsForGraph(graph), QStringList({"files", "direct", "nested"}));

    // Through GraphFunction: computed once, one descriptor per exposed input.
    GraphFunction function(graph);
    // Must be asked before anything else on this object, since needsInput is what triggers the
    // computation that the next lines observe.
    EXPECT_FALSE(function.hasComputedExposedInputs());
    EXPECT_TRUE(function.needsInput());
    EXPECT_TRUE(function.hasComputedExposedInputs());
    ASSERT_EQ(function.inputDescriptors().size(), 3u);
    // The purpose is the Input's node id, so setInputObject on a GraphFunction takes the same keys
    // as the bindings of runGraph.
    EXPECT_EQ(function.inputDescriptors()[0].purpose(), "files");
    EXPECT_EQ(function.inputDescriptors()[0].type(), "AudioFile");
    EXPECT_TRUE(function.parameterSchema().empty());
    EXPECT_EQ(function.className(), "GraphFunction");
    // The graph does contain an Input node, but it feeds nothing and so is not exposed, which
    // leaves the function without any input to ask for.
    EXPECT_FALSE(GraphFunction(
        makeGraph({inputNode("in"), functionNode("c", "Coll2Seq"), outputNode("o")}, {edge("c", "o", "result")}))
                     .needsInput());
}

TEST_F(GraphRunner, ValidationOfCurrentGraphs)
{
    auto gone = makeGraph({functionNode("g", "Gone")}, {});
    // Each row expects one exact message, and a null message marks a valid graph. The first row
    // has both a duplicate id and an unknown function, which shows that structural errors win. A
    // nested error gets a prefix naming the subgraph node. The row with two types fails because
    // FFT and sequence have no common type, while DataFile and AudioFile agree on AudioFile.
    const struct
    {
        const char *what;
        std::shared_ptr<TesselFunctionGraph> graph;
        QString message;
    } cases[] = {
        {"structural first", makeGraph({functionNode("g", "Gone"), functionNode("g", "Gone")}, {}),
            "duplicate node id 'g'"},
        {"unknown function",
            makeGraph({inputNode("in"), functionNode("x", "Gone"), outputNode("out")},
                {edge("in", "x"), edge("x", "out", "result")}),
            "Node 'x': the Function Gone does not exist any more, or not in this Tessel."},
        {"ImportSequence",
            makeGraph({inputNode("in"), functionNode("x", "ImportSequence"), outputNode("out")},
                {edge("in", "x"), edge("x", "out", "result")}),
            "Node 'x': the Function ImportSequence does not exist any more, or not in this Tessel. A sequence file "
            "now comes in by File ▸ Add Sequence File…, ahead of the graph."},
        {"nested",
            makeGraph({inputNode("in"), subgraphNode("s", gone), outputNode("out")}, {edge("s", "out", "result")}),
            "subgraph node 's': Node 'g': the Function Gone does not exist any more, or not in this Tessel."},
        {"no such input",
            makeGraph({inputNode("in"), functionNode("n", "Normalise"), outputNode("out")},
                {edge("in", "n", "target"), edge("n", "out", "result")}),
            "node 'n' has no input 'target' (wired from 'in')"},
        {"unconnected slot",
            makeGraph({inputNode("in"), functionNode("m", "Mix"), outputNode("out")},
                {edge("in", "m"), edge("m", "out", "result")}),
            "The input \"target\" of m isn't connected: connect it from an Input or another node."},
        {"one object, two types",
            makeGraph({inputNode("in", "take"), functionNode("f", "NeedsFFT"), functionNode("n", "Normalise"),
                          outputNode("out")},
                {edge("in", "f"), edge("in", "n"), edge("n", "out", "result")}),
            "\"take\" is one object, but it feeds inputs of different types: f · source (FFT), n · source (sequence). "
            "Use a separate Input for each."},
        {"narrower kinds agree",
            makeGraph({inputNode("in"), functionNode("d", "NeedsDataFile"), functionNode("a", "NeedsAudioFile"),
                          outputNode("out")},
                {edge("in", "d"), edge("in", "a"), edge("a", "out", "result")}),
            QString()},
        {"unconnected Input with a generator",
            makeGraph(
                {inputNode("in"), functionNode("c", "Coll2Seq"), outputNode("out")}, {edge("c", "out", "result")}),
            QString()},
    };
    for (const auto &c : cases) {
        const std::optional<QString> error = TesselFunctionGraphRunner::validationErrorForGraph(c.graph);
        // Compared with nullopt on its own, because an engaged optional holding a null string
        // would not count as a valid graph.
        if (c.message.isNull()) {
            EXPECT_EQ(error, std::nullopt) << c.what;
        } else {
            EXPECT_EQ(error, c.message) << c.what;
        }
    }
}

TEST_F(GraphRunner, ProductsFeedingOneNodeGoAsIsOthersAsCopies)
{
    // in -> n -> p1 and n -> m.source, n -> m.target; p1 -> out. n's product feeds three edges.
    auto graph = makeGraph({inputNode("in"), functionNode("n", "Normalise"), functionNode("single", "Probe"),
                               functionNode("p", "Probe"), outputNode("out")},
        {edge("in", "n"), edge("n", "p"), edge("p", "single"), edge("single", "out", "result")});
    // Used again for the runs below, so its trace must still read "start" after each of them; any
    // run that worked on it directly would lengthen the trace.
    TesselObjectPtr external = objectWithTrace("start");
    TesselFunctionGraphRunResult result = TesselFunctionGraphRunner::runGraph(graph, context, {{"in", external}});
    ASSERT_TRUE(result.succeeded()) << result.error()->toStdString();
    // The caller's object is copied before anything changes it in place.
    EXPECT_EQ(traceOf(external), "start");
    EXPECT_EQ(traceOf(result.output()), "start;Normalise;Probe;Probe");
    // Probe ran twice, so the list holds two objects in the order of the run: first the one that
    // came from "n", then the one from "p".
    ASSERT_EQ(probedObjects().size(), 2u);
    // Fan-out 1: the very object the source produced.
    EXPECT_EQ(probedObjects()[0], result.outputsByNodeId().value("n"));
    EXPECT_EQ(probedObjects()[1], result.outputsByNodeId().value("p"));
    EXPECT_EQ(result.output(), result.outputsByNodeId().value("single"));
    // Input and Output nodes have no entry of their own. The three entries are "n", "p" and
    // "single".
    EXPECT_FALSE(result.outputsByNodeId().contains("in"));
    EXPECT_EQ(result.outputsByNodeId().size(), 3);
    EXPECT_TRUE(context->reportedErrors().isEmpty());

    // Fan-out 2: each target gets its own copy, and the source's product stays untouched.
    probedObjects().clear();
    auto fan = makeGraph({inputNode("in"), functionNode("n", "Normalise"), functionNode("m", "Mix"), outputNode("out")},
        {edge("in", "n"), edge("n", "m"), edge("n", "m", "target"), edge("m", "out", "result")});
    result = TesselFunctionGraphRunner::runGraph(fan, context, {{"in", external}});
    ASSERT_TRUE(result.succeeded()) << result.error()->toStdString();
    // Mix records both objects it receives. They differ from each other and from the product of
    // "n", and a copy also gets its own uuid, so a product cannot be found again by uuid after a
    // fan-out.
    ASSERT_EQ(probedObjects().size(), 2u);
    const TesselObjectPtr product = result.outputsByNodeId().value("n");
    EXPECT_NE(probedObjects()[0], probedObjects()[1]);
    EXPECT_NE(probedObjects()[0], product);
    EXPECT_NE(probedObjects()[0]->uuid(), product->uuid());
    // Mix joins the traces of its two inputs with a plus sign. Each half reads "start;Normalise",
    // so both copies were taken after "n" had run.
    EXPECT_EQ(traceOf(result.output()), "start;Normalise+start;Normalise");
    EXPECT_EQ(traceOf(external), "start");

    // An external object feeding one node directly is still copied.
    probedObjects().clear();
    auto direct = makeGraph({inputNode("in"), functionNode("p", "Probe"), outputNode("out")},
        {edge("in", "p"), edge("p", "out", "result")});
    result = TesselFunctionGraphRunner::runGraph(direct, context, {{"in", external}});
    ASSERT_TRUE(result.succeeded());
    ASSERT_EQ(probedObjects().size(), 1u);
    // Copying is decided by where the object comes from as well as by the fan-out: a product with
    // one target is passed on as is, but a caller's object is copied even for a single target.
    EXPECT_NE(probedObjects()[0], external);
    EXPECT_EQ(traceOf(external), "start");
    EXPECT_EQ(traceOf(result.output()), "start;Probe");
}

TEST_F(GraphRunner, NodeParametersReachTheFunction)
{
    // Only "q" sets grid, to 0.125; "d" has no parameters of its own and runs with the default
    // 0.5.
    auto graph = makeGraph({inputNode("in"), functionNode("q", "TimeQuantisation", TCDictionary({{"grid", 0.125}})),
                               functionNode("d", "TimeQuantisation"), outputNode("out")},
        {edge("in", "q"), edge("q", "d"), edge("d", "out", "result")});
    TesselFunctionGraphRunResult result
        = TesselFunctionGraphRunner::runGraph(graph, context, {{"in", objectWithTrace("x")}});
    ASSERT_TRUE(result.succeeded());
    // With a fan-out of 1 both nodes work on one object, so the entry for "q" shows what "d" wrote
    // later. An entry in outputsByNodeId is therefore not a snapshot of the moment its node
    // finished.
    EXPECT_EQ(result.outputsByNodeId().value("q")->valueForKey(u"grid"), TCValue(0.5)); // d wrote its default after
    EXPECT_EQ(traceOf(result.output()), "x;TimeQuantisation;TimeQuantisation");
    // Without a second node to overwrite it, the value from the node's own parameters survives to
    // the result.
    auto single = makeGraph(
        {inputNode("in"), functionNode("q", "TimeQuantisation", TCDictionary({{"grid", 0.125}})), outputNode("out")},
        {edge("in", "q"), edge("q", "out", "result")});
    result = TesselFunctionGraphRunner::runGraph(single, context, {{"in", objectWithTrace("x")}});
    EXPECT_EQ(result.output()->valueForKey(u"grid"), TCValue(0.125));
}

TEST_F(GraphRunner, RunFailures)
{
    // Thrower leaves no product, and its only edge leads to the Output. Alone and inside a
    // subgraph it gives the same failure, the nested one with the subgraph node's prefix.
    auto thrower = makeGraph({inputNode("in"), functionNode("t", "Thrower"), outputNode("out")},
        {edge("in", "t"), edge("t", "out", "result")});
    auto nested = makeGraph({inputNode("in"), subgraphNode("s", thrower), outputNode("out")},
        {edge("in", "s", "in"), edge("s", "out", "result")});
    // Bindings are keyed by Input node id. Only the structural error carries the prefix "graph is
    // not valid:"; an error found in the current form is passed on as it stands.
    const struct
    {
        const char *what;
        std::shared_ptr<TesselFunctionGraph> graph;
        QHash<QString, TesselObjectPtr> external;
        QString message;
    } cases[] = {
        {"structural", makeGraph({functionNode("A", "Normalise")}, {edge("A", "A")}), {},
            "graph is not valid: node 'A' is wired to itself"},
        {"current form, without prefix",
            makeGraph({inputNode("in"), functionNode("x", "Gone"), outputNode("out")},
                {edge("in", "x"), edge("x", "out", "result")}),
            {}, "Node 'x': the Function Gone does not exist any more, or not in this Tessel."},
        {"unbound input",
            makeGraph({inputNode("in"), functionNode("n", "Normalise"), outputNode("out")},
                {edge("in", "n"), edge("n", "out", "result")}),
            {}, "input slot 'in' is neither connected nor bound"},
        {"no product", thrower, {{"in", TesselObject::make()}},
            "node 't' produced no output for the edge into 'out/result'"},
        {"nested failure", nested, {{"in", TesselObject::make()}},
            "subgraph node 's': node 't' produced no output for the edge into 'out/result'"},
    };
    for (const auto &c : cases) {
        TesselFunctionGraphRunResult result = TesselFunctionGraphRunner::runGraph(c.graph, context, c.external);
        EXPECT_FALSE(result.succeeded()) << c.what;
        EXPECT_EQ(result.error(), c.message) << c.what;
        EXPECT_EQ(result.output(), nullptr) << c.what;
        // A failed run hands out no partial results, not even for nodes that had already finished.
        EXPECT_TRUE(result.outputsByNodeId().isEmpty()) << c.what;
    }
    // Only the two rows that reach Thrower report to the context, once each. The other failures
    // are found only in the result's error, so a caller that watches just the context would miss
    // them.
    EXPECT_EQ(context->reportedErrors(), QStringList({"Thrower: the bench collapsed", "Thrower: the bench collapsed"}));
}

TEST_F(GraphRunner, AFunctionThatThrowsDoesNotStopTheRun)
{
    // Nothing depends on "t", so its missing product breaks no edge. A run fails when an edge
    // lacks its object, not because a function threw.
    auto graph
        = makeGraph({inputNode("in"), functionNode("t", "Thrower"), functionNode("n", "Normalise"), outputNode("out")},
            {edge("in", "t"), edge("in", "n"), edge("n", "out", "result")});
    TesselFunctionGraphRunResult result
        = TesselFunctionGraphRunner::runGraph(graph, context, {{"in", objectWithTrace("x")}});
    ASSERT_TRUE(result.succeeded()) << result.error()->toStdString();
    EXPECT_EQ(traceOf(result.output()), "x;Normalise");
    // The missing entry is how a caller can tell that this node gave nothing, since the run as a
    // whole succeeded.
    EXPECT_FALSE(result.outputsByNodeId().contains("t"));
    EXPECT_EQ(context->reportedErrors(), QStringList({"Thrower: the bench collapsed"}));
}

TEST_F(GraphRunner, AnInputThatFeedsNothingNeedsNoObject)
{
    auto graph
        = makeGraph({inputNode("in"), functionNode("c", "Coll2Seq"), outputNode("out")}, {edge("c", "out", "result")});
    // The Input is not exposed, so an empty set of bindings is complete. An Input with an edge
    // would instead fail as neither connected nor bound.
    EXPECT_TRUE(TesselFunctionGraphRunner::exposedInputSlotsForGraph(graph).isEmpty());
    TesselFunctionGraphRunResult result = TesselFunctionGraphRunner::runGraph(graph, context, {});
    ASSERT_TRUE(result.succeeded()) << result.error()->toStdString();
    EXPECT_EQ(traceOf(result.output()), "Coll2Seq");
}

TEST_F(GraphRunner, GraphFunctionRunsItsGraphLikeAnyFunction)
{
    // The braces matter: with parentheses this line would declare a function and not an object.
    GraphFunction empty{TesselFunctionGraphPtr()};
    empty.setContext(context);
    empty.perform();
    EXPECT_EQ(empty.output(), nullptr);
    // Without a graph, perform reports to the context and leaves the output null, and the
    // descriptors are empty instead of the call failing.
    EXPECT_EQ(context->reportedErrors(), QStringList({"GraphFunction: no graph"}));
    EXPECT_TRUE(empty.inputDescriptors().empty());
    EXPECT_FALSE(empty.needsInput());

    auto graph = makeGraph({inputNode("in"), functionNode("n", "Normalise"), outputNode("out")},
        {edge("in", "n"), edge("n", "out", "result")});
    GraphFunction function(graph);
    function.setContext(context);
    TesselObjectPtr source = objectWithTrace("g");
    // Bound under the node id "in", which is the purpose that the graph's exposed input gives to
    // the descriptor.
    function.setInputObject(source, "in");
    function.perform();
    ASSERT_TRUE(function.output());
    EXPECT_EQ(traceOf(function.output()), "g;Normalise");
    // The copy made for external objects applies here as well, so running a graph as a function
    // leaves the caller's input unchanged.
    EXPECT_EQ(traceOf(source), "g");

    GraphFunction unbound(graph);
    unbound.setContext(context);
    unbound.perform();
    EXPECT_EQ(unbound.output(), nullptr);
    // The run's error is passed on with the class name in front. Only the last entry is compared,
    // because the "no graph" report from the start of this test is still in the list.
    EXPECT_EQ(context->reportedErrors().last(), "GraphFunction: input slot 'in' is neither connected nor bound");
}

} // namespace
