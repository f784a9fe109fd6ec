// Graph files against python3's plistlib: fixtures it writes (older forms, legacy names, a nested
// subgraph, a malformed entry) are read, converted and run; the form we write is checked by it.

#include "../Support/PluginAPITestSupport.h"
#include "GraphTestSupport.h"

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Graphs/GraphFunction.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraphRunner.h>

#include <TesselTestSupport.h>

#include <gtest/gtest.h>

using namespace PluginAPITest;

namespace {

// Takes the target folder as its only argument and leaves three files there. In the legacy graph
// the edge into "sub" has the purpose "j/source": without an Input node inside, it addresses the
// slot of the inner node j directly.
const char *const fixtureWriter = R"(
import plistlib, sys, os
folder = sys.argv[1]

def graph(nodes, edges, **extra):
    form = {"type": "TesselFunctionGraph", "nodes": nodes, "edges": edges}
    form.update(extra)
    return form

# An older graph: no Input/Output nodes, legacy names, a "victim" edge and a nested older subgraph.
legacy = graph(
    [{"id": "n", "function": "Normalize", "parameters": {}},
     {"id": "q", "function": "TimeQuantization", "parameters": {"grid": 0.25}, "comment": "unknown keys are ignored"},
     {"id": "sub", "subgraph": graph(
         [{"id": "j", "function": "JoinByFrequency", "parameters": {"maxCent": 50, "maxTimeGap": 0.1}}],
         [], name="Inner join")}],
    [{"from": "n", "to": "q", "purpose": "victim"},
     {"from": "q", "to": "sub", "purpose": "j/source"}],
    name="Legacy chain", layoutHint=[1, 2])
with open(os.path.join(folder, "legacy.tesselgraph"), "wb") as f:
    plistlib.dump(legacy, f, fmt=plistlib.FMT_XML)

# ImportColl from parameterName/position, in the binary form.
coll = graph([{"id": "c", "function": "ImportColl", "parameters": {"parameterName": "volume", "position": 3}}], [])
with open(os.path.join(folder, "coll.tesselgraph"), "wb") as f:
    plistlib.dump(coll, f, fmt=plistlib.FMT_BINARY)

# One malformed node entry: parameters that are no dictionary.
bad = graph([{"id": "n", "function": "Normalize", "parameters": ["not", "a", "dictionary"]}], [])
with open(os.path.join(folder, "malformed.tesselgraph"), "wb") as f:
    plistlib.dump(bad, f)
print("ok")
)";

// GoogleTest builds a new fixture object for each test, so each one starts with its own folder and
// its own context, and files or reported errors don't carry over.
class GraphFilePeer : public RegistryTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, so the toy functions are added to the registry state it
        // leaves behind.
        RegistryTest::SetUp();
        registerToyFunctions();
    }

    TesselTest::TemporaryFolder folder;
    std::shared_ptr<TesselBasicFunctionContext> context = std::make_shared<TesselBasicFunctionContext>();
};

// Follows one legacy file all the way: read with its names migrated, converted to the current
// form, then run. The smaller files after it cover the binary format and a refused entry.
TEST_F(GraphFilePeer, OlderGraphsWrittenByPlistlibReadConvertAndRun)
{
    const TesselTest::ProgramResult python = TesselTest::runPython(QString::fromUtf8(fixtureWriter), {folder.path()});
    // Everything below depends on the files this script writes, so a failed run ends the test with
    // the program's own report.
    ASSERT_TRUE(python.succeeded()) << python.describe();

    TesselError error;
    std::shared_ptr<TesselFunctionGraph> legacy
        = TesselFunctionGraph::graphFromFile(folder.filePath("legacy.tesselgraph"), &error);
    ASSERT_TRUE(legacy) << error.description().toStdString();
    EXPECT_EQ(legacy->name(), "Legacy chain");
    EXPECT_EQ(legacy->nodeWithId("n")->functionClassName(), "Normalise");
    EXPECT_EQ(legacy->nodeWithId("q")->functionClassName(), "TimeQuantisation");
    // Only the "victim" edge is renamed. The second text is the node "sub" followed by the purpose
    // "j/source", which itself contains a slash.
    EXPECT_EQ(edgeTexts(*legacy), QStringList({"n->q/source", "q->sub/j/source"}));
    const TesselFunctionGraphPtr inner = legacy->nodeWithId("sub")->subgraph();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->nodeWithId("j")->functionClassName(), "JoinSimilar");
    // Migration reaches into nested graphs and changes parameters along with the name: maxCent 50
    // becomes tolerance 0.5, the old key disappears, and compareWith is filled in although the
    // fixture doesn't have it.
    const TCDictionary joined = inner->nodeWithId("j")->parameters();
    EXPECT_EQ(joined.value(u"tolerance"), TCValue(0.5));
    // The gap doesn't come back unchanged: it is 0.000000002 smaller than the 0.1 in the fixture.
    EXPECT_EQ(joined.value(u"maxTimeGap"), TCValue(0.1 - 0.000000002));
    EXPECT_EQ(joined.value(u"compareWith"), TCValue("First of run"));
    EXPECT_FALSE(joined.contains(u"maxCent"));

    // Converted: the subgraph gets its Input and Output, the outer graph an Input for n and an Output.
    TesselFunctionGraphPtr current = TesselFunctionGraphRunner::currentFormOfGraph(legacy);
    // New nodes go after the existing ones. The Input takes the text of the open slot as its id,
    // so the inner graph gets an Input "j/source", and the outer edge with the purpose "j/source"
    // now names that Input.
    EXPECT_EQ(nodeIds(current->nodes()), QStringList({"n", "q", "sub", "n/source", "Output"}));
    EXPECT_EQ(nodeIds(current->nodeWithId("sub")->subgraph()->nodes()), QStringList({"j", "j/source", "Output"}));
    // The runner is given the older graph itself, with no Input or Output nodes, and callers need
    // not convert it first. q and sub are fed by edges, so n/source is the one slot left open.
    EXPECT_EQ(TesselFunctionGraphRunner::validationErrorForGraph(legacy), std::nullopt);
    EXPECT_EQ(TesselFunctionGraphRunner::exposedInputSlotsForGraph(legacy), QStringList({"n/source"}));

    // Run as a function.
    GraphFunction function(legacy);
    function.setContext(context);
    TesselObjectPtr source = objectWithTrace("take");
    // The slot name is the one listed by exposedInputSlotsForGraph() above.
    function.setInputObject(source, "n/source");
    function.perform();
    // The output is dereferenced below, and a failed run shows the errors collected in the
    // context.
    ASSERT_TRUE(function.output()) << context->reportedErrors().join("\n").toStdString();
    // The trace starts with the source's "take" and then lists the functions in the order they
    // ran, under their current names, with the one inside the subgraph last.
    EXPECT_EQ(traceOf(function.output()), "take;Normalise;TimeQuantisation;JoinSimilar");
    EXPECT_EQ(function.output()->valueForKey(u"grid"), TCValue(0.25));
    EXPECT_EQ(function.output()->valueForKey(u"tolerance"), TCValue(0.5));
    // The source keeps its own trace, so the run must not write into the object it was given.
    EXPECT_EQ(traceOf(source), "take");

    std::shared_ptr<TesselFunctionGraph> coll
        = TesselFunctionGraph::graphFromFile(folder.filePath("coll.tesselgraph"), &error);
    ASSERT_TRUE(coll) << error.description().toStdString();
    EXPECT_EQ(coll->nodeWithId("c")->parameters(), TCDictionary({{"columns", "3=volume"}}));
    // Run directly through the runner, without GraphFunction and with no inputs, since nothing in
    // this graph has to be fed.
    TesselFunctionGraphRunResult result = TesselFunctionGraphRunner::runGraph(coll, context, {});
    ASSERT_TRUE(result.succeeded()) << result.error()->toStdString();
    EXPECT_EQ(result.output()->valueForKey(u"columns"), TCValue("3=volume"));

    // Cleared first, so the message checked below can only come from the refused file.
    error = TesselError();
    EXPECT_EQ(TesselFunctionGraph::graphFromFile(folder.filePath("malformed.tesselgraph"), &error), nullptr);
    EXPECT_EQ(error.message(), "The file \"malformed.tesselgraph\" holds no function graph.");
}

// The opposite direction: a graph is saved here and examined by an independent reader, so a
// mistake shared by our own writer and reader can't go unnoticed.
TEST_F(GraphFilePeer, PlistlibReadsTheFormWeWrite)
{
    auto inner = makeGraph({inputNode("i", "take"), functionNode("n", "Normalise"), outputNode("o")},
        {edge("i", "n"), edge("n", "o", "result")}, "Inner");
    // "spare" has neither a name nor a connection. Validation would object to a second Input that
    // feeds nothing, but writing doesn't depend on it, and the script expects the name "Input" for
    // it. No outputNodeId is set, so the root must not have that key.
    auto graph = makeGraph({inputNode("in", "Sequence"), inputNode("spare"),
                               functionNode("q", "TimeQuantisation", TCDictionary({{"grid", 0.25}, {"snap", true}})),
                               subgraphNode("s", inner), outputNode("out")},
        {edge("in", "q"), edge("q", "s", "i"), edge("s", "out", "result")}, "Saved graph");
    const QString path = folder.filePath("saved.tesselgraph");
    TesselError error;
    ASSERT_TRUE(graph->writeToFile(path, TCPropertyListFormat::XML, &error)) << error.description().toStdString();

    // check() leaves through sys.exit() with a text, which prints it to standard error and ends
    // with a failing exit code. The first mismatch therefore shows up in describe() below.
    const TesselTest::ProgramResult python = TesselTest::runPython(QStringLiteral(R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    g = plistlib.load(f)
def check(what, got, expected):
    if got != expected:
        sys.exit("%s: %r, expected %r" % (what, got, expected))
# Dictionaries carry no order in a property list (the codec writes keys sorted); arrays do.
check("root keys", sorted(g.keys()), ["edges", "name", "nodes", "type"])
check("type", g["type"], "TesselFunctionGraph")
check("name", g["name"], "Saved graph")
check("node keys", [sorted(n.keys()) for n in g["nodes"]],
      [["id", "kind", "name"], ["id", "kind", "name"], ["function", "id", "parameters"], ["id", "subgraph"], ["id", "kind"]])
check("node ids", [n["id"] for n in g["nodes"]], ["in", "spare", "q", "s", "out"])
check("input names", [g["nodes"][0]["name"], g["nodes"][1]["name"]], ["Sequence", "Input"])
check("kinds", [g["nodes"][0]["kind"], g["nodes"][4]["kind"]], ["input", "output"])
check("parameters", g["nodes"][2]["parameters"], {"grid": 0.25, "snap": True})
check("function", g["nodes"][2]["function"], "TimeQuantisation")
inner = g["nodes"][3]["subgraph"]
check("inner", [inner["type"], inner["name"], [n["id"] for n in inner["nodes"]]], ["TesselFunctionGraph", "Inner", ["i", "n", "o"]])
check("inner parameters", inner["nodes"][1]["parameters"], {})
check("edges", g["edges"],
      [{"from": "in", "to": "q", "purpose": "source"}, {"from": "q", "to": "s", "purpose": "i"},
       {"from": "s", "to": "out", "purpose": "result"}])
print("ok")
)"),
        {path});
    ASSERT_TRUE(python.succeeded()) << python.describe();
    // The script prints this after its last check, so it also proves that it ran to the end.
    EXPECT_EQ(python.standardOutput.trimmed(), "ok");
}

} // namespace
