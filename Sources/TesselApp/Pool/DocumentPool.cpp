/*
 * Turns the document's object tree into the nodes the views read, announces edits, makes additions
 * and renames undoable, and keeps numbered names in order. An edit changes the tree and then calls
 * the refreshes; a tree refresh drops the built nodes, counts the revision and queues a reconcile
 * of the names. The nodes are built again when next asked for, in one go or over several turns,
 * reusing the cache of the build before. A reconcile runs later from the event loop, may also
 * spread over turns, and refreshes again if it renamed something.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Csound/DocumentCsound.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Document/ReleasedInSlices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <algorithm>
#include <chrono>

namespace {

// Inserts parents before children; where an id occurs twice, the later node replaces the earlier
// one.
void indexNodes(const TesselNode &node, QHash<QString, TesselNode> &index)
{
    index.insert(node.id, node);
    for (const TesselNode &child : node.children)
        indexNodes(child, index);
}

qsizetype subtreeSize(const TesselObject &object)
{
    qsizetype count = 1;
    for (const TesselObjectPtr &child : object.subObjects())
        count += subtreeSize(*child);
    return count;
}

} // namespace

DocumentPool::DocumentPool(TesselDocument &document)
    : knownNumberedNames(m_numbering.knownNumberedNames)
    , knownObjectIDs(m_numbering.knownObjectIDs)
    , numberedNameReconcilePending(m_numbering.reconcilePending)
    , m_document(document)
    , m_numbering(document)
{
    watchAutomationLinkHolders();
    watchRefusedNesting();
}

DocumentPool::~DocumentPool() = default;

const TesselDocumentModel &DocumentPool::model() const
{
    return m_document.model();
}

// MARK: Node snapshots

bool DocumentPool::buildRootsUntil(std::chrono::steady_clock::time_point deadline)
{
    if (cachedRoots)
        return true;
    // A build spread over turns is good only for the tree it began with. If one of the three
    // revisions has moved, the build is abandoned, but the cache it hands back still serves the
    // next one.
    const std::tuple<qint64, qint64, qint64> revisions{poolTreeRevision, structureRevision(), m_document.editRevision};
    if (m_rootsInTurns && m_rootsInTurnsRevisions != revisions)
        nodeBuildCache = std::exchange(m_rootsInTurns, nullptr)->abandon();
    if (!m_rootsInTurns) {
        // The cache moves into the build and comes back through take or abandon, so nodeBuildCache
        // is not the full cache while a build is under way.
        m_rootsInTurns = std::make_unique<TesselForestInTurns>(std::move(nodeBuildCache));
        m_rootsInTurnsRevisions = revisions;
    }
    if (!m_rootsInTurns->buildUntil(m_document.model(), deadline))
        return false;
    // Takes over the finished build and fills cachedRoots, so the next call returns at once.
    roots();
    return true;
}

QList<TesselNode> DocumentPool::roots()
{
    if (!cachedRoots) {
        // What was built over the last turns is taken over while the tree stands.
        const std::tuple<qint64, qint64, qint64> revisions{
            poolTreeRevision, structureRevision(), m_document.editRevision};
        if (m_rootsInTurns && m_rootsInTurnsRevisions != revisions)
            nodeBuildCache = std::exchange(m_rootsInTurns, nullptr)->abandon();
        // The revisions need no recording here, since this build is finished and taken within the
        // same call.
        if (!m_rootsInTurns)
            m_rootsInTurns = std::make_unique<TesselForestInTurns>(std::move(nodeBuildCache));
        // No deadline: the caller needs the whole forest now, however much of it earlier turns
        // have left to do.
        m_rootsInTurns->buildUntil(m_document.model(), std::nullopt);
        auto [forest, cache] = std::exchange(m_rootsInTurns, nullptr)->take();
        nodeBuildCache = std::move(cache);
        releaseInSlices(this, std::exchange(nodeBuildCache.retired, {}));
        // Only an alias's lock comes from elsewhere: a pool without one has nothing to resolve.
        if (!nodeBuildCache.aliasIDs.isEmpty())
            for (TesselNode &node : forest) {
                auto [resolved, changed] = m_document.resolvedAliasLockStateTracking(node);
                if (changed)
                    node = std::move(resolved);
            }
        cachedRoots = std::move(forest);
    }
    return *cachedRoots;
}

std::optional<TesselNode> DocumentPool::treeNode(const QString &id)
{
    // After an edit the views look up a row or two (the inspected object's): down its own line of
    // parents, which costs its depth, not the index of every row; more lookups build that index.
    if (m_nodeLookups.first != poolTreeRevision)
        m_nodeLookups = {poolTreeRevision, 0};
    if (!cachedNodeIndex) {
        // The same row asked again (each view asks for the inspected one) counts once while the
        // nodes stand.
        const QList<TesselNode> nodes = roots();
        // This compares the lists' storage, not their contents. The copy kept here holds on to
        // that storage, so a new forest cannot land in the same memory and pass for the old one.
        if (!nodes.isSharedWith(m_nodesLookedUp.first))
            m_nodesLookedUp = {nodes, {}};
        if (const auto known = m_nodesLookedUp.second.constFind(id); known != m_nodesLookedUp.second.constEnd())
            return *known;
        // The first 16 lookups of a tree revision not answered from the remembered rows go along
        // the parents, and the 17th builds the index. A row the walk does not find goes on to the
        // index as well.
        if (++m_nodeLookups.second <= 16)
            if (std::optional<TesselNode> found = treeNodeAlongParents(id)) {
                m_nodesLookedUp.second.insert(id, *found);
                return found;
            }
    }
    if (!cachedNodeIndex) {
        QHash<QString, TesselNode> index;
        index.reserve(static_cast<qsizetype>(nodeBuildCache.size()));
        const QList<TesselNode> nodes = roots();
        for (const TesselNode &root : nodes)
            indexNodes(root, index);
        cachedNodeIndex = std::move(index);
    }
    const auto found = cachedNodeIndex->constFind(id);
    if (found == cachedNodeIndex->constEnd())
        return std::nullopt;
    return *found;
}

// Reads the line of ids from the object tree and then follows it down through the nodes, one level
// for each id. Gives nothing if the id is not indexed or a level lacks the next node.
std::optional<TesselNode> DocumentPool::treeNodeAlongParents(const QString &id)
{
    const TesselObjectPtr object = m_document.objectIndex().value(id);
    if (!object)
        return std::nullopt;
    QStringList line{id};
    for (TesselObjectPtr parent = object->superObject(); parent; parent = parent->superObject())
        line.prepend(parent->uuid());
    const QList<TesselNode> nodes = roots();
    // The places are only hints, so dropping them all costs a few full searches and no wrong
    // answer.
    if (m_nodePlaces.size() > 256)
        m_nodePlaces.clear();
    const auto find = [this](const auto &level, const QString &id) -> const TesselNode * {
        const qsizetype size = level.size();
        const auto hint = m_nodePlaces.constFind(id);
        if (hint != m_nodePlaces.constEnd()) {
            // Outward from the last place, then the whole level.
            constexpr qsizetype reach = 64;
            // The level may have shrunk since the hint was noted: place 14 in a level of 10 starts
            // at 9. An empty level gives 0, which the bounds check below turns away.
            const qsizetype place = std::clamp<qsizetype>(*hint, 0, std::max<qsizetype>(size - 1, 0));
            // From place 5 this looks at 5, 4, 6, 3, 7 and so on, as a few insertions or removals
            // before a row move it only a little. Step 0 breaks early so as not to test the same
            // place twice.
            for (qsizetype step = 0; step <= reach; ++step)
                for (const qsizetype at : {place - step, place + step}) {
                    if (at >= 0 && at < size && level.at(at).id == id) {
                        m_nodePlaces[id] = at;
                        return &level.at(at);
                    }
                    if (step == 0)
                        break;
                }
        }
        const auto found = std::find_if(
            level.cbegin(), level.cend(), [&](const TesselNode &candidate) { return candidate.id == id; });
        if (found == level.cend())
            return nullptr;
        m_nodePlaces[id] = found - level.cbegin();
        return &*found;
    };
    const TesselNode *node = find(nodes, line.constFirst());
    for (qsizetype at = 1; node && at < line.size(); ++at)
        node = find(node->children, line.at(at));
    if (!node)
        return std::nullopt;
    return *node;
}

// MARK: Refreshes

void DocumentPool::treeRefresh()
{
    // For edits that did not keep the index up to date; the next lookup builds it anew.
    m_document.resetObjectIndex();
    treeRefreshKeepingObjectIndex();
}

void DocumentPool::treeRefreshKeepingObjectIndex()
{
    treeRefreshKeepingObjectIndex(std::nullopt);
}

void DocumentPool::treeRefreshKeepingObjectIndex(const std::optional<TesselObjectList> &changedOnly)
{
    // The nodes are dropped in either case; changedOnly narrows only what the name reconcile has
    // to look at.
    countTreeRevision();
    if (changedOnly)
        scheduleNumberedNameReconcile(*changedOnly);
    else
        scheduleNumberedNameReconcile();
}

void DocumentPool::treeRefreshAddingTopLevel(const TesselObjectPtr &object)
{
    // Taking the subtree in costs its size, a build the whole tree's. An id indexed already or held
    // twice in the subtree leaves the index a key short, which only a build accounts for.
    bool indexed = false;
    if (m_document.isObjectIndexBuilt()) {
        // With 100 ids indexed and a subtree of 5 objects, the index must reach 105. At 104 one id
        // was already there, and the index is dropped. The object must already stand in the
        // model's top level, where a new build would find it.
        const qsizetype before = m_document.objectIndex().size();
        m_document.indexAddedTopLevelSubtree(object);
        indexed = m_document.objectIndex().size() == before + subtreeSize(*object);
    }
    if (!indexed)
        m_document.resetObjectIndex();
    countTreeRevision();
    // A reconcile of the whole tree that is already asked for covers this subtree too.
    if (!m_reconcileWhole) {
        if (!m_reconcileAdded)
            m_reconcileAdded.emplace();
        m_reconcileAdded->push_back(object);
    }
    queueNumberedNameReconcile();
}

void DocumentPool::countTreeRevision()
{
    // The caches go before the signal, so a listener that asks for the roots during it gets nodes
    // of the new tree. The probe, where set, is told of the steps in the order they happen.
    cachedRoots.reset();
    cachedNodeIndex.reset();
    if (refreshProbe)
        refreshProbe("dropCaches");
    ++poolTreeRevision;
    if (refreshProbe)
        refreshProbe("poolTreeRevision");
    emit poolTreeRevisionChanged();
}

void DocumentPool::valueRefresh()
{
    // The built nodes stay, as only a tree refresh drops them. A build still spread over turns
    // does start again, because this revision is one of those it is checked against.
    ++m_document.editRevision;
    if (refreshProbe)
        refreshProbe("editRevision");
    m_document.editTicker().advance();
    if (refreshProbe)
        refreshProbe("editTicker");
    scheduleCsoundAutomationPrewarm();
    m_document.schedulePlaybackPreparation();
    if (refreshProbe)
        refreshProbe("playbackPreparation");
}

void DocumentPool::structureRefresh()
{
    setStructureRevision(m_structureRevision + 1);
    if (refreshProbe)
        refreshProbe("structureRevision");
    m_document.noteReadinessEdit();
    if (refreshProbe)
        refreshProbe("readinessEditEpoch");
    m_document.schedulePlaybackPreparation();
    if (refreshProbe)
        refreshProbe("playbackPreparation");
}

// MARK: New objects

void DocumentPool::addGeneratedResult(const TesselObjectPtr &object, const QString &named, bool announcing)
{
    if (!object)
        return;
    m_document.model().objects().push_back(object);
    m_document.links().indexParameterLinksInSubtree(*object);
    treeRefresh();
    structureRefresh();
    setSelectedTreeNodeIDs({object->uuid()});
    // A notice that is already showing is not replaced by this one.
    if (announcing && !m_document.notices().functionNotice()) {
        const TCValue name = object->valueForKey(u"name");
        const QString shown = name.isText() ? name.text() : named;
        m_document.notices().setFunctionNotice(u'"' + shown + QStringLiteral("\" added to the pool."));
    }
    registerNewObjectUndo(object, std::nullopt, named);
}

// Common frame for undo steps on the pool: the step is skipped if the document has gone or the
// call is off the main thread. A step that wants to be redoable has to register its own
// counterpart when it runs.
void DocumentPool::registerPoolUndo(const QString &actionName, std::function<void(DocumentPool &)> step)
{
    TCUndoManager *undo = m_document.undoManager;
    if (undo == nullptr)
        return;
    const QPointer<TesselDocument> document(&m_document);
    undo->registerUndo(&m_document, [document, step = std::move(step)] {
        if (!document || !isOnMainThread())
            return;
        step(document->pool());
    });
    undo->setActionName(actionName);
}

void DocumentPool::registerNewObjectUndo(
    const TesselObjectPtr &object, const std::optional<std::pair<QString, QString>> &inLayer, const QString &actionName)
{
    TCUndoManager *undo = m_document.undoManager;
    if (undo == nullptr || !object)
        return;
    const QPointer<TesselDocument> document(&m_document);
    const QString id = object->uuid();
    // The step holds the object itself, so undo and redo move this one object out and in without a
    // snapshot.
    undo->registerUndo(&m_document, [document, id, object, inLayer, actionName] {
        if (!document || !isOnMainThread())
            return;
        document->pool().removeNewObject(id, object, inLayer, actionName);
    });
    undo->setActionName(actionName);
}

void DocumentPool::removeNewObject(const QString &objectID, const TesselObjectPtr &captured,
    const std::optional<std::pair<QString, QString>> &inLayer, const QString &actionName)
{
    TesselObjectList &top = m_document.model().objects();
    // The id is tried first because the object in the tree may be another one: undoing a deletion
    // puts in an object restored from a snapshot. The captured pointer is the second try, for an
    // object whose id no longer matches.
    auto found = std::find_if(top.begin(), top.end(), [&](const TesselObjectPtr &o) { return o->uuid() == objectID; });
    if (found == top.end())
        found = std::find(top.begin(), top.end(), captured);
    if (found != top.end())
        top.erase(found);
    if (m_selectedTreeNodeIDs.contains(objectID)) {
        QSet<QString> selected = m_selectedTreeNodeIDs;
        selected.remove(objectID);
        setSelectedTreeNodeIDs(selected);
    }
    if (inLayer)
        setLayerObject(std::nullopt, inLayer->first, inLayer->second);
    m_document.strips().setSelection({});
    m_document.strips().dropCachedSequence();
    // Must come before the next forest build, which would drop the cached nodes of an object that
    // has left the tree. The redo step keeps them, so that bringing the object back need not build
    // them again.
    std::shared_ptr<const TakenNodes> nodes = captured ? takeCachedNodes(captured->uuid()) : nullptr;
    treeRefresh();
    structureRefresh();
    registerPoolUndo(actionName, [captured, inLayer, actionName, nodes](DocumentPool &pool) {
        pool.appendNewObject(captured, inLayer, actionName, nodes);
    });
}

void DocumentPool::appendNewObject(const TesselObjectPtr &object,
    const std::optional<std::pair<QString, QString>> &inLayer, const QString &actionName,
    const std::shared_ptr<const TakenNodes> &nodes)
{
    m_document.model().objects().push_back(object);
    m_document.links().indexParameterLinksInSubtree(*object);
    if (inLayer)
        setLayerObject(object->uuid(), inLayer->first, inLayer->second);
    // Returned before the refresh, so that the next build finds them in the cache.
    if (nodes)
        returnCachedNodes(*nodes);
    treeRefreshAddingTopLevel(object);
    structureRefresh();
    registerNewObjectUndo(object, inLayer, actionName);
}

std::shared_ptr<const DocumentPool::TakenNodes> DocumentPool::takeCachedNodes(const QString &id)
{
    // What the next forest build would drop of the object's subtree, taken out instead.
    auto taken = std::make_shared<TakenNodes>();
    TesselNodeCache &cache = nodeBuildCache;
    const auto take = [&](const auto &self, const QString &id) -> void {
        if (cache.aliasIDs.remove(id))
            taken->aliasIDs.append(id);
        const auto found = cache.entries.find(id);
        if (found == cache.entries.end())
            return;
        // Copied first, because the next line moves the entry away and its children would go with
        // it.
        const TesselNodeList children = found->second.children;
        taken->entries.append({id, std::move(*found)});
        cache.entries.erase(found);
        if (const auto track = cache.tracks.find(id); track != cache.tracks.end()) {
            taken->tracks.append({id, std::move(*track)});
            cache.tracks.erase(track);
        }
        for (const TesselNode &child : children)
            self(self, child.id);
    };
    take(take, id);
    return taken;
}

void DocumentPool::returnCachedNodes(const TakenNodes &nodes)
{
    // The build reuses an entry only at its object's revision, so one changed since is made again.
    TesselNodeCache &cache = nodeBuildCache;
    // An entry made since the nodes were taken is newer and stays.
    for (const auto &[id, entry] : nodes.entries)
        if (!cache.entries.contains(id))
            cache.entries.insert(id, entry);
    for (const auto &[id, track] : nodes.tracks)
        if (!cache.tracks.contains(id))
            cache.tracks.insert(id, track);
    for (const QString &id : nodes.aliasIDs)
        cache.aliasIDs.insert(id);
}

// Points a layer at an object, or empties it when objectID is unset; an unknown strip or layer
// changes nothing. The name given wins, then "empty" for an emptied layer, then the object's own
// name. If the object is not found or its name is not text, the layer keeps the name it had.
void DocumentPool::setLayerObject(const std::optional<QString> &objectID, const QString &stripID,
    const QString &layerID, const std::optional<QString> &name)
{
    DocumentStrips &timeline = m_document.strips();
    const std::optional<qsizetype> index = timeline.stripIndex(stripID);
    if (!index)
        return;
    // The edit is made on a copy of the whole list and handed back through setStrips, the one
    // place where the timeline takes the change.
    QList<Strip> strips = timeline.strips();
    QList<StripLayer> &layers = strips[*index].layers;
    const auto layer = std::find_if(layers.begin(), layers.end(), [&](const StripLayer &l) { return l.id == layerID; });
    if (layer == layers.end())
        return;
    layer->objectID = objectID;
    if (name) {
        layer->name = *name;
    } else if (!objectID) {
        layer->name = QStringLiteral("empty");
    } else if (const TesselObjectPtr object = m_document.objectIndex().value(*objectID)) {
        const TCValue name = object->valueForKey(u"name");
        if (name.isText())
            layer->name = name.text();
    }
    timeline.setStrips(strips);
}

// MARK: Numbering

void DocumentPool::scheduleNumberedNameReconcile()
{
    // The whole tree includes whatever narrower requests were waiting.
    m_reconcileScope.reset();
    m_reconcileAdded.reset();
    m_reconcileWhole = true;
    queueNumberedNameReconcile();
}

void DocumentPool::scheduleNumberedNameReconcile(const TesselObjectList &changedOnly)
{
    if (!m_reconcileWhole) {
        // An empty changedOnly still leaves a scope that is set, which is not the same as none:
        // the run then has no objects to check, and the request alone does not cause a walk of the
        // tree.
        if (!m_reconcileScope)
            m_reconcileScope.emplace();
        m_reconcileScope->insert(m_reconcileScope->end(), changedOnly.cbegin(), changedOnly.cend());
    }
    queueNumberedNameReconcile();
}

void DocumentPool::queueNumberedNameReconcile()
{
    ++scheduleNumberedNameReconcileCount;
    queueNumberedNameRun();
}

void DocumentPool::queueNumberedNameRun()
{
    // Three refreshes in one turn count as three requests but queue one run, since the flag stays
    // set until a run is finished. What is asked for meanwhile gathers in the request members.
    if (m_numbering.reconcilePending)
        return;
    m_numbering.reconcilePending = true;
    // The document is the context: the queued run is dropped with it.
    QMetaObject::invokeMethod(
        &m_document,
        [this] {
            ++numberedNameReconcileRunCount;
            runNumberedNameReconcile();
        },
        Qt::QueuedConnection);
}

namespace {

/// From this many objects to look at, a reconcile goes a share of a turn at a time.
constexpr std::size_t reconcileInSharesFrom = 16384;
// One value for all pools. It can be changed through setReconcileTurnShare, which returns the
// former value so that a caller can put it back.
std::chrono::nanoseconds reconcileTurnShare = std::chrono::milliseconds(6);
/// Objects looked at between two looks at the clock.
constexpr std::size_t reconcileSlice = 4096;

void append(std::optional<std::vector<std::weak_ptr<TesselObject>>> &to,
    std::optional<std::vector<std::weak_ptr<TesselObject>>> &&more)
{
    if (!more)
        return;
    if (!to)
        to.emplace();
    to->insert(to->end(), std::make_move_iterator(more->begin()), std::make_move_iterator(more->end()));
}

} // namespace

/// What one reconcile was asked to look at, and how far it got: the objects of the scoped requests
/// found standing so far, or the reading of the whole tree. Between turns the tree and the records
/// must stand, which the top-level objects' subtree revisions (every edit below counts on them)
/// and the records' sizes tell.
struct DocumentPool::NumberedNameRun
{
    bool whole = false;
    std::optional<std::vector<std::weak_ptr<TesselObject>>> scope;
    std::optional<std::vector<std::weak_ptr<TesselObject>>> added;
    // How many objects of the scope, counted from its start, have been checked; the next turn goes
    // on from there.
    std::size_t standing = 0;
    std::optional<ReconcileReading> reading;
    /// Held, so that no other object takes the place of one that went.
    std::vector<std::pair<TesselObjectPtr, quint64>> roots;
    std::pair<qsizetype, qsizetype> records;

    static std::vector<std::pair<TesselObjectPtr, quint64>> rootsOf(const TesselDocumentModel &model)
    {
        std::vector<std::pair<TesselObjectPtr, quint64>> roots;
        roots.reserve(model.objects().size());
        for (const TesselObjectPtr &root : model.objects())
            roots.emplace_back(root, root->subtreeRevision());
        return roots;
    }
    void mark(const TesselDocumentModel &model, const ObjectNumbering &numbering)
    {
        roots = rootsOf(model);
        records = {numbering.knownObjectIDs.size(), numbering.knownNumberedNames.size()};
    }
    bool stands(const TesselDocumentModel &model, const ObjectNumbering &numbering) const
    {
        // Pointers and revisions are compared in order, so a root added, removed or moved to
        // another place makes the run begin again, just as an edit below a root does.
        return roots == rootsOf(model)
            && records == std::pair{numbering.knownObjectIDs.size(), numbering.knownNumberedNames.size()};
    }
};

std::chrono::nanoseconds DocumentPool::setReconcileTurnShare(std::chrono::nanoseconds share)
{
    return std::exchange(reconcileTurnShare, share);
}

void DocumentPool::runNumberedNameReconcile()
{
    const auto deadline = std::chrono::steady_clock::now() + reconcileTurnShare;
    // A run that the tree moved under begins again, with what was asked for since.
    if (m_numberingRun && !m_numberingRun->stands(m_document.model(), m_numbering)) {
        // What the run had read is lost, but what it was asked for is not: its requests join those
        // that came since.
        const std::unique_ptr<NumberedNameRun> run = std::exchange(m_numberingRun, nullptr);
        m_reconcileWhole = m_reconcileWhole || run->whole;
        if (m_reconcileWhole) {
            m_reconcileScope.reset();
            m_reconcileAdded.reset();
        } else {
            append(m_reconcileScope, std::move(run->scope));
            append(m_reconcileAdded, std::move(run->added));
        }
    }
    if (!m_numberingRun) {
        auto run = std::make_unique<NumberedNameRun>();
        run->scope = std::exchange(m_reconcileScope, {});
        run->added = std::exchange(m_reconcileAdded, {});
        // With neither a scope nor added subtrees nothing narrows the request, so the whole tree
        // is read.
        run->whole = std::exchange(m_reconcileWhole, false) || (!run->scope && !run->added);
        m_numberingRun = std::move(run);
    }
    NumberedNameRun &run = *m_numberingRun;
    const auto goOn = [&] {
        // Marked as the turn ends, so the next turn can tell whether something moved in between.
        // The pending flag stays set, which keeps a second run from being queued beside this one.
        run.mark(m_document.model(), m_numbering);
        QTimer::singleShot(0, &m_document, [this] { runNumberedNameReconcile(); });
    };
    // Values changed in objects that keep their places, subtrees put at the top level: the walk of
    // the whole tree is needed only when one of the names there is not as recorded, or a subtree's
    // would be numbered anew.
    if (!run.whole && !run.reading) {
        const std::size_t count = run.scope ? run.scope->size() : 0;
        const bool inShares = count >= reconcileInSharesFrom;
        bool stands = true;
        while (stands && run.standing < count) {
            // A scope of 20000 is checked up to 4096, 8192, 12288, 16384 and 20000. The clock is
            // looked at after each slice but the last, so at least one slice is done in each turn
            // however short the share.
            const std::size_t to = std::min(count, run.standing + reconcileSlice);
            stands = m_numbering.recordsStandFor(*run.scope, run.standing, to);
            run.standing = to;
            if (stands && run.standing < count && inShares && std::chrono::steady_clock::now() >= deadline) {
                goOn();
                return;
            }
        }
        if (stands && (!run.added || recordAddedSubtrees(*run.added))) {
            finishNumberedNameRun();
            return;
        }
    }
    // Reached for a whole request, and also when a scoped check fails. A reading begun in an
    // earlier turn is carried on, so the walk is counted once per run.
    if (!run.reading) {
        ++numberedNameTreeWalkCount;
        run.reading = m_numbering.beginReconcile();
    }
    const bool inShares = run.reading->objects.size() >= reconcileInSharesFrom;
    m_numbering.readUntil(*run.reading, inShares ? std::optional(deadline) : std::nullopt);
    if (!run.reading->isRead()) {
        goOn();
        return;
    }
    const QList<NameChange> renames = m_numbering.finishReconcile(*run.reading);
    finishNumberedNameRun();
    // The refresh queues another reconcile of the whole tree; the chain ends with the run that has
    // nothing to rename.
    if (!renames.isEmpty())
        noteNamesChanged();
}

void DocumentPool::finishNumberedNameRun()
{
    m_numberingRun.reset();
    // Cleared before the check below, because queueNumberedNameRun does nothing while the flag is
    // set.
    m_numbering.reconcilePending = false;
    // Requests that came while the run went on over turns, the tree standing, have their own.
    if (m_reconcileWhole || m_reconcileScope || m_reconcileAdded)
        queueNumberedNameRun();
}

bool DocumentPool::recordAddedSubtrees(const std::vector<std::weak_ptr<TesselObject>> &added)
{
    // Each still at the top level, once.
    QSet<const TesselObject *> topLevel;
    for (const TesselObjectPtr &object : m_document.model().objects())
        topLevel.insert(object.get());
    TesselObjectList subtrees;
    subtrees.reserve(added.size());
    for (const std::weak_ptr<TesselObject> &held : added) {
        const TesselObjectPtr object = held.lock();
        // Taking each object out of the set makes a second mention of it fail, as does one that
        // has died or is no longer at the top level. The caller then falls back to reading the
        // whole tree.
        if (!object || !topLevel.remove(object.get()))
            return false;
        subtrees.push_back(object);
    }
    // The index is passed only if it stands, so that this short way does not cause a build of it.
    return m_numbering.recordAddedSubtrees(
        subtrees, m_document.isObjectIndexBuilt() ? &m_document.objectIndex() : nullptr);
}

bool DocumentPool::canRename(const TesselObject &object, const QString &newName)
{
    // A name that is not a tessel number cannot clash and is let through.
    const std::optional<qint64> number = ObjectNumbering::tesselNumber(QStringView(newName));
    if (!number)
        return true;
    // An object may keep the number it already holds. If another holds it, the rename is refused
    // with a notice that offers the next free number, where there is one.
    const TesselObjectPtr holding = m_numbering.holder(*number);
    if (!holding || holding->uuid() == object.uuid())
        return true;
    const std::optional<qint64> next = m_numbering.nextTesselNumber();
    QString notice = u'"' + newName
        + QStringLiteral("\" is already the name of another object — every tessel number is used once in a document. ");
    notice += next ? QStringLiteral("The next free one is tessel") + QString::number(*next) + u'.'
                   : QStringLiteral("No free tessel number is left in this document.");
    m_document.notices().setFunctionNotice(notice);
    return false;
}

void DocumentPool::applyRenames(const RenameList &renames, const RenameList &inverse, const QString &actionName)
{
    applyRenames(renames, inverse, actionName, nullptr);
}

void DocumentPool::applyRenames(const RenameList &renames, const RenameList &inverse, const QString &actionName,
    const std::vector<TesselObject *> *resolved)
{
    // The resolved objects must match renames place by place: object i gets name i. They are plain
    // pointers, so they serve only a call made straight after the walk that found them; undo and
    // redo pass none.
    if (resolved != nullptr) {
        for (qsizetype i = 0; i < renames.size(); ++i)
            (*resolved)[static_cast<std::size_t>(i)]->setValueForKey(TCValue(renames.at(i).second), TCKey("name"));
    } else if (m_document.isObjectIndexBuilt() || renames.size() < 16) {
        const TesselDocument::ObjectIndex &index = m_document.objectIndex();
        for (const auto &[id, name] : renames)
            if (const TesselObjectPtr object = index.value(id))
                object->setValueForKey(TCValue(name), TCKey("name"));
    } else {
        // Many renames and no index: one walk finds the objects (the last of an id, as the index
        // would), cheaper than building the index.
        QHash<QString, TesselObject *> targets;
        targets.reserve(renames.size());
        // The null entries mark which ids are wanted. An id the walk does not meet stays null, and
        // its rename is left out.
        for (const auto &[id, name] : renames)
            targets.insert(id, nullptr);
        forEachObjectInTreeOrder([&](TesselObject &object) {
            if (const auto found = targets.find(object.uuid()); found != targets.end())
                *found = &object;
        });
        for (const auto &[id, name] : renames)
            if (TesselObject *object = targets.value(id))
                object->setValueForKey(TCValue(name), TCKey("name"));
    }
    m_numbering.establish(false);
    noteNamesChanged();
    // The two lists change places at each step, so the same function serves undo and redo.
    registerPoolUndo(actionName,
        [renames, inverse, actionName](DocumentPool &pool) { pool.applyRenames(inverse, renames, actionName); });
}

void DocumentPool::renumberDuplicateNames()
{
    std::vector<TesselObject *> objects;
    // No value means the free numbers ran out, and an empty list means there was nothing to
    // change; neither registers an undo step.
    const std::optional<QList<NameChange>> changes = m_numbering.duplicateRenames(&objects);
    if (!changes) {
        m_document.notices().setFunctionNotice(QStringLiteral("No free tessel number is left in this document."));
        return;
    }
    if (changes->isEmpty()) {
        m_document.notices().setFunctionNotice(QStringLiteral("No duplicate tessel numbers in this document."));
        return;
    }
    RenameList renames;
    RenameList inverse;
    renames.reserve(changes->size());
    inverse.reserve(changes->size());
    // A change of one object from tessel7 to tessel12 puts tessel12 in renames and tessel7 in
    // inverse, under the same id and at the same place in both lists.
    for (const NameChange &change : *changes) {
        renames.append({change.id, change.to});
        inverse.append({change.id, change.from});
    }
    // The walk found the objects already; undo and redo find them by id.
    applyRenames(renames, inverse, QStringLiteral("Renumber Duplicate Names"), &objects);
    if (changes->size() == 1) {
        const NameChange &only = changes->first();
        m_document.notices().setFunctionNotice(
            QStringLiteral("Renamed 1 object: ") + only.from + QStringLiteral(" → ") + only.to + u'.');
    } else {
        m_document.notices().setFunctionNotice(QStringLiteral("Renamed ") + QString::number(changes->size())
            + QStringLiteral(" objects to give every tessel number one owner."));
    }
}

void DocumentPool::noteNamesChanged()
{
    // A name is both a value and part of the nodes shown, so all three refreshes are needed: the
    // first drops the nodes, the last advances the edit revision.
    treeRefresh();
    structureRefresh();
    valueRefresh();
}

void DocumentPool::stopWork()
{
    if (missingFileWatch != nullptr)
        missingFileWatch->stop();
}

void DocumentPool::scheduleCsoundAutomationPrewarm()
{
    ++scheduleCsoundAutomationPrewarmCount;
    m_document.csound().scheduleCsoundAutomationPrewarm();
}
