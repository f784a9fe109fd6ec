/*
 * Builds the graph of linked objects for one read and keeps nothing afterwards. GraphBuild first
 * walks the whole tree to table the files by name, then scans each object for file and automation
 * links, adds the edges of top-level aliases, and last adds containment. Nodes come into being
 * only as the ends of link edges, so an object without links is absent, and containment has to run
 * last because it joins nodes that already exist. The result has its nodes sorted by id and its
 * edges in the order they were found.
 */
#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/ObjectModel/Pot.h>

#include <algorithm>
#include <functional>

namespace {

using Kind = PoolGraphNode::Kind;
using EdgeKind = PoolGraphEdge::Kind;

const QString automationLinkSuffix = QStringLiteral("AutomationLink");

bool isAlias(const TesselObject &object)
{
    return dynamic_cast<const Alias *>(&object) != nullptr || dynamic_cast<const AliasSequence *>(&object) != nullptr;
}

Kind nodeKind(const TesselObject &object)
{
    // The first match wins, so an alias is shown as an alias before any other test is asked.
    if (isAlias(object))
        return Kind::alias;
    if (dynamic_cast<const Automation *>(&object))
        return Kind::automation;
    if (object.isOfType(u"AudioFile"))
        return Kind::audioFile;
    if (object.isOfType(u"VideoFile"))
        return Kind::videoFile;
    if (object.isOfType(u"Envelope"))
        return Kind::envelope;
    if (dynamic_cast<const FFT *>(&object))
        return Kind::fft;
    if (dynamic_cast<const PitchContour *>(&object))
        return Kind::pitchContour;
    if (dynamic_cast<const TextFile *>(&object))
        return Kind::textFile;
    if (dynamic_cast<const MIDIFile *>(&object))
        return Kind::midiFile;
    if (dynamic_cast<const MusicXMLFile *>(&object))
        return Kind::musicXMLFile;
    if (dynamic_cast<const FFTFile *>(&object))
        return Kind::fftFile;
    // Stands after the casts to the particular file classes: placed earlier, it would claim every
    // one of them that also answers to "DataFile". What gets this far is shown as a text file.
    if (object.isOfType(u"DataFile"))
        return Kind::textFile;
    if (dynamic_cast<const Pot *>(&object))
        return Kind::pot;
    // The fallback: an object that none of the tests recognises counts as a sequence.
    return Kind::sequence;
}

/// What the name tables need to know of a class: whether its objects are audio, video or source
/// files. It depends on the class alone, so one build asks once per class.
struct FileRoles
{
    bool audio = false;
    bool video = false;
    std::optional<Kind> source;
};

/// One build's state: the document's id index, the first file of each name and the nodes made so far.
class GraphBuild
{
public:
    // The index is held by reference and must outlive the build. The tables have to be complete
    // before the first scan, since an object may name a file that comes later in the tree.
    GraphBuild(const TesselObjectList &roots, const TesselDocument::ObjectIndex &index)
        : ids(index)
    {
        const std::function<void(const TesselObjectPtr &)> visit = [&](const TesselObjectPtr &object) {
            // The first match in tree order wins, as the lookups by name answer.
            static const TCKey nameKey("name");
            if (const TCValue *name = object->dictionary().findKey(nameKey); name != nullptr && name->isText()) {
                const FileRoles &roles = rolesOf(*object);
                if (roles.audio || roles.video || roles.source) {
                    const QString text = name->text();
                    if (roles.audio && !audioFiles.contains(text))
                        audioFiles.insert(text, object);
                    if (roles.video && !videoFiles.contains(text))
                        videoFiles.insert(text, object);
                    if (roles.source && !sourceFiles.contains(text))
                        sourceFiles.insert(text, object);
                }
            }
            for (const TesselObjectPtr &child : object->subObjects())
                visit(child);
        };
        for (const TesselObjectPtr &root : roots)
            visit(root);
    }

    // The reference points into the hash, and an insert for another class may move its entries.
    // Use it before the next call: the constructor's walk is done with it before it goes on to the
    // children.
    const FileRoles &rolesOf(const TesselObject &object)
    {
        const QString type = object.getType();
        auto found = roles.constFind(type);
        if (found == roles.constEnd())
            found = roles.insert(type,
                FileRoles{object.isOfType(u"AudioFile"), object.isOfType(u"VideoFile"),
                    DocumentPool::sourceFileKind(object)});
        return *found;
    }

    // Safe to call repeatedly, as only the first call for an id makes a node. A name that is
    // missing or not text shows as "untitled".
    void addNode(const TesselObject &object)
    {
        const QString id = object.uuid();
        if (nodes.contains(id))
            return;
        const TCValue name = object.valueForKey(u"name");
        nodes.insert(id, PoolGraphNode{id, name.isText() ? name.text() : QStringLiteral("untitled"), nodeKind(object)});
    }

    void addEdge(const TesselObject &from, const TesselObject &to, EdgeKind kind, const QString &label = QString(),
        std::optional<Kind> fileKind = std::nullopt)
    {
        // Both ends become nodes first, so no edge refers to an id the graph lacks. Edges
        // themselves are not compared: two parameters linked to one source give two edges, told
        // apart by their labels.
        addNode(from);
        addNode(to);
        edges.append(PoolGraphEdge{from.uuid(), to.uuid(), kind, label, fileKind});
    }

    static TesselObjectPtr named(const QHash<QString, TesselObjectPtr> &table, const TCValue &value)
    {
        // Null when the value is not text or no entry has that text, because QHash::value then
        // returns an empty pointer.
        return value.isText() ? table.value(value.text()) : nullptr;
    }
    /// The same for a stored value, found with a key made once for the whole walk.
    static TesselObjectPtr named(
        const QHash<QString, TesselObjectPtr> &table, const TesselObject &object, const TCKey &key)
    {
        const TCValue *value = object.dictionary().findKey(key);
        return value != nullptr ? named(table, *value) : nullptr;
    }

    void scan(const TesselObject &object)
    {
        static const TCKey audioFileKey("audioFile");
        static const TCKey videoFileKey("videoFile");
        static const TCKey sourceFileKey("sourceFile");
        // File links are stored as names, not ids. When two audio files are both called "kick",
        // every link to "kick" leads to the one that comes first in the tree.
        if (const TesselObjectPtr file = named(audioFiles, object, audioFileKey))
            addEdge(object, *file, EdgeKind::audioFileLink);
        if (const TesselObjectPtr file = named(videoFiles, object, videoFileKey))
            addEdge(object, *file, EdgeKind::videoFileLink);
        if (const TesselObjectPtr file = named(sourceFiles, object, sourceFileKey))
            if (const std::optional<Kind> kind = rolesOf(*file).source)
                addEdge(object, *file, EdgeKind::sourceFileLink, QString(), kind);
        const TCDictionary &values = object.dictionary();
        for (const TCDictionaryEntry &entry : values) {
            const QString &key = entry.key.string();
            // The key must be longer than the suffix, so that a parameter name is left over:
            // "panAutomationLink" has 17 characters, the suffix 14, and the label becomes "pan". A
            // bare "AutomationLink" is passed over.
            if (key.size() <= automationLinkSuffix.size() || !key.endsWith(automationLinkSuffix))
                continue;
            if (!entry.value.isDictionary())
                continue;
            const TCValue source = entry.value.value(u"sourceID");
            if (!source.isText() || source.textView().isEmpty())
                continue;
            // A source that is not in the document gives no edge, and the object does not become a
            // node on its account.
            if (const TesselObjectPtr target = ids.value(source.text()))
                addEdge(object, *target, EdgeKind::parameterLink, key.chopped(automationLinkSuffix.size()));
        }
        for (const TesselObjectPtr &child : object.subObjects())
            scan(*child);
    }

    void addAliasEdges(const TesselObjectPtr &alias)
    {
        TesselObjectList targets;
        // A targetID found in the index is used as it stands, even when it lies deep in the tree.
        // Without one, the leaves are followed and each target is raised to its top-level object.
        if (const TesselObjectPtr direct = named(ids, alias->valueForKey(u"targetID"))) {
            targets.push_back(direct);
        } else {
            QSet<QString> seen;
            for (const std::shared_ptr<Alias> &leaf : DocumentPool::aliasLeaves(alias)) {
                const TesselObjectPtr target = named(ids, leaf->targetID());
                if (target == nullptr)
                    continue;
                // One edge per top-level object, however many leaves lead there: with two leaves
                // aimed into A and one into B, the alias gets two edges, to A and to B.
                const TesselObject &root = ObjectTreeQueries::topLevelRoot(*target);
                if (seen.contains(root.uuid()))
                    continue;
                seen.insert(root.uuid());
                // The root is only at hand as a reference, so its shared pointer is fetched from
                // the index; the null test below drops a root the index does not hold.
                targets.push_back(ids.value(root.uuid()));
            }
        }
        for (const TesselObjectPtr &target : targets)
            if (target != nullptr)
                addEdge(*alias, *target, EdgeKind::aliasLink);
    }

    void addContainment(const TesselObject &object)
    {
        const QString id = object.uuid();
        const bool isNode = nodes.contains(id);
        for (const TesselObjectPtr &child : object.subObjects()) {
            // Containment joins a node to its direct children only. When the object between two
            // nodes is not a node itself, they get no edge, but the walk still goes down through
            // it to find pairs below.
            if (isNode) {
                const QString childID = child->uuid();
                if (nodes.contains(childID))
                    edges.append(PoolGraphEdge{id, childID, EdgeKind::containment, QString(), {}});
            }
            addContainment(*child);
        }
    }

    const TesselDocument::ObjectIndex &ids;
    QHash<QString, FileRoles> roles;
    QHash<QString, TesselObjectPtr> audioFiles;
    QHash<QString, TesselObjectPtr> videoFiles;
    QHash<QString, TesselObjectPtr> sourceFiles;
    QHash<QString, PoolGraphNode> nodes;
    QList<PoolGraphEdge> edges;
};

} // namespace

PoolConnectionGraph DocumentInspector::connectionGraph()
{
    const TesselObjectList &roots = m_document.model().objects();
    GraphBuild build(roots, m_document.objectIndex());
    for (const TesselObjectPtr &root : roots)
        build.scan(*root);
    for (const TesselObjectPtr &root : roots)
        if (isAlias(*root))
            build.addAliasEdges(root);
    for (const TesselObjectPtr &root : roots)
        build.addContainment(*root);
    PoolConnectionGraph graph;
    graph.nodes = build.nodes.values();
    // The hash gives its nodes in no fixed order. Ids are unique as its keys, so sorting by id
    // yields the same order on every read of an unchanged document.
    std::sort(graph.nodes.begin(), graph.nodes.end(),
        [](const PoolGraphNode &a, const PoolGraphNode &b) { return a.id < b.id; });
    graph.edges = std::move(build.edges);
    return graph;
}
