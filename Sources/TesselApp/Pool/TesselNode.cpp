/*
 * Turns the document's object tree into value nodes that can be shown without going back to the
 * objects. `forest` makes every node fresh by recursion, while `incrementalForest` walks the tree
 * with a builder that looks up each object it visits in a cache by id. An equal subtree revision
 * means the cached node is reused; otherwise the node is made again from its children's nodes.
 * Inherited locks and files on disk can change without moving that revision, so the builder checks
 * both again on a node it reuses. `finish` must follow the last `build`, because it decides what
 * to drop from the ids the builds visited.
 */
#include "TesselApp/Pool/TesselNode.h"

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <algorithm>
#include <vector>

namespace {

double numberOrZero(const TCValue *value)
{
    return value != nullptr && value->isNumber() ? value->realValue() : 0.0;
}

// A missing key and a value that is not text both give none, but a stored empty text stays a
// present, empty value.
std::optional<QString> textOrNone(const TCDictionary &values, QStringView key)
{
    const TCValue *value = values.find(key);
    if (value == nullptr || !value->isText())
        return std::nullopt;
    return value->text();
}

/// Sub-objects by start (missing or non-numeric counts 0); equal starts keep their list order.
std::vector<const TesselObjectPtr *> chronologically(const TesselObjectList &objects)
{
    // Each start is read once, before sorting. The pointers refer into `objects`, so the result is
    // valid only while that list stands unchanged. Starts of 4, none, 2 and 4 come out as none
    // (0), 2, the first 4, the second 4.
    std::vector<std::pair<double, const TesselObjectPtr *>> keyed;
    keyed.reserve(objects.size());
    for (const TesselObjectPtr &object : objects)
        keyed.emplace_back(numberOrZero(object->dictionary().find(u"start")), &object);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<const TesselObjectPtr *> ordered;
    ordered.reserve(keyed.size());
    for (const auto &entry : keyed)
        ordered.push_back(entry.second);
    return ordered;
}

} // namespace

// The forest builder: reuses a cached node while its object's subtree revision stands. The cache is
// updated in place: entries of what did not change stay as they are, and the entries of objects that
// left the tree are dropped at the end.
class TesselNodeForestBuilder
{
public:
    // `m_tracking` is settled here because the builds fill the cache. With an empty cache there is
    // no earlier state an object could have left, so the bookkeeping for leavers is skipped.
    explicit TesselNodeForestBuilder(TesselNode::Cache &cache)
        : m_cache(cache)
        , m_tracking(!cache.isEmpty())
    { }

    // Works depth first: the children's entries are written before their parent's. With a cached
    // revision of 7 and an object now at 9, the node is made again, yet a child whose revision
    // stands still comes from the cache.
    TesselNode build(const TesselObject &object)
    {
        const quint64 revision = object.subtreeRevision();
        const QString id = object.uuid();
        if (m_tracking)
            m_touched.insert(id);
        std::optional<TesselNode> previous;
        if (const auto found = m_cache.entries.constFind(id); found != m_cache.entries.constEnd()) {
            if (found->first == revision) {
                // A copy, not a reference: `refreshedLockState` may insert entries for the
                // children, and an insert can rehash the table and invalidate `found`.
                const TesselNode cached = found->second;
                std::optional<TesselNode> refreshed = refreshedLockState(object, cached);
                if (!refreshed)
                    return cached;
                m_cache.entries.insert(id, {revision, *refreshed});
                return *refreshed;
            }
            // Also copied out ahead of the recursive builds, which insert into the same table. The
            // old children are needed afterwards to see which ones left.
            previous = found->second;
        }
        const std::vector<const TesselObjectPtr *> ordered = chronologically(object.subObjects());
        QList<TesselNode> children;
        children.reserve(static_cast<qsizetype>(ordered.size()));
        for (const TesselObjectPtr *child : ordered)
            children.append(build(**child));
        TesselNode node(object, std::move(children));
        if (previous && m_tracking)
            noteLeavers(previous->children, node.children);
        m_cache.entries.insert(id, {revision, node});
        return node;
    }

    /// Drops the entries of objects no longer in the tree and records the top level.
    void finish(QStringList topLevelIDs)
    {
        if (m_tracking) {
            const QSet<QString> present(topLevelIDs.begin(), topLevelIDs.end());
            // Top-level objects have no parent node whose child lists could be compared, so their
            // leavers are found from the ids recorded by the last build.
            for (const QString &id : std::as_const(m_cache.topLevelIDs))
                if (!present.contains(id))
                    m_leavers.append(id);
            for (const QString &id : std::as_const(m_leavers))
                drop(id);
        }
        // Recorded even when not tracking, so that the build after a first one has something to
        // compare with.
        m_cache.topLevelIDs = std::move(topLevelIDs);
    }

private:
    /// The reused node with its lock and file flag brought up to date; none when both stand. When the
    /// lock changed, the nodes below take the new inherited lock too (their own revisions did not move).
    std::optional<TesselNode> refreshedLockState(const TesselObject &object, const TesselNode &cached)
    {
        const bool locked = object.isEffectivelyLocked();
        const QStringList keys = object.lockedKeysIncludingAncestors();
        const bool lockChanged = locked != cached.isEffectivelyLocked || keys != cached.lockedParameters;
        std::optional<TesselNode> node;
        if (lockChanged)
            node = cached.withLockState(locked, keys);
        if (cached.filePath) {
            // The file check starts from the node that already has the new lock, if there is one,
            // so that replacing it below keeps both changes.
            const TesselNode &current = node ? *node : cached;
            TesselNode checked = current.withMissingFileRechecked();
            if (checked.isMissingLinkedFile != current.isMissingLinkedFile)
                node = std::move(checked);
        }
        // Below this point the lock has changed, so `node` holds a value and can be dereferenced
        // without a check.
        if (!lockChanged || cached.children.isEmpty())
            return node;
        const std::vector<const TesselObjectPtr *> ordered = chronologically(object.subObjects());
        // Cached children are paired with objects by position in start order, which needs the same
        // count here and the same id at each place below. On a mismatch the node goes back with
        // its own new lock and the children it had.
        if (static_cast<qsizetype>(ordered.size()) != cached.children.size())
            return node;
        // Shares its data with the cached list until the first write through `children[i]`
        // detaches it, so `cached` keeps its old children.
        QList<TesselNode> children = cached.children;
        bool childChanged = false;
        for (qsizetype i = 0; i < cached.children.size(); ++i) {
            const TesselObject &child = **ordered[static_cast<std::size_t>(i)];
            const TesselNode &old = cached.children.at(i);
            if (child.uuid() != old.id)
                return node;
            if (std::optional<TesselNode> refreshed = refreshedLockState(child, old)) {
                // The child's own entry must follow too, or a later lookup by its id would find
                // the node with the old lock.
                m_cache.entries.insert(old.id, {child.subtreeRevision(), *refreshed});
                children[i] = std::move(*refreshed);
                childChanged = true;
            }
        }
        if (childChanged)
            node->children = std::move(children);
        return node;
    }

    // Records only the direct children that went; `drop` later follows each of them down through
    // its cached children. An id missing here may have moved to another parent, which is why
    // nothing is erased yet.
    void noteLeavers(const QList<TesselNode> &before, const QList<TesselNode> &after)
    {
        if (before.isEmpty())
            return;
        QSet<QString> staying;
        staying.reserve(after.size());
        for (const TesselNode &child : after)
            staying.insert(child.id);
        for (const TesselNode &child : before)
            if (!staying.contains(child.id))
                m_leavers.append(child.id);
    }

    /// An object that left its parent: its entry goes, and so do those below it, unless the build met
    /// them elsewhere in the tree (a move).
    void drop(const QString &id)
    {
        // A visited object is still in the tree, and its entry is current, so the descent stops
        // here. For a group that left after one of its children moved elsewhere, the group's entry
        // goes and the moved child's stays.
        if (m_touched.contains(id))
            return;
        const auto found = m_cache.entries.constFind(id);
        if (found == m_cache.entries.constEnd())
            return;
        // Taken before the erase, which destroys the entry that holds the list. An id noted twice
        // does no harm: the second call finds no entry and returns.
        const QList<TesselNode> children = found->second.children;
        m_cache.entries.erase(found);
        for (const TesselNode &child : children)
            drop(child.id);
    }

    TesselNode::Cache &m_cache;
    const bool m_tracking;
    // Ids of the objects `build` was called for. Those below a reused node are not in it, since
    // the build does not descend there.
    QSet<QString> m_touched;
    QStringList m_leavers;
};

// The file flag is computed from the member through `this->filePath`, because the parameter of the
// same name has been moved from by then. This relies on `filePath` being declared before
// `isMissingLinkedFile`, as members are initialised in declaration order.
TesselNode::TesselNode(QString id, QString name, QString type, double start, double duration,
    QList<TesselNode> children, std::optional<QString> audioFile, std::optional<QString> videoFile,
    std::optional<QString> filePath, bool isLocked, bool isEffectivelyLocked, QStringList lockedParameters,
    bool isMuted)
    : id(std::move(id))
    , name(std::move(name))
    , type(std::move(type))
    , start(start)
    , duration(duration)
    , children(std::move(children))
    , audioFile(std::move(audioFile))
    , videoFile(std::move(videoFile))
    , filePath(std::move(filePath))
    , isLocked(isLocked)
    , isEffectivelyLocked(isEffectivelyLocked)
    , lockedParameters(std::move(lockedParameters))
    , isMuted(isMuted)
    , isMissingLinkedFile(linkedFileIsMissing(this->filePath))
{ }

// Takes the children in the order given, so callers pass them already sorted by start. Everything
// else is read from the object, with fallbacks for missing or wrongly typed values: "untitled" for
// the name, 0 for the times, none for the file texts.
TesselNode::TesselNode(const TesselObject &object, QList<TesselNode> children)
    : children(std::move(children))
{
    const TCDictionary &values = object.dictionary();
    id = object.uuid();
    const TCValue *storedName = values.find(u"name");
    name = storedName != nullptr && storedName->isText() ? storedName->text() : QStringLiteral("untitled");
    type = object.type();
    start = numberOrZero(values.find(u"start"));
    duration = numberOrZero(values.find(u"duration"));
    audioFile = textOrNone(values, u"audioFile");
    videoFile = textOrNone(values, u"videoFile");
    filePath = textOrNone(values, u"filePath");
    isLocked = object.isLocked();
    isEffectivelyLocked = object.isEffectivelyLocked();
    lockedParameters = object.lockedKeysIncludingAncestors();
    const TCValue *muted = values.find(u"muted");
    // Accepts a number as well as a boolean; a value of another kind counts as not muted.
    isMuted = muted != nullptr && (muted->isNumber() || muted->isBoolean()) && muted->boolValue();
    isMissingLinkedFile = linkedFileIsMissing(filePath);
}

// The lambda runs before the delegated constructor, so the whole subtree below is made first. No
// cache is read or written.
TesselNode::TesselNode(const TesselObject &object)
    : TesselNode(object, [&object] {
        QList<TesselNode> children;
        for (const TesselObjectPtr *child : chronologically(object.subObjects()))
            children.append(TesselNode(**child));
        return children;
    }())
{ }

// Top-level nodes keep the model's order, unlike sub-objects, which are sorted by start.
QList<TesselNode> TesselNode::forest(const TesselDocumentModel &model)
{
    QList<TesselNode> nodes;
    nodes.reserve(static_cast<qsizetype>(model.objects().size()));
    for (const TesselObjectPtr &root : model.objects())
        nodes.append(TesselNode(*root));
    return nodes;
}

std::pair<QList<TesselNode>, TesselNode::Cache> TesselNode::incrementalForest(
    const TesselDocumentModel &model, Cache old)
{
    // The builder keeps a reference to the local `old` and updates it in place, so `old` may be
    // moved out only after `finish`.
    TesselNodeForestBuilder builder(old);
    QList<TesselNode> nodes;
    QStringList topLevelIDs;
    nodes.reserve(static_cast<qsizetype>(model.objects().size()));
    topLevelIDs.reserve(static_cast<qsizetype>(model.objects().size()));
    for (const TesselObjectPtr &root : model.objects()) {
        nodes.append(builder.build(*root));
        topLevelIDs.append(nodes.constLast().id);
    }
    builder.finish(std::move(topLevelIDs));
    return {std::move(nodes), std::move(old)};
}

// Asks the file system on each call with a non-empty path. A relative path is resolved against the
// working directory, and a link whose target is gone counts as missing.
bool TesselNode::linkedFileIsMissing(const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return false;
    return !QFileInfo::exists(*path);
}

// Changes this node alone; the children keep their lock state, and `refreshedLockState` brings
// them up to date. The copy also gets its file flag read again.
TesselNode TesselNode::withLockState(bool effectivelyLocked, const QStringList &lockedParameters) const
{
    if (isEffectivelyLocked == effectivelyLocked && this->lockedParameters == lockedParameters)
        return *this;
    TesselNode node = *this;
    node.isEffectivelyLocked = effectivelyLocked;
    node.lockedParameters = lockedParameters;
    node.isMissingLinkedFile = linkedFileIsMissing(filePath);
    return node;
}

TesselNode TesselNode::withMissingFileRechecked() const
{
    if (!filePath)
        return *this;
    const bool missing = linkedFileIsMissing(filePath);
    if (missing == isMissingLinkedFile)
        return *this;
    TesselNode node = *this;
    node.isMissingLinkedFile = missing;
    return node;
}

QList<TesselNode> TesselNode::flattened() const
{
    QList<TesselNode> all;
    appendFlattened(all);
    return all;
}

// Appends to one shared list, so no list is made per level. A node A with children B and D, where
// B holds C, gives A, B, C, D.
void TesselNode::appendFlattened(QList<TesselNode> &into) const
{
    into.append(*this);
    for (const TesselNode &child : children)
        child.appendFlattened(into);
}

// Because children count by id, a parent stays equal when a child's name changes; a caller looking
// for changes must compare the children as well. The sizes are compared first, which keeps the
// index below in range for both lists.
bool operator==(const TesselNode &a, const TesselNode &b)
{
    if (a.id != b.id || a.name != b.name || a.type != b.type || a.start != b.start || a.duration != b.duration
        || a.audioFile != b.audioFile || a.videoFile != b.videoFile || a.filePath != b.filePath
        || a.isLocked != b.isLocked || a.isEffectivelyLocked != b.isEffectivelyLocked
        || a.lockedParameters != b.lockedParameters || a.isMissingLinkedFile != b.isMissingLinkedFile
        || a.children.size() != b.children.size())
        return false;
    for (qsizetype i = 0; i < a.children.size(); ++i)
        if (a.children.at(i).id != b.children.at(i).id)
            return false;
    return true;
}

// Must mix in nothing that `operator==` ignores, or equal nodes could hash differently. That is
// why the mute state is absent and children add their ids alone; a field dropped from the
// comparison has to go here too.
size_t qHash(const TesselNode &node, size_t seed)
{
    QtPrivate::QHashCombine combine;
    // An absent text gives 0 and a present one its hash plus one, so that a text hashing to 0
    // still differs from none.
    const auto optional = [](const std::optional<QString> &text) { return text ? qHash(*text) + 1 : size_t(0); };
    seed = combine(seed, node.id);
    seed = combine(seed, node.name);
    seed = combine(seed, node.type);
    seed = combine(seed, node.start);
    seed = combine(seed, node.duration);
    seed = combine(seed, optional(node.audioFile));
    seed = combine(seed, optional(node.videoFile));
    seed = combine(seed, optional(node.filePath));
    seed = combine(seed, node.isLocked);
    seed = combine(seed, node.isEffectivelyLocked);
    // The count goes in ahead of the keys, so lists of different lengths already differ before
    // their keys are mixed in.
    seed = combine(seed, node.lockedParameters.size());
    for (const QString &key : node.lockedParameters)
        seed = combine(seed, key);
    seed = combine(seed, node.isMissingLinkedFile);
    for (const TesselNode &child : node.children)
        seed = combine(seed, child.id);
    return seed;
}
