// The link graph an opened document starts with, against its definition: the links of every
// object of the object index.
#include "DocumentTestSupport.h"

#include "TesselApp/Links/DocumentLinks.h"

#include <TesselCore/TCPropertyList.h>

using namespace DocumentTesting;

namespace {

using Dependents = QHash<ParameterLinkDependencyKey, QSet<ParameterLinkDependencyKey>>;
using AbsoluteTargets = QHash<QString, QSet<ParameterLinkDependencyKey>>;

// The property-list form of one object, nested through its children. The identifier doubles as the
// name, link entries sit beside the ordinary keys, and "subObjects" is written even when empty.
TCValue form(const QString &id, const TCDictionary &links = {}, const TCArray &children = {})
{
    TCDictionary values{{TCKey("type"), TCValue("TesselObject")}, {TCKey("id"), TCValue(id)},
        {TCKey("name"), TCValue(id)}, {TCKey("start"), TCValue(0.0)}, {TCKey("duration"), TCValue(1.0)}};
    for (const TCDictionaryEntry &entry : links)
        values.insert(entry.key, entry.value);
    values.insert(TCKey("subObjects"), TCValue(children));
    return TCValue(values);
}

// One entry to pass to form: link("panLink", "A", "volume") stores under "panLink" a link to the
// key "volume" of object A.
TCDictionary link(const char *key, const QString &sourceID, const QString &sourceKey)
{
    return TCDictionary{{TCKey(key), TCValue(linkValue(sourceID, sourceKey))}};
}

/// The maps by the definition, computed beside the document's own and leaving them as they were.
std::pair<Dependents, AbsoluteTargets> graphOfIndex(TesselDocument &document)
{
    DocumentLinks &links = document.links();
    // These have to be copies, because the originals are cleared next and filled again by
    // indexParameterLinks, which writes into the document's own maps.
    const Dependents dependents = links.parameterLinkDependents;
    const AbsoluteTargets absolute = links.parameterLinkAbsoluteSourceTargets;
    links.parameterLinkDependents.clear();
    links.parameterLinkAbsoluteSourceTargets.clear();
    for (const TesselObjectPtr &object : document.objectIndex())
        links.indexParameterLinks(*object);
    // Copied out before the document's maps are put back.
    std::pair<Dependents, AbsoluteTargets> graph{
        links.parameterLinkDependents, links.parameterLinkAbsoluteSourceTargets};
    links.parameterLinkDependents = dependents;
    links.parameterLinkAbsoluteSourceTargets = absolute;
    return graph;
}

class DocumentOpenLinkGraphTest : public DocumentTest
{ };

} // namespace

TEST_F(DocumentOpenLinkGraphTest, OpenedGraphIsTheLinksOfEveryIndexedObject)
{
    struct Case
    {
        const char *name;
        TCArray objects;
        qsizetype dependentSources;
    };
    // The number counts distinct sources, not links. The first case has A's "volume", A's
    // "absolute:volume" and E1's "pan", so 3; the second has A's "volume" and "pan", so 2.
    const Case cases[] = {
        {"links at every depth, automation links left out",
            TCArray{form("A"),
                form("S", link("panLink", "A", "volume"),
                    TCArray{form("E1", link("volumeLink", "A", "absolute:volume")),
                        form("E2", {}, TCArray{form("E3", link("panLink", "E1", "pan"))}),
                        form("E4", link("panAutomationLink", "A", "volume"))})},
            3},
        // Two objects share "D": the open gives the second an id of its own, and the links of both count.
        {"a shared identifier",
            TCArray{form("A"), form("D", link("panLink", "A", "volume")),
                form("S", {}, TCArray{form("D", link("volumeLink", "A", "pan"))})},
            2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCDictionary root;
        root.insert(TCKey("objects"), TCValue(c.objects));
        // Written out as XML and read back, so the graph under test is the one that opening
        // builds.
        auto document = TesselDocument::fromData(TCPropertyList::writeXML(TCValue(root)));
        ASSERT_TRUE(document);
        const auto [dependents, absolute] = graphOfIndex(*document);
        // A fixed number is checked as well, because the two comparisons below would also hold if
        // both sides were empty.
        EXPECT_EQ(dependents.size(), c.dependentSources);
        EXPECT_EQ(document->links().parameterLinkDependents, dependents);
        EXPECT_EQ(document->links().parameterLinkAbsoluteSourceTargets, absolute);
    }
}
