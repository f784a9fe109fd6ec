#include "TesselApp/Pool/TesselNodeBuilder.h"

#include <TesselCore/ObjectModel/TOKeys.h>
#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCParallelChunks.h>

#include <QtCore/QScopeGuard>
#include <QtCore/QSet>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

namespace {

double numberOrZero(const TCValue *value)
{
    return value != nullptr && value->isNumber() ? value->realValue() : 0.0;
}

std::optional<QString> textOrNone(const TCDictionary &values, const TCKey &key)
{
    const TCValue *value = values.findKey(key);
    if (value == nullptr || !value->isText())
        return std::nullopt;
    return value->text();
}

/// Sub-objects by start (missing or non-numeric counts 0); equal starts keep their list order.
std::vector<const TesselObjectPtr *> chronologically(const TesselObjectList &objects)
{
    std::vector<std::pair<double, const TesselObjectPtr *>> keyed;
    keyed.reserve(objects.size());
    for (const TesselObjectPtr &object : objects)
        keyed.emplace_back(numberOrZero(object->dictionary().findKey(TOKeys::start())), &object);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<const TesselObjectPtr *> ordered;
    ordered.reserve(keyed.size());
    for (const auto &entry : keyed)
        ordered.push_back(entry.second);
    return ordered;
}

/// Whether an object is locked, itself or through a parent, and the keys locked on it or above it.
struct LockState
{
    bool locked = false;
    QStringList keys;

    static LockState of(const TesselObject &object)
    {
        return {object.isEffectivelyLocked(), object.lockedKeysIncludingAncestors()};
    }

    /// A child's, from its parent's: the walk up the parents is made once for all the siblings.
    static LockState below(const TesselObject &child, const LockState &parent)
    {
        LockState state{parent.locked || child.isLocked(), parent.keys};
        const QStringList own = child.ownLockedKeys();
        if (own.isEmpty())
            return state;
        for (const QString &key : own)
            if (!state.keys.contains(key))
                state.keys.append(key);
        std::sort(state.keys.begin(), state.keys.end(),
            [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
        return state;
    }
};

/// The node of one object with the given children and lock state.
TesselNode nodeOf(const TesselObject &object, TesselNodeList children, LockState lock)
{
    TesselNode node;
    node.children = std::move(children);
    const TCDictionary &values = object.dictionary();
    // As `uuid()` reads it.
    const TCValue *storedID = values.findKey(TOKeys::id());
    node.id = storedID != nullptr ? storedID->text() : QString();
    const TCValue *storedName = values.findKey(TOKeys::name());
    node.name = storedName != nullptr && storedName->isText() ? storedName->text() : QStringLiteral("untitled");
    node.type = object.type();
    node.start = numberOrZero(values.findKey(TOKeys::start()));
    node.duration = numberOrZero(values.findKey(TOKeys::duration()));
    node.audioFile = textOrNone(values, TOKeys::audioFile());
    node.videoFile = textOrNone(values, TOKeys::videoFile());
    node.filePath = textOrNone(values, TOKeys::filePath());
    node.isLocked = object.isLocked();
    node.isEffectivelyLocked = lock.locked;
    node.lockedParameters = std::move(lock.keys);
    const TCValue *muted = values.findKey(TOKeys::muted());
    node.isMuted = muted != nullptr && (muted->isNumber() || muted->isBoolean()) && muted->boolValue();
    node.isMissingLinkedFile = TesselNode::linkedFileIsMissing(node.filePath);
    return node;
}

/// Whether a stored text reads as `text`, as `nodeOf` would copy it (none: `absent`).
bool readsAs(const TCValue *stored, const QString &text, QStringView absent = {})
{
    if (stored == nullptr)
        return text == absent;
    return stored->isText() ? stored->textView() == text : stored->text() == text;
}

bool readsAs(const TCDictionary &values, const TCKey &key, const std::optional<QString> &text)
{
    const TCValue *value = values.findKey(key);
    if (value == nullptr || !value->isText())
        return !text;
    return text && value->textView() == *text;
}

/// Whether the node `nodeOf` makes of a leaf with `lock` equals `stood`, its mute state too, read
/// without making it: an edit of many leaves mostly changes values their nodes do not show.
bool leafShowsAs(const TesselObject &object, const LockState &lock, const TesselNode &stood)
{
    const TCDictionary &values = object.dictionary();
    const TCValue *muted = values.findKey(TOKeys::muted());
    const bool isMuted = muted != nullptr && (muted->isNumber() || muted->isBoolean()) && muted->boolValue();
    const TCValue *storedName = values.findKey(TOKeys::name());
    if (!stood.children.isEmpty() || numberOrZero(values.findKey(TOKeys::start())) != stood.start
        || numberOrZero(values.findKey(TOKeys::duration())) != stood.duration || object.isLocked() != stood.isLocked
        || lock.locked != stood.isEffectivelyLocked || isMuted != stood.isMuted
        || !readsAs(values.findKey(TOKeys::id()), stood.id)
        || !(storedName != nullptr && storedName->isText() ? storedName->textView() == stood.name
                                                           : stood.name == u"untitled")
        || object.type() != stood.type || !readsAs(values, TOKeys::audioFile(), stood.audioFile)
        || !readsAs(values, TOKeys::videoFile(), stood.videoFile)
        || !readsAs(values, TOKeys::filePath(), stood.filePath) || lock.keys != stood.lockedParameters)
        return false;
    return TesselNode::linkedFileIsMissing(stood.filePath) == stood.isMissingLinkedFile;
}

} // namespace

// The forest builder: reuses a cached node while its object's subtree revision stands. The cache is
// updated in place: entries of what did not change stay as they are, and the entries of objects that
// left the tree are dropped at the end.
class TesselNodeForestBuilder
{
public:
    explicit TesselNodeForestBuilder(TesselNodeCache &cache)
        : m_cache(cache)
        , m_tracking(!cache.isEmpty())
    { }

    /// `from`: the object it was reached from, with that object's lock state.
    TesselNode build(
        const TesselObject &object, const TesselObject *from = nullptr, const LockState *fromLock = nullptr)
    {
        const quint64 revision = object.subtreeRevision();
        const QString id = object.uuid();
        if (m_tracking)
            m_touched.insert(id);
        LockState lock = lockOf(object, from, fromLock);
        std::optional<TesselNode> previous;
        quint64 previousRevision = 0;
        if (const auto found = m_cache.entries.constFind(id); found != m_cache.entries.constEnd()) {
            if (found->first == revision) {
                const TesselNode cached = found->second;
                std::optional<TesselNode> refreshed = refreshedLockState(object, cached, lock);
                if (!refreshed)
                    return cached;
                m_cache.entries.insert(id, {revision, *refreshed});
                return *refreshed;
            }
            previous = found->second;
            previousRevision = found->first;
        }
        if (previous)
            if (std::optional<TesselNode> patched = patchedNode(object, id, previousRevision, *previous, lock)) {
                m_cache.entries.insert(id, {revision, *patched});
                noteKind(*patched);
                return *patched;
            }
        const TesselObjectList &list = object.subObjects();
        const bool tracked = list.size() >= trackedChildCount;
        // The leaves of a large object have no entries: its track holds their nodes.
        std::optional<TrackedLeaves> leaves;
        if (tracked)
            leaves.emplace(m_cache.tracks.take(id), previous ? &previous->children : nullptr);
        const std::vector<const TesselObjectPtr *> ordered = chronologically(list);
        TesselNodeList children;
        children.reserve(static_cast<qsizetype>(ordered.size()));
        for (const TesselObjectPtr *child : ordered)
            children.append(tracked && (*child)->subObjects().empty()
                    ? trackedLeaf(*child, std::size_t(child - list.data()), object, lock, *leaves)
                    : build(**child, &object, &lock));
        leaves.reset();
        TesselNode node = nodeOf(object, std::move(children), std::move(lock));
        if (previous && m_tracking)
            noteLeavers(previous->children, node.children);
        m_cache.entries.insert(id, {revision, node});
        noteKind(node);
        if (list.size() >= trackedChildCount) {
            TesselNodeCache::ChildTrack track;
            track.children.reserve(list.size());
            track.revisions.reserve(list.size());
            for (const TesselObjectPtr &child : list) {
                track.children.emplace_back(child);
                track.revisions.push_back(child->subtreeRevision());
            }
            track.linksFiles = std::any_of(node.children.cbegin(), node.children.cend(),
                [](const TesselNode &child) { return child.filePath.has_value(); });
            track.positions.resize(list.size());
            for (std::size_t at = 0; at < ordered.size(); ++at)
                track.positions[std::size_t(ordered[at] - list.data())] = qsizetype(at);
            track.object = object.weak_from_this();
            track.valueRevision = object.valueRevision();
            track.derivedRevision = object.derivedRevision();
            m_cache.tracks.insert(id, std::move(track));
        } else if (!list.empty() && !m_cache.tracks.isEmpty()) {
            m_cache.tracks.remove(id);
        }
        return node;
    }

    /// Drops the entries of objects no longer in the tree and records the top level.
    void finish(QStringList topLevelIDs)
    {
        if (m_tracking) {
            const QSet<QString> present(topLevelIDs.begin(), topLevelIDs.end());
            for (const QString &id : std::as_const(m_cache.topLevelIDs))
                if (!present.contains(id))
                    m_leavers.append(id);
            for (const QString &id : std::as_const(m_leavers))
                drop(id);
        }
        m_cache.topLevelIDs = std::move(topLevelIDs);
    }

private:
    /// The nodes a large object's leaves had, by the previous track: the child at the same place
    /// in the list first, else the same object anywhere in it.
    class TrackedLeaves
    {
    public:
        TrackedLeaves(TesselNodeCache::ChildTrack track, const TesselNodeList *children)
            : m_track(std::move(track))
            , m_children(children && qsizetype(m_track.positions.size()) == children->size() ? children : nullptr)
        { }

        /// The node of the child at list index `i` while neither it nor its revision changed.
        const TesselNode *unchanged(const TesselObjectPtr &child, std::size_t i)
        {
            if (!m_children)
                return nullptr;
            std::size_t was = i;
            if (i >= m_track.children.size() || !same(m_track.children[i], child)) {
                if (!m_byObject) {
                    m_byObject.emplace();
                    m_byObject->reserve(qsizetype(m_track.children.size()));
                    for (std::size_t k = 0; k < m_track.children.size(); ++k)
                        if (const std::shared_ptr<const TesselObject> alive = m_track.children[k].lock())
                            m_byObject->insert(alive.get(), k);
                }
                const auto found = m_byObject->constFind(child.get());
                if (found == m_byObject->constEnd() || !same(m_track.children[*found], child))
                    return nullptr;
                was = *found;
            }
            if (m_track.revisions[was] != child->subtreeRevision())
                return nullptr;
            const TesselNode &node = m_children->at(m_track.positions[was]);
            return node.children.isEmpty() ? &node : nullptr;
        }

    private:
        static bool same(const std::weak_ptr<const TesselObject> &was, const TesselObjectPtr &is)
        {
            return !was.owner_before(is) && !is.owner_before(was);
        }

        TesselNodeCache::ChildTrack m_track;
        const TesselNodeList *m_children;
        std::optional<QHash<const TesselObject *, std::size_t>> m_byObject;
    };

    /// A leaf of a large object in a full build: its previous node while it stands, else made again.
    TesselNode trackedLeaf(const TesselObjectPtr &child, std::size_t i, const TesselObject &parent,
        const LockState &parentLock, TrackedLeaves &leaves)
    {
        LockState lock = lockOf(*child, &parent, &parentLock);
        if (const TesselNode *was = leaves.unchanged(child, i)) {
            std::optional<TesselNode> refreshed = refreshedLockState(*child, *was, lock);
            return refreshed ? std::move(*refreshed) : *was;
        }
        TesselNode node = nodeOf(*child, {}, std::move(lock));
        // An entry it had before it was a leaf of a large object goes with what lay below it.
        if (m_tracking && m_cache.entries.contains(node.id))
            m_leavers.append(node.id);
        noteKind(node);
        return node;
    }

    static LockState lockOf(const TesselObject &object, const TesselObject *from, const LockState *fromLock)
    {
        if (from && fromLock && object.superObject().get() == from)
            return LockState::below(object, *fromLock);
        return LockState::of(object);
    }

    /// Children from which an object's node keeps a track of them.
    static constexpr std::size_t trackedChildCount = 256;

    /// The node of a large object of which only a few children changed, from its previous node:
    /// the same children in the same list, and the object's own lock as before. The changed
    /// children's nodes are made again (and moved to their place by start), the others are reused
    /// without a look at their entries. None when the track does not fit.
    std::optional<TesselNode> patchedNode(const TesselObject &object, const QString &id, quint64 previousRevision,
        const TesselNode &previous, const LockState &lock)
    {
        if (!m_cache.tracks.contains(id))
            return std::nullopt;
        // Out of the table while the changed children are built: a large child's own track may grow
        // the table, which moves what it holds, and a reference into it would then point at nothing.
        TesselNodeCache::ChildTrack track = m_cache.tracks.take(id);
        const auto putBack = qScopeGuard([&] { m_cache.tracks.insert(id, std::move(track)); });
        const TesselObjectList &list = object.subObjects();
        if (list.size() != track.children.size() || qsizetype(list.size()) != previous.children.size()
            || lock.locked != previous.isEffectivelyLocked || lock.keys != previous.lockedParameters)
            return std::nullopt;
        const std::weak_ptr<const TesselObject> self = object.weak_from_this();
        const bool sameObject = !self.expired() && !self.owner_before(track.object) && !track.object.owner_before(self);
        // Every edit below the object counts one on its subtree revision and one on the child's it
        // went through; its own value edits count on both its revisions. Once the changed children
        // account for every count below, no other child changed: an edit of the list itself counts
        // on the object alone, so the account never closes then. A write of its duration, which
        // follows from the children, counts on the object alone too, but is counted apart.
        const quint64 own
            = object.valueRevision() - track.valueRevision + object.derivedRevision() - track.derivedRevision;
        const quint64 below = sameObject && object.subtreeRevision() >= previousRevision
                && object.valueRevision() >= track.valueRevision && object.derivedRevision() >= track.derivedRevision
                && object.subtreeRevision() - previousRevision >= own
            ? (object.subtreeRevision() - previousRevision) - own
            : ~quint64(0);
        const auto countOf = [&](std::size_t i) -> std::optional<quint64> {
            const quint64 now = list[i]->subtreeRevision();
            if (now < track.revisions[i])
                return std::nullopt;
            return now - track.revisions[i];
        };
        const auto sameChild = [&](std::size_t i) {
            const std::weak_ptr<const TesselObject> &was = track.children[i];
            return !was.owner_before(list[i]) && !list[i].owner_before(was);
        };

        std::vector<std::size_t> changed;
        // The children changed last time first: when they account for every count, no pass over
        // the others is needed.
        quint64 accounted = 0;
        bool closes = below != ~quint64(0);
        for (const std::size_t i : track.lastChanged) {
            const std::optional<quint64> count = i < list.size() && sameChild(i) ? countOf(i) : std::nullopt;
            if (!count) {
                closes = false;
                break;
            }
            accounted += *count;
            if (*count > 0)
                changed.push_back(i);
        }
        if (!closes || accounted != below) {
            changed.clear();
            accounted = 0;
            // Where the pass is bound to read most children (the count below is not known, or is
            // large), each child is first looked at by itself on several threads; the pass then
            // reads what they found.
            enum Look : unsigned char { unchanged, replaced, foreign, edited };
            const auto lookAt = [&](std::size_t i) {
                if (!sameChild(i))
                    return replacesLeafInPlace(*list[i], previous.children.at(track.positions[i])) ? replaced : foreign;
                return list[i]->subtreeRevision() != track.revisions[i] ? edited : unchanged;
            };
            std::vector<Look> looks;
            if (list.size() >= TCParallelPassThreshold && (below == ~quint64(0) || below >= TCParallelPassThreshold)) {
                looks.resize(list.size());
                TCParallelPass(list.size(), [&](std::size_t begin, std::size_t end) {
                    for (std::size_t i = begin; i < end; ++i)
                        looks[i] = lookAt(i);
                });
            }
            for (std::size_t i = 0; i < list.size(); ++i) {
                const Look look = looks.empty() ? lookAt(i) : looks[i];
                if (look == foreign)
                    return std::nullopt;
                if (look == replaced) {
                    changed.push_back(i);
                    closes = false;
                } else if (look == edited) {
                    changed.push_back(i);
                    const std::optional<quint64> count = countOf(i);
                    closes = closes && count;
                    accounted += count.value_or(0);
                    if (closes && accounted == below)
                        break;
                }
            }
        }
        // A child that lost its children leaves their entries behind: a full build drops them. Up to
        // here the track is as it was, so that build still reuses it.
        std::atomic<bool> lostChildren = false;
        TCParallelPass(changed.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end && !lostChildren.load(std::memory_order_relaxed); ++k)
                if (const std::size_t i = changed[k];
                    list[i]->subObjects().empty() && !previous.children.at(track.positions[i]).children.isEmpty())
                    lostChildren = true;
        });
        if (lostChildren)
            return std::nullopt;
        // Each entry of the track by itself.
        TCParallelPass(changed.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k)
                if (const std::size_t i = changed[k]; !sameChild(i))
                    track.children[i] = list[i];
        });
        track.lastChanged = changed;
        track.valueRevision = object.valueRevision();
        track.derivedRevision = object.derivedRevision();

        TesselNodeList children = previous.children;
        // (list index, its node made again): a child that shows what its node showed keeps that node,
        // and the chunk it is in stays shared.
        std::vector<std::pair<std::size_t, TesselNode>> made;
        made.reserve(changed.size());
        TCParallelTouch(made.data(), changed.size() * sizeof(made.front()));
        bool reordered = false;
        // A leaf's node reads its own object and nothing else: those of many changed leaves are made
        // on several threads at once, while this one waits on them (and so nothing edits meanwhile).
        std::vector<std::optional<TesselNode>> leaves;
        leaves.reserve(changed.size());
        TCParallelTouch(leaves.data(), changed.size() * sizeof(leaves.front()));
        leaves.resize(changed.size());
        const auto makeLeaves = [&](std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k)
                if (const std::size_t i = changed[k]; list[i]->subObjects().empty())
                    leaves[k] = leafNodeOf(*list[i], self, lock, previous.children.at(track.positions[i]));
        };
        // In chunks that the caller takes too while the pool's threads are busy with other work.
        if (changed.size() >= parallelLeafCount)
            TCParallelPass(changed.size(), makeLeaves);
        else
            makeLeaves(0, changed.size());
        for (std::size_t k = 0; k < changed.size(); ++k) {
            const std::size_t i = changed[k];
            const TesselNode &stood = previous.children.at(track.positions[i]);
            std::optional<TesselNode> node;
            if (!list[i]->subObjects().empty()) {
                node = build(*list[i], &object, &lock);
            } else if (leaves[k]) {
                node = std::move(leaves[k]);
                noteKind(*node);
            }
            track.revisions[i] = list[i]->subtreeRevision();
            if (!node)
                continue;
            reordered = reordered || node->start != stood.start;
            track.linksFiles = track.linksFiles || node->filePath.has_value();
            made.emplace_back(i, std::move(*node));
        }
        // A linked file may have gone since: every reused node with a file looks again.
        for (qsizetype at = 0; track.linksFiles && at < children.size(); ++at)
            if (children.at(at).filePath) {
                TesselNode checked = children.at(at).withMissingFileRechecked();
                if (checked.isMissingLinkedFile != children.at(at).isMissingLinkedFile)
                    children[at] = std::move(checked);
            }
        if (!reordered && made.size() <= list.size() / 8) {
            for (auto &[i, node] : made)
                children[track.positions[i]] = std::move(node);
            return nodeOf(object, std::move(children), lock);
        }
        if (made.size() > list.size() / 8)
            return nodeOf(object, remade(children, made, track, reordered), lock);

        // Each changed node in its old place, then along to where its start puts it (equal starts
        // in list order, as a full build orders them): the nodes between move by one, no others.
        std::vector<std::size_t> listIndexAt(list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            listIndexAt[std::size_t(track.positions[i])] = i;
        for (auto &[i, node] : made)
            children[track.positions[i]] = std::move(node);
        const auto before = [&](qsizetype a, qsizetype b) {
            const double startA = children.at(a).start;
            const double startB = children.at(b).start;
            return startA < startB || (startA == startB && listIndexAt[std::size_t(a)] < listIndexAt[std::size_t(b)]);
        };
        const auto swapAt = [&](qsizetype a, qsizetype b) {
            children.swapItemsAt(a, b);
            std::swap(listIndexAt[std::size_t(a)], listIndexAt[std::size_t(b)]);
            track.positions[listIndexAt[std::size_t(a)]] = a;
            track.positions[listIndexAt[std::size_t(b)]] = b;
        };
        // Until every changed node stands between neighbours in order: the others keep their order
        // among themselves, so then all do.
        for (bool moved = true; moved;) {
            moved = false;
            for (const std::size_t i : changed) {
                qsizetype at = track.positions[i];
                while (at > 0 && before(at, at - 1)) {
                    swapAt(at, at - 1);
                    --at;
                    moved = true;
                }
                while (at + 1 < children.size() && before(at + 1, at)) {
                    swapAt(at, at + 1);
                    ++at;
                    moved = true;
                }
            }
        }
        return nodeOf(object, std::move(children), lock);
    }

    /// The children with many of them made again, as a new list rather than a write into each
    /// shared chunk. Reordered, they are sorted again as a full build sorts them.
    static TesselNodeList remade(const TesselNodeList &children, std::vector<std::pair<std::size_t, TesselNode>> &made,
        TesselNodeCache::ChildTrack &track, bool reordered)
    {
        const std::size_t count = std::size_t(children.size());
        // Per place among the children, the made node to put there (its index in `made`, plus one).
        std::vector<std::size_t> madeAt(count, 0);
        for (std::size_t k = 0; k < made.size(); ++k)
            madeAt[std::size_t(track.positions[made[k].first])] = k + 1;
        TesselNodeList list;
        list.reserve(qsizetype(count));
        const auto take = [&](std::size_t at) {
            if (madeAt[at])
                list.append(std::move(made[madeAt[at] - 1].second));
            else
                list.append(children.at(qsizetype(at)));
        };
        if (!reordered) {
            for (std::size_t at = 0; at < count; ++at)
                take(at);
            return list;
        }
        // (start, list index) in list order, sorted stably by start alone: the order of `chronologically`.
        std::vector<std::pair<double, std::size_t>> keyed;
        keyed.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = std::size_t(track.positions[i]);
            keyed.emplace_back(madeAt[at] ? made[madeAt[at] - 1].second.start : children.at(qsizetype(at)).start, i);
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (std::size_t to = 0; to < count; ++to)
            take(std::size_t(track.positions[keyed[to].second]));
        for (std::size_t to = 0; to < count; ++to)
            track.positions[keyed[to].second] = qsizetype(to);
        return list;
    }

    /// Whether `child`, another object than the one that stood in its place, took that one's id
    /// and, as it, holds nothing: a function's result standing in for its event.
    static bool replacesLeafInPlace(const TesselObject &child, const TesselNode &stood)
    {
        return child.subObjects().empty() && stood.children.isEmpty() && child.uuid() == stood.id;
    }

    /// The node of a changed child holding nothing (the track holds it, not an entry). None when it
    /// shows all that `stood`, the node in its place, shows (the mute state too): that node stays.
    /// Reads the child alone, on any thread.
    static std::optional<TesselNode> leafNodeOf(const TesselObject &child,
        const std::weak_ptr<const TesselObject> &parent, const LockState &parentLock, const TesselNode &stood)
    {
        LockState lock = child.isSubObjectOf(parent) ? LockState::below(child, parentLock) : LockState::of(child);
        if (leafShowsAs(child, lock, stood))
            return std::nullopt;
        TesselNode node = nodeOf(child, {}, std::move(lock));
        if (node == stood && node.isMuted == stood.isMuted)
            return std::nullopt;
        return node;
    }

    /// Changed leaves from which their nodes are made on several threads.
    static constexpr std::size_t parallelLeafCount = 4096;

    /// The reused node with its lock and file flag brought up to date; none when both stand. When the
    /// lock changed, the nodes below take the new inherited lock too (their own revisions did not move).
    std::optional<TesselNode> refreshedLockState(
        const TesselObject &object, const TesselNode &cached, const LockState &lock)
    {
        const bool locked = lock.locked;
        const QStringList &keys = lock.keys;
        const bool lockChanged = locked != cached.isEffectivelyLocked || keys != cached.lockedParameters;
        std::optional<TesselNode> node;
        if (lockChanged)
            node = cached.withLockState(locked, keys);
        if (cached.filePath) {
            const TesselNode &current = node ? *node : cached;
            TesselNode checked = current.withMissingFileRechecked();
            if (checked.isMissingLinkedFile != current.isMissingLinkedFile)
                node = std::move(checked);
        }
        if (!lockChanged || cached.children.isEmpty())
            return node;
        const std::vector<const TesselObjectPtr *> ordered = chronologically(object.subObjects());
        if (static_cast<qsizetype>(ordered.size()) != cached.children.size())
            return node;
        TesselNodeList children = cached.children;
        bool childChanged = false;
        for (qsizetype i = 0; i < cached.children.size(); ++i) {
            const TesselObject &child = **ordered[static_cast<std::size_t>(i)];
            const TesselNode &old = cached.children.at(i);
            if (child.uuid() != old.id)
                return node;
            if (std::optional<TesselNode> refreshed = refreshedLockState(child, old, lockOf(child, &object, &lock))) {
                if (ordered.size() < trackedChildCount || !child.subObjects().empty())
                    m_cache.entries.insert(old.id, {child.subtreeRevision(), *refreshed});
                children[i] = std::move(*refreshed);
                childChanged = true;
            }
        }
        if (childChanged)
            node->children = std::move(children);
        return node;
    }

    void noteLeavers(const TesselNodeList &before, const TesselNodeList &after)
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
        if (m_touched.contains(id))
            return;
        // A leaf of a large object has no entry, yet may be an alias.
        m_cache.aliasIDs.remove(id);
        const auto found = m_cache.entries.constFind(id);
        if (found == m_cache.entries.constEnd())
            return;
        const TesselNodeList children = found->second.children;
        m_cache.entries.erase(found);
        m_cache.tracks.remove(id);
        for (const TesselNode &child : children)
            drop(child.id);
    }

    void noteKind(const TesselNode &node)
    {
        if (node.type == u"Alias" || node.type == u"AliasSequence")
            m_cache.aliasIDs.insert(node.id);
    }

    TesselNodeCache &m_cache;
    const bool m_tracking;
    QSet<QString> m_touched;
    QStringList m_leavers;
};

TesselNode TesselNodeBuilder::node(const TesselObject &object)
{
    TesselNodeList children;
    for (const TesselObjectPtr *child : chronologically(object.subObjects()))
        children.append(node(**child));
    return nodeOf(object, std::move(children), LockState::of(object));
}

QList<TesselNode> TesselNodeBuilder::forest(const TesselDocumentModel &model)
{
    QList<TesselNode> nodes;
    nodes.reserve(static_cast<qsizetype>(model.objects().size()));
    for (const TesselObjectPtr &root : model.objects())
        nodes.append(node(*root));
    return nodes;
}

std::pair<QList<TesselNode>, TesselNodeCache> TesselNodeBuilder::incrementalForest(
    const TesselDocumentModel &model, TesselNodeCache old)
{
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

TesselForestInTurns::TesselForestInTurns(TesselNodeCache cache)
    : m_cache(std::move(cache))
    , m_builder(std::make_unique<TesselNodeForestBuilder>(m_cache))
{ }

TesselForestInTurns::~TesselForestInTurns() = default;

bool TesselForestInTurns::buildUntil(
    const TesselDocumentModel &model, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    // One object at least per call, however short the time.
    const TesselObjectList &roots = model.objects();
    while (m_nodes.size() < qsizetype(roots.size())) {
        m_nodes.append(m_builder->build(*roots[std::size_t(m_nodes.size())]));
        m_topLevelIDs.append(m_nodes.constLast().id);
        if (deadline && std::chrono::steady_clock::now() >= *deadline)
            return m_nodes.size() == qsizetype(roots.size());
    }
    return true;
}

std::pair<QList<TesselNode>, TesselNodeCache> TesselForestInTurns::take()
{
    m_builder->finish(std::move(m_topLevelIDs));
    m_builder.reset();
    return {std::move(m_nodes), std::move(m_cache)};
}

TesselNodeCache TesselForestInTurns::abandon()
{
    m_builder.reset();
    return std::move(m_cache);
}
