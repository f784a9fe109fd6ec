// The saved-graph folder (which files count, their order, ids that name no file, layouts) and
// graphs.list over it, with a graph written after the listing that still runs.
#include "ScriptingDocumentTestSupport.h"

#include <TesselApp/Functions/FolderFunctionGraphLibrary.h>

#include <TesselCore/TCPropertyList.h>
#include <TesselCore/TesselUserDefaults.h>
#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraph.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <QtCore/QDir>

using namespace ScriptingTesting;

namespace {

/// Gives back its one input.
class Relay : public Function
{
    TESSEL_FUNCTION(Relay)
    void perform() override { setOutputToInputForPurpose(QStringLiteral("source")); }
    std::vector<TesselInputDescriptor> inputDescriptors() const override
    {
        return {TesselInputDescriptor::descriptorWithPurpose("source", "TesselObject")};
    }
};

/// Input "Source" into Relay into the Output; with `loose`, one more Relay that nothing feeds.
TCDictionary graphForm(const QString &name, bool loose = false)
{
    using Node = TesselFunctionGraphNode;
    using Edge = TesselFunctionGraphEdge;
    // The ids given here come back in the listing as node ids, edge ends and the "slot" of an
    // input, so the expected texts below depend on them.
    std::vector<TesselFunctionGraphNodePtr> nodes{
        Node::inputNodeWithId("in", "Source"), Node::nodeWithId("relay", "Relay"), Node::outputNodeWithId("out")};
    // No edge leads to this node, so its "source" input stays unfed; the listing test uses that to
    // get a graph that loads but reports an error.
    if (loose)
        nodes.push_back(Node::nodeWithId("loose", "Relay"));
    TesselFunctionGraph graph(std::move(nodes),
        {Edge::edgeFromNodeId("in", "relay", "source"),
            Edge::edgeFromNodeId("relay", "out", TesselFunctionGraphOutputPurpose)});
    graph.setName(name);
    return graph.xmlDictionary();
}

// A missing name or a null layout leaves its key out of the file altogether, which is how a test
// makes an unnamed graph or one without a layout.
QByteArray graphFile(const std::optional<QString> &name, const TCDictionary &graph, const TCValue &layout = TCValue())
{
    TCDictionary file;
    if (name)
        file.insert(QStringLiteral("name"), TCValue(*name));
    file.insert(QStringLiteral("graph"), TCValue(graph));
    if (!layout.isNull())
        file.insert(QStringLiteral("layout"), layout);
    return TCPropertyList::write(TCValue(file), TCPropertyListFormat::XML);
}

// Takes values and not doubles, so that a test can store an integer coordinate next to a real one.
TCValue point(const TCValue &x, const TCValue &y)
{
    TCDictionary p;
    p.insert(QStringLiteral("x"), x);
    p.insert(QStringLiteral("y"), y);
    return TCValue(p);
}

QStringList names(const QList<SavedFunctionGraph> &entries)
{
    QStringList out;
    for (const SavedFunctionGraph &entry : entries)
        out << entry.id + u'=' + entry.name;
    return out;
}

} // namespace

TEST(FolderFunctionGraphLibrary, ListsNamedGraphFilesOfTheFolderInNameOrder)
{
    TesselTest::TemporaryFolder folder;
    // This layout goes into g9. Two of its entries are sound points, but "half" is a bare number
    // where a dictionary belongs, and that one entry costs the file its whole layout.
    TCDictionary layout;
    layout.insert(QStringLiteral("relay"), point(TCValue(1), TCValue(2.5)));
    layout.insert(QStringLiteral("gone"), point(TCValue(3.0), TCValue(4.0)));
    layout.insert(QStringLiteral("half"), TCValue(3.0));
    // A dictionary with only "x" is milder damage than a bare number: the point is skipped and its
    // neighbours are kept.
    TCDictionary halfPoint;
    halfPoint.insert(QStringLiteral("x"), TCValue(7.0));
    TCDictionary goodLayout;
    goodLayout.insert(QStringLiteral("relay"), point(TCValue(1), TCValue(2.5)));
    goodLayout.insert(QStringLiteral("half"), TCValue(halfPoint));
    // The id is the file name without its last extension and is separate from the stored name:
    // this file is "G10" by id, "Graph 10" in the listing and "ten" as a graph.
    folder.write("G10.tesselgraph", graphFile(QStringLiteral("Graph 10"), graphForm("ten"), TCValue(goodLayout)));
    folder.write("g9.tesselgraph", graphFile(QStringLiteral("graph 9"), graphForm("nine"), TCValue(layout)));
    folder.write(".hidden.tesselgraph", graphFile(QStringLiteral("Hidden"), graphForm("h")));
    // Only the last extension is cut, so the id is "a.b". The next file is not listed, as the
    // extension must be in lower case, while the dot file above is.
    folder.write("a.b.tesselgraph", graphFile(QStringLiteral("Graph 10"), graphForm("ab")));
    folder.write("A.TESSELGRAPH", graphFile(QStringLiteral("Upper"), graphForm("u")));
    folder.write("broken.tesselgraph", "not a property list");
    folder.write("unnamed.tesselgraph", graphFile(std::nullopt, graphForm("unnamed")));
    QDir(folder.path()).mkpath("sub");
    folder.write("sub/deep.tesselgraph", graphFile(QStringLiteral("Deep"), graphForm("d")));

    FolderFunctionGraphLibrary library(folder.path());
    // Case aside and numbers by value; equal names keep the listing's order.
    EXPECT_EQ(names(library.entries()), QStringList({"g9=graph 9", "G10=Graph 10", "a.b=Graph 10", ".hidden=Hidden"}));
    for (const SavedFunctionGraph &entry : library.entries())
        EXPECT_TRUE(entry.modificationDate.isValid());

    // An unnamed file is not listed, yet loads by its id; ids that name no file of the folder load nothing.
    ASSERT_TRUE(library.graphPath("unnamed"));
    EXPECT_NE(library.load(*library.graphPath("unnamed")), nullptr);
    // "sub/deep" and "../g9" are refused for their form: the first would lead to a file that
    // exists, so a check for existence alone would let it through.
    for (const char *id : {"", ".", "..", "sub/deep", "../g9"})
        EXPECT_EQ(library.graphPath(id), std::nullopt) << id;
    EXPECT_EQ(FunctionGraphLibrary().graphPath("G10"), std::nullopt) << "a library without a folder";

    // Layouts: integers read as doubles, points without both coordinates skipped, and one damaged
    // entry empties the layout without failing the load.
    const auto ten = FunctionGraphLibrary::loadContents(*library.graphPath("G10"));
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->graph->name(), QStringLiteral("ten"));
    // Of the two entries stored in G10 only "relay" is left, its integer 1 read as 1.0; "half" had
    // no "y".
    EXPECT_EQ(ten->layout, (QHash<QString, QPointF>{{"relay", QPointF(1, 2.5)}}));
    const auto nine = FunctionGraphLibrary::loadContents(*library.graphPath("g9"));
    ASSERT_TRUE(nine);
    EXPECT_TRUE(nine->layout.isEmpty());
    // A path is found for the broken file all the same, since graphPath does not need the contents
    // to parse; the failure comes from loading.
    EXPECT_EQ(FunctionGraphLibrary::loadContents(*library.graphPath("broken")), std::nullopt);

    // The folder is read again only on refresh.
    folder.write("late.tesselgraph", graphFile(QStringLiteral("Late"), graphForm("late")));
    // Still the four entries of the first reading, though a fifth file that would be listed is
    // already on disk.
    EXPECT_EQ(library.entries().size(), 4);
    library.refresh();
    EXPECT_EQ(library.entries().size(), 5);
}

TEST(FolderFunctionGraphLibrary, TheFolderIsScriptingsElseTheUsersData)
{
    TesselTest::TemporaryFolder folder;
    const auto defaults = std::make_shared<TesselUserDefaults>(folder.filePath("defaults.plist"));
    QProcessEnvironment scripted;
    scripted.insert("TESSEL_SCRIPTING", "1");
    scripted.insert("TESSEL_SCRIPTING_GRAPH_LIBRARY", "/somewhere/graphs");
    EXPECT_EQ(FolderFunctionGraphLibrary::defaultDirectory(*defaults, scripted), QStringLiteral("/somewhere/graphs"));
    // The variable with the folder stays set, which shows that it counts only while
    // TESSEL_SCRIPTING is there too.
    scripted.remove("TESSEL_SCRIPTING");
    const std::optional<QString> plain = FolderFunctionGraphLibrary::defaultDirectory(*defaults, scripted);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->endsWith("/Tessel/FunctionGraphs")) << plain->toStdString();
}

class ScriptingGraphLibraryTest : public ScriptingDocumentTest
{
protected:
    void SetUp() override
    {
        ScriptingDocumentTest::SetUp();
        // The graphs written here name Relay as their function, so it must be registered before
        // graphs.list or graphs.run works on them.
        TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Relay>());
        FunctionGraphLibrary::setShared(std::make_shared<FolderFunctionGraphLibrary>(graphs.path()));
    }
    void TearDown() override
    {
        // The shared library and the registry outlive a test, so both are emptied here, before the
        // temporary folder goes away with the fixture.
        FunctionGraphLibrary::setShared(nullptr);
        TesselFunctionRegistry::unregisterAll();
        ScriptingDocumentTest::TearDown();
    }

    TesselTest::TemporaryFolder graphs;
};

TEST_F(ScriptingGraphLibraryTest, ListsEachLoadingGraphAndRunsOnesWrittenSince)
{
    // This first call also makes the library read the empty folder; the files written next appear
    // only because graphs.list reads the folder again.
    EXPECT_EQ(text(result("graphs.list")),
        QStringLiteral(R"({"directory":"%1","graphs":[]})").arg(graphs.path()).toStdString());
    graphs.write("GOOD.tesselgraph", graphFile(QStringLiteral("Good"), graphForm("good")));
    graphs.write("LOOSE.tesselgraph", graphFile(QStringLiteral("Loose"), graphForm("loose", true)));
    // It has a name, so the folder lists it, but an empty dictionary is no graph, and graphs.list
    // leaves out what does not load.
    graphs.write("BAD.tesselgraph", graphFile(QStringLiteral("Bad"), TCDictionary()));
    const ScriptValue listed = result("graphs.list");
    const ScriptValue::Array &list = *listed["graphs"]->arrayElements();
    ASSERT_EQ(list.size(), 2u) << text(listed);
    // Keys come in sorted order. Each input has a "row" made of the function it feeds and the
    // purpose there, here Relay and source.
    EXPECT_EQ(text(list[0]),
        R"({"edges":[{"from":"in","purpose":"source","to":"relay"},{"from":"relay","purpose":"result","to":"out"}],)"
        R"("id":"GOOD","inputs":[{"name":"Source","row":"Relay · source","slot":"in","type":"TesselObject"}],)"
        R"("name":"Good","nodes":[{"id":"in","kind":"input","name":"Source"},)"
        R"({"id":"relay","kind":"function","name":"Relay"},{"id":"out","kind":"output","name":")"
            + TesselFunctionGraphOutputMarker.toStdString() + R"("}]})");
    // A graph that loads but has a problem keeps its place in name order and has an "error" field,
    // unlike BAD, which vanishes.
    EXPECT_EQ(list[1]["id"], ScriptValue("LOOSE"));
    EXPECT_TRUE(list[1]["error"].has_value()) << text(list[1]);

    // A file that came after the listing runs at once.
    graphs.write("LATE.tesselgraph", graphFile(QStringLiteral("Late"), graphForm("late")));
    newLinkedDocument();
    // An id that leads out of the folder fails like an unknown one, with the id repeated as it was
    // given.
    EXPECT_EQ(failure("graphs.run", R"({"id":"../LATE"})"), "-32000 No Function Graph ../LATE");
    // The call itself succeeds, as result() demands, and the run's own trouble arrives as a field
    // of the result. An unknown file would have failed the call instead, so this shows that LATE
    // was found.
    const ScriptValue ran = result("graphs.run", R"({"id":"LATE"})");
    EXPECT_TRUE(ran["error"].has_value()) << text(ran);
}
