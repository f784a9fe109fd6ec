#include "TesselApp/Pool/TesselNodeBuilder.h"

#include <TesselCore/ObjectModel/TOKeys.h>
#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCParallelChunks.h>

#include <QtCore/QSet>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <tuple>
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

    ~TesselNodeForestBuilder() { putBackPending(); }
    TesselNodeForestBuilder(const TesselNodeForestBuilder &) = delete;
    TesselNodeForestBuilder &operator=(const TesselNodeForestBuilder &) = delete;

    /// When the builds from now on stop a patch of a large object, to take it up in a later one.
    void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline)
    {
        m_deadline = deadline;
        m_suspended = false;
    }
    /// Whether the last build stopped at the deadline: what it answered is no node, and the next
    /// build of the same object goes on from there.
    bool suspended() const { return m_suspended; }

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
        if (previous) {
            std::optional<TesselNode> patched = patchedNode(object, id, previousRevision, *previous, lock);
            if (m_suspended)
                return {};
            if (patched) {
                m_cache.entries.insert(id, {revision, *patched});
                noteKind(*patched);
                return *patched;
            }
        }
        const TesselObjectList &list = object.subObjects();
        const bool tracked = list.size() >= trackedChildCount;
        // The leaves of a large object have no entries: its track holds their nodes.
        std::optional<TrackedLeaves> leaves;
        const bool hadTrack = tracked && m_cache.tracks.contains(id);
        if (tracked)
            leaves.emplace(m_cache.tracks.take(id), previous ? &previous->children : nullptr);
        const std::vector<const TesselObjectPtr *> ordered = chronologically(list);
        TesselNodeList children;
        children.reserve(static_cast<qsizetype>(ordered.size()));
        for (const TesselObjectPtr *child : ordered) {
            children.append(tracked && (*child)->subObjects().empty()
                    ? trackedLeaf(*child, std::size_t(child - list.data()), object, lock, *leaves)
                    : build(**child, &object, &lock));
            if (m_suspended) {
                // The children built so far stand in the cache; the entry and the track stay as
                // they were, for the build that goes on.
                if (hadTrack)
                    m_cache.tracks.insert(id, leaves->track());
                return {};
            }
        }
        if (leaves)
            retire(leaves->track().children);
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
            dropTrack(id);
        }
        return node;
    }

    /// Drops the entries of objects no longer in the tree and records the top level.
    void finish(QStringList topLevelIDs)
    {
        // A patch left pending is of an object the build no longer met.
        putBackPending();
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

        /// The track as it was taken.
        TesselNodeCache::ChildTrack track() { return std::move(m_track); }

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

    /// A patch under way (`patchedNode`), kept between calls when the deadline cuts it short. Its
    /// track is out of the table and, until the last step writes it, as the node it goes with left
    /// it: a patch let go puts it back as it was, and the next build of the object patches again.
    struct Patch
    {
        enum class Step { recent, scan, lost, leaves, made, files, place, done };

        /// The object's subtree, value and derived revisions.
        static std::tuple<quint64, quint64, quint64> revisionsOf(const TesselObject &object)
        {
            return {object.subtreeRevision(), object.valueRevision(), object.derivedRevision()};
        }

        /// Whether the patch still fits the object: nothing changed in it or above it since it began.
        bool fits(const TesselObject &object, quint64 previousEntryRevision, const LockState &objectLock) const
        {
            const std::weak_ptr<const TesselObject> now = object.weak_from_this();
            return !now.owner_before(self) && !self.owner_before(now) && revisionsOf(object) == began
                && previousEntryRevision == previousRevision && objectLock.locked == lock.locked
                && objectLock.keys == lock.keys;
        }

        std::weak_ptr<const TesselObject> self;
        std::tuple<quint64, quint64, quint64> began;
        quint64 previousRevision = 0;
        TesselNode previous;
        LockState lock;
        TesselNodeCache::ChildTrack track;
        quint64 below = 0;

        Step step = Step::recent;
        /// Where the step stands in what it goes through.
        std::size_t next = 0;
        std::vector<std::size_t> changed;
        quint64 accounted = 0;
        bool closes = false;
        bool parallelLooks = false;
        /// Per changed child, its node made again when it is a leaf that shows anything else now:
        /// few of many, so each has a place of its own rather than one in a table of every node.
        std::vector<std::unique_ptr<TesselNode>> leaves;
        /// Per changed child, its subtree revision as its node was made.
        std::vector<quint64> revisions;
        std::vector<std::pair<std::size_t, TesselNode>> made;
        QStringList madeAliasIDs;
        bool reordered = false;
        bool linksFiles = false;
        TesselNodeList children;
        /// The many-changed case: per place among the children, the made node for it (index plus one),
        /// the order by start when reordered, and the list as far as it is made.
        std::vector<std::size_t> madeAt;
        std::vector<std::pair<double, std::size_t>> keyed;
        TesselNodeList remade;
    };

    /// Children (or changed children) a patch goes through between two looks at the deadline.
    static constexpr std::size_t patchSlice = 4096;

    bool outOfTime() const { return m_deadline && std::chrono::steady_clock::now() >= *m_deadline; }

    /// The node of a large object of which only a few children changed, from its previous node:
    /// the same children in the same list, and the object's own lock as before. The changed
    /// children's nodes are made again (and moved to their place by start), the others are reused
    /// without a look at their entries. None when the track does not fit, or when the deadline
    /// passed first (`m_suspended`): the patch is kept, and the next build of the object goes on
    /// with it while it fits.
    std::optional<TesselNode> patchedNode(const TesselObject &object, const QString &id, quint64 previousRevision,
        const TesselNode &previous, const LockState &lock)
    {
        std::unique_ptr<Patch> patch;
        if (const auto pending = m_pending.find(id); pending != m_pending.end()) {
            patch = std::move(pending->second);
            m_pending.erase(pending);
            if (!patch->fits(object, previousRevision, lock)) {
                m_cache.tracks.insert(id, std::move(patch->track));
                patch.reset();
            }
        }
        if (!patch) {
            patch = beganPatch(object, id, previousRevision, previous, lock);
            if (!patch)
                return std::nullopt;
        }
        return advance(patch, object, id);
    }

    std::unique_ptr<Patch> beganPatch(const TesselObject &object, const QString &id, quint64 previousRevision,
        const TesselNode &previous, const LockState &lock)
    {
        if (!m_cache.tracks.contains(id))
            return nullptr;
        auto patch = std::make_unique<Patch>();
        Patch &p = *patch;
        // Out of the table while the changed children are built: a large child's own track may grow
        // the table, which moves what it holds, and a reference into it would then point at nothing.
        p.track = m_cache.tracks.take(id);
        const TesselObjectList &list = object.subObjects();
        if (list.size() != p.track.children.size() || qsizetype(list.size()) != previous.children.size()
            || lock.locked != previous.isEffectivelyLocked || lock.keys != previous.lockedParameters) {
            m_cache.tracks.insert(id, std::move(p.track));
            return nullptr;
        }
        p.self = object.weak_from_this();
        p.began = Patch::revisionsOf(object);
        p.previousRevision = previousRevision;
        p.previous = previous;
        p.lock = lock;
        const bool sameObject
            = !p.self.expired() && !p.self.owner_before(p.track.object) && !p.track.object.owner_before(p.self);
        // Every edit below the object counts one on its subtree revision and one on the child's it
        // went through; its own value edits count on both its revisions. Once the changed children
        // account for every count below, no other child changed: an edit of the list itself counts
        // on the object alone, so the account never closes then. A write of its duration, which
        // follows from the children, counts on the object alone too, but is counted apart.
        const TesselNodeCache::ChildTrack &track = p.track;
        const quint64 own
            = object.valueRevision() - track.valueRevision + object.derivedRevision() - track.derivedRevision;
        p.below = sameObject && object.subtreeRevision() >= previousRevision
                && object.valueRevision() >= track.valueRevision && object.derivedRevision() >= track.derivedRevision
                && object.subtreeRevision() - previousRevision >= own
            ? (object.subtreeRevision() - previousRevision) - own
            : ~quint64(0);
        p.closes = p.below != ~quint64(0);
        p.linksFiles = track.linksFiles;
        p.children = previous.children;
        return patch;
    }

    /// The patch's steps from where it stands, a slice at a time until the deadline.
    std::optional<TesselNode> advance(std::unique_ptr<Patch> &patch, const TesselObject &object, const QString &id)
    {
        Patch &p = *patch;
        TesselNodeCache::ChildTrack &track = p.track;
        const TesselObjectList &list = object.subObjects();
        const std::weak_ptr<const TesselObject> &self = p.self;
        const TesselNode &previous = p.previous;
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
        const auto giveUp = [&]() -> std::optional<TesselNode> {
            m_cache.tracks.insert(id, std::move(track));
            return std::nullopt;
        };
        const auto suspend = [&]() -> std::optional<TesselNode> {
            m_suspended = true;
            m_pending.emplace(id, std::move(patch));
            return std::nullopt;
        };
        const auto toStep = [&](Patch::Step step) {
            p.step = step;
            p.next = 0;
        };
        // Slices [p.next, end) of a step by `body(from, to)`; false when the deadline came first, or
        // when the body stopped the step (answering false, with `p.next` where it stopped).
        const auto sliced = [&](std::size_t end, const auto &body) {
            while (p.next < end) {
                const std::size_t to = std::min(end, p.next + patchSlice);
                if (!body(p.next, to))
                    return false;
                p.next = to;
                if (p.next < end && outOfTime())
                    return false;
            }
            return true;
        };

        // The children changed last time first: when they account for every count, no pass over
        // the others is needed.
        if (p.step == Patch::Step::recent) {
            const std::vector<std::size_t> &recent = track.lastChanged;
            const bool through = !p.closes || sliced(recent.size(), [&](std::size_t from, std::size_t to) {
                for (std::size_t k = from; k < to; ++k) {
                    const std::size_t i = recent[k];
                    const std::optional<quint64> count = i < list.size() && sameChild(i) ? countOf(i) : std::nullopt;
                    if (!count) {
                        p.closes = false;
                        return false;
                    }
                    p.accounted += *count;
                    if (*count > 0)
                        p.changed.push_back(i);
                }
                return true;
            });
            if (!through && p.closes)
                return suspend();
            if (!p.closes || p.accounted != p.below) {
                p.changed.clear();
                p.accounted = 0;
                // Where the pass is bound to read most children (the count below is not known, or is
                // large), each child is first looked at by itself on several threads; the pass then
                // reads what they found.
                p.parallelLooks = list.size() >= TCParallelPassThreshold
                    && (p.below == ~quint64(0) || p.below >= TCParallelPassThreshold);
                toStep(Patch::Step::scan);
            } else {
                toStep(Patch::Step::lost);
            }
        }
        if (p.step == Patch::Step::scan) {
            enum Look : unsigned char { unchanged, replaced, foreign, edited };
            const auto lookAt = [&](std::size_t i) {
                if (!sameChild(i))
                    return replacesLeafInPlace(*list[i], previous.children.at(track.positions[i])) ? replaced : foreign;
                return list[i]->subtreeRevision() != track.revisions[i] ? edited : unchanged;
            };
            bool foundForeign = false;
            bool accountedFor = false;
            std::vector<Look> looks;
            const bool through = sliced(list.size(), [&](std::size_t from, std::size_t to) {
                if (p.parallelLooks) {
                    looks.resize(to - from);
                    TCParallelPass(to - from, [&](std::size_t begin, std::size_t end) {
                        for (std::size_t k = begin; k < end; ++k)
                            looks[k] = lookAt(from + k);
                    });
                }
                for (std::size_t i = from; i < to; ++i) {
                    const Look look = p.parallelLooks ? looks[i - from] : lookAt(i);
                    if (look == foreign) {
                        foundForeign = true;
                        return false;
                    }
                    if (look == replaced) {
                        p.changed.push_back(i);
                        p.closes = false;
                    } else if (look == edited) {
                        p.changed.push_back(i);
                        const std::optional<quint64> count = countOf(i);
                        p.closes = p.closes && count;
                        p.accounted += count.value_or(0);
                        if (p.closes && p.accounted == p.below) {
                            accountedFor = true;
                            return false;
                        }
                    }
                }
                return true;
            });
            if (foundForeign)
                return giveUp();
            if (!through && !accountedFor)
                return suspend();
            toStep(Patch::Step::lost);
        }
        // A child that lost its children leaves their entries behind: a full build drops them. Up to
        // here the track is as it was, so that build still reuses it.
        if (p.step == Patch::Step::lost) {
            std::atomic<bool> lostChildren = false;
            const bool through = sliced(p.changed.size(), [&](std::size_t from, std::size_t to) {
                TCParallelPass(to - from, [&](std::size_t begin, std::size_t end) {
                    for (std::size_t k = from + begin; k < from + end && !lostChildren.load(std::memory_order_relaxed);
                        ++k)
                        if (const std::size_t i = p.changed[k]; list[i]->subObjects().empty()
                            && !previous.children.at(track.positions[i]).children.isEmpty())
                            lostChildren = true;
                });
                return !lostChildren;
            });
            if (lostChildren)
                return giveUp();
            if (!through)
                return suspend();
            toStep(Patch::Step::leaves);
            // A leaf's node reads its own object and nothing else: those of many changed leaves are
            // made on several threads at once, while this one waits on them (and so nothing edits
            // meanwhile).
            p.leaves.resize(p.changed.size());
        }
        if (p.step == Patch::Step::leaves) {
            const LockState &lock = p.lock;
            const auto makeLeaves = [&](std::size_t first, std::size_t last) {
                for (std::size_t k = first; k < last; ++k)
                    if (const std::size_t i = p.changed[k]; list[i]->subObjects().empty())
                        if (std::optional<TesselNode> made
                            = leafNodeOf(*list[i], self, lock, previous.children.at(track.positions[i])))
                            p.leaves[k] = std::make_unique<TesselNode>(std::move(*made));
            };
            const bool through = sliced(p.changed.size(), [&](std::size_t from, std::size_t to) {
                // In chunks that the caller takes too while the pool's threads are busy with other work.
                if (p.changed.size() >= parallelLeafCount)
                    TCParallelPass(to - from, [&](std::size_t begin, std::size_t end) {
                        makeLeaves(from + begin, from + end);
                    });
                else
                    makeLeaves(from, to);
                return true;
            });
            if (!through)
                return suspend();
            toStep(Patch::Step::made);
            // (list index, its node made again): a child that shows what its node showed keeps that
            // node, and the chunk it is in stays shared.
            const std::size_t remade
                = std::size_t(std::count_if(p.leaves.begin(), p.leaves.end(), [](const auto &leaf) { return bool(leaf); }));
            p.made.reserve(remade);
            TCParallelTouch(p.made.data(), remade * sizeof(p.made.front()));
            p.revisions.resize(p.changed.size());
        }
        if (p.step == Patch::Step::made) {
            bool childSuspended = false;
            const bool through = sliced(p.changed.size(), [&](std::size_t from, std::size_t to) {
                for (std::size_t k = from; k < to; ++k) {
                    const std::size_t i = p.changed[k];
                    const TesselNode &stood = previous.children.at(track.positions[i]);
                    std::optional<TesselNode> node;
                    if (!list[i]->subObjects().empty()) {
                        node = build(*list[i], &object, &p.lock);
                        if (m_suspended) {
                            // Built again next time, going on with what it began.
                            p.next = k;
                            childSuspended = true;
                            return false;
                        }
                    } else if (p.leaves[k]) {
                        node = std::move(*p.leaves[k]);
                        p.leaves[k].reset();
                        if (isAlias(*node))
                            p.madeAliasIDs.append(node->id);
                    }
                    p.revisions[k] = list[i]->subtreeRevision();
                    if (!node)
                        continue;
                    p.reordered = p.reordered || node->start != stood.start;
                    p.linksFiles = p.linksFiles || node->filePath.has_value();
                    p.made.emplace_back(i, std::move(*node));
                }
                return true;
            });
            if (childSuspended || !through)
                return suspend();
            p.leaves = std::vector<std::unique_ptr<TesselNode>>();
            toStep(Patch::Step::files);
        }
        // A linked file may have gone since: every reused node with a file looks again.
        if (p.step == Patch::Step::files) {
            TesselNodeList &children = p.children;
            const bool through = !p.linksFiles
                || sliced(std::size_t(children.size()), [&](std::size_t from, std::size_t to) {
                       for (qsizetype at = qsizetype(from); at < qsizetype(to); ++at)
                           if (children.at(at).filePath) {
                               TesselNode checked = children.at(at).withMissingFileRechecked();
                               if (checked.isMissingLinkedFile != children.at(at).isMissingLinkedFile)
                                   children[at] = std::move(checked);
                           }
                       return true;
                   });
            if (!through)
                return suspend();
            toStep(Patch::Step::place);
            if (p.made.size() > list.size() / 8)
                beginRemade(p);
        }
        // The children with many of them made again, as a new list rather than a write into each
        // shared chunk.
        if (p.step == Patch::Step::place) {
            if (p.made.size() > list.size() / 8 && !sliced(p.madeAt.size(), [&](std::size_t from, std::size_t to) {
                    for (std::size_t at = from; at < to; ++at)
                        takeRemade(p, p.reordered ? std::size_t(track.positions[p.keyed[at].second]) : at);
                    return true;
                }))
                return suspend();
            toStep(Patch::Step::done);
        }

        // The last step, in one piece: the track is written, so that it goes with the node.
        std::vector<std::weak_ptr<const TesselObject>> &retired = m_cache.retired;
        const std::size_t retiredFrom = retired.size();
        retired.resize(retiredFrom + p.changed.size());
        TCParallelPass(p.changed.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k)
                if (const std::size_t i = p.changed[k]; !sameChild(i)) {
                    retired[retiredFrom + k] = std::move(track.children[i]);
                    track.children[i] = list[i];
                }
        });
        for (std::size_t k = 0; k < p.changed.size(); ++k)
            track.revisions[p.changed[k]] = p.revisions[k];
        track.lastChanged = std::move(p.changed);
        track.valueRevision = object.valueRevision();
        track.derivedRevision = object.derivedRevision();
        track.linksFiles = p.linksFiles;
        for (const QString &alias : std::as_const(p.madeAliasIDs))
            m_cache.aliasIDs.insert(alias);
        TesselNode node = nodeOf(object, placed(p, list.size()), p.lock);
        m_cache.tracks.insert(id, std::move(track));
        return node;
    }

    /// The changed nodes in their places among the children, the track's positions with them.
    static TesselNodeList placed(Patch &p, std::size_t count)
    {
        TesselNodeCache::ChildTrack &track = p.track;
        TesselNodeList &children = p.children;
        if (p.made.size() > count / 8) {
            // Reordered, they are sorted again as a full build sorts them.
            if (p.reordered)
                for (std::size_t to = 0; to < count; ++to)
                    track.positions[p.keyed[to].second] = qsizetype(to);
            return std::move(p.remade);
        }
        if (!p.reordered) {
            for (auto &[i, node] : p.made)
                children[track.positions[i]] = std::move(node);
            return std::move(children);
        }
        // Each changed node in its old place, then along to where its start puts it (equal starts
        // in list order, as a full build orders them): the nodes between move by one, no others.
        std::vector<std::size_t> listIndexAt(count);
        for (std::size_t i = 0; i < count; ++i)
            listIndexAt[std::size_t(track.positions[i])] = i;
        for (auto &[i, node] : p.made)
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
            for (const std::size_t i : track.lastChanged) {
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
        return std::move(children);
    }

    /// What the new list of many made nodes is made from: where each made node goes and, when
    /// reordered, (start, list index) in list order, sorted stably by start alone, the order of
    /// `chronologically`.
    static void beginRemade(Patch &p)
    {
        const std::size_t count = std::size_t(p.children.size());
        p.madeAt.assign(count, 0);
        for (std::size_t k = 0; k < p.made.size(); ++k)
            p.madeAt[std::size_t(p.track.positions[p.made[k].first])] = k + 1;
        p.remade.reserve(qsizetype(count));
        if (!p.reordered)
            return;
        p.keyed.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = std::size_t(p.track.positions[i]);
            p.keyed.emplace_back(
                p.madeAt[at] ? p.made[p.madeAt[at] - 1].second.start : p.children.at(qsizetype(at)).start, i);
        }
        std::stable_sort(p.keyed.begin(), p.keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    }

    /// Appends the node for the place `at` among the previous children to the new list.
    static void takeRemade(Patch &p, std::size_t at)
    {
        if (p.madeAt[at])
            p.remade.append(std::move(p.made[p.madeAt[at] - 1].second));
        else
            p.remade.append(p.children.at(qsizetype(at)));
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
        dropTrack(id);
        for (const TesselNode &child : children)
            drop(child.id);
    }

    void dropTrack(const QString &id)
    {
        if (const auto track = m_cache.tracks.find(id); track != m_cache.tracks.end()) {
            retire(std::move(track->children));
            m_cache.tracks.erase(track);
        }
    }

    void retire(std::vector<std::weak_ptr<const TesselObject>> &&children)
    {
        std::vector<std::weak_ptr<const TesselObject>> &retired = m_cache.retired;
        if (retired.empty())
            retired = std::move(children);
        else
            std::move(children.begin(), children.end(), std::back_inserter(retired));
    }

    static bool isAlias(const TesselNode &node) { return node.type == u"Alias" || node.type == u"AliasSequence"; }

    void noteKind(const TesselNode &node)
    {
        if (isAlias(node))
            m_cache.aliasIDs.insert(node.id);
    }

    /// The tracks of the patches under way go back to the table as they were.
    void putBackPending()
    {
        for (auto &[id, patch] : m_pending)
            m_cache.tracks.insert(id, std::move(patch->track));
        m_pending.clear();
    }

    TesselNodeCache &m_cache;
    const bool m_tracking;
    QSet<QString> m_touched;
    QStringList m_leavers;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    bool m_suspended = false;
    std::map<QString, std::unique_ptr<Patch>> m_pending;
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
    old.retired.clear();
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
    // One object, or a share of the patch of one, at least per call, however short the time.
    const TesselObjectList &roots = model.objects();
    m_builder->setDeadline(deadline);
    while (m_nodes.size() < qsizetype(roots.size())) {
        TesselNode node = m_builder->build(*roots[std::size_t(m_nodes.size())]);
        if (m_builder->suspended())
            return false;
        m_nodes.append(std::move(node));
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
