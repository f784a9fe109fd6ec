/*
 * Builds the two event lists of playback from the strips and prepares again only what has changed.
 * cachedDispatchableEvents holds the events of each strip gathered, cachedPlayableEvents those of
 * the audible strips. gatherIfNeeded compares a key of the inputs and, when it differs, has
 * gatherPlayableEvents reuse whole strips first and single leaves next. gatherAhead does the same
 * leaf walks beforehand in slices bounded by a deadline, and the gathering picks up its finished
 * or half-done walks. Records move between preparedLeaves, a walk and the new map, so each step
 * that takes them must pass them on or drop them.
 */
#include "TesselApp/Playback/DocumentPlayback.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselObjectDataCache.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <algorithm>
#include <set>
#include <unordered_set>

namespace {

// Walks depth first and adds an object before its children, so `found` is in tree order.
// playbackPreparationContext relies on that order when names repeat. An object whose name is not
// text is added with an empty name.
void scanMedia(const TesselObjectPtr &object, std::vector<std::pair<MediaEntry, TesselObjectPtr>> &found)
{
    const QString type = object->getType();
    for (const QLatin1StringView mediaType : {QLatin1StringView("AudioFile"), QLatin1StringView("VideoFile")}) {
        if (type != mediaType)
            continue;
        const TCValue name = object->valueForKey(u"name");
        found.emplace_back(
            MediaEntry{object.get(), QString(mediaType), name.isText() ? name.text() : QString()}, object);
    }
    for (const TesselObjectPtr &child : object->subObjects())
        scanMedia(child, found);
}

/// A list of a gathering, built over the same list of the last one. While every strip so far
/// lies where it lay then, the old list stays in place and only the ranges of strips prepared
/// again are written; from the first strip that moved on, events are moved into a new list.
class EventListBuilder
{
public:
    // `inPlace` may be true only if `old` still has the layout that the callers' ranges refer to.
    EventListBuilder(std::vector<PlayableEvent> &&old, bool inPlace)
        : m_old(std::move(old))
        , m_inPlace(inPlace)
    { }

    std::size_t size() const { return m_inPlace ? m_length : m_out.size(); }
    /// Copies of `count` events at `first` of the old list, which neither `keep` nor `put` has
    /// taken or written yet.
    std::vector<PlayableEvent> old(std::size_t first, std::size_t count) const
    {
        // Ranges are cut to the list: 5 events at 8 of 10 give 2, and a start of 12 gives none.
        first = std::min(first, m_old.size());
        const auto begin = m_old.begin() + static_cast<std::ptrdiff_t>(first);
        return {begin, begin + static_cast<std::ptrdiff_t>(std::min(count, m_old.size() - first))};
    }
    /// Takes over `count` events at `first` of the old list.
    void keep(std::size_t first, std::size_t count)
    {
        // In place only if the range begins where the new list ends so far. After keep(0, 3) and
        // keep(3, 2) the length is 5; keep(7, 2) then has to leave the place, because a strip that
        // held events 5 and 6 is gone or has changed its size.
        if (m_inPlace && first == m_length) {
            m_length += count;
            return;
        }
        leaveThePlace();
        const auto begin = m_old.begin() + static_cast<std::ptrdiff_t>(first);
        m_out.insert(m_out.end(), std::make_move_iterator(begin),
            std::make_move_iterator(begin + static_cast<std::ptrdiff_t>(count)));
    }
    /// Adds fresh events, over a strip's old range when they fill it exactly: `events` then holds
    /// the events they replaced, for the caller to let go of.
    void put(std::vector<PlayableEvent> &events, std::optional<std::pair<std::size_t, std::size_t>> oldRange)
    {
        // Both position and count must match. With another count, writing here would run into the
        // next strip's old events, which may still be wanted.
        if (m_inPlace && oldRange && oldRange->first == m_length && oldRange->second == events.size()) {
            std::swap_ranges(events.begin(), events.end(), m_old.begin() + static_cast<std::ptrdiff_t>(m_length));
            m_length += events.size();
            return;
        }
        leaveThePlace();
        m_out.insert(m_out.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
        // Left empty, so the caller can tell that no replaced events came back.
        events.clear();
    }
    std::vector<PlayableEvent> take()
    {
        if (!m_inPlace)
            return std::move(m_out);
        // Events behind the length belonged to strips that no longer follow, and are cut off.
        m_old.erase(m_old.begin() + static_cast<std::ptrdiff_t>(m_length), m_old.end());
        return std::move(m_old);
    }

private:
    // Moves out only the part already settled. Old events behind it stay untouched in m_old, so
    // later calls of `keep` and `old` can still read them by their old positions.
    void leaveThePlace()
    {
        if (!m_inPlace)
            return;
        // The old size serves as an estimate of the new one and spares most regrowth.
        m_out.reserve(m_old.size());
        m_out.insert(m_out.end(), std::make_move_iterator(m_old.begin()),
            std::make_move_iterator(m_old.begin() + static_cast<std::ptrdiff_t>(m_length)));
        m_inPlace = false;
    }

    std::vector<PlayableEvent> m_old;
    std::vector<PlayableEvent> m_out;
    bool m_inPlace;
    // How many events at the front of m_old already belong to the new list. It counts only while
    // m_inPlace is true; afterwards m_out has the size.
    std::size_t m_length = 0;
};

// Types are compared exactly; a layer that shows an object of another type is left out of
// playback.
bool isPlaybackSequence(const TesselObject &object)
{
    const QString type = object.getType();
    return type == u"TesselObject" || type == u"AliasSequence";
}

} // namespace

// Changes when either the pool's structure or the document's edit revision does. Both the cached
// leaves and the key of the event lists depend on it.
TreeRevision DocumentPlayback::treeRevision() const
{
    return {m_document.pool().structureRevision(), m_document.editRevision};
}

// The settings as one flat list that can be compared as a whole. It goes into the cache key as
// well as the preparation context, so a setting that shapes events but is absent here would not
// cause a new gathering when it changes. Entries have no labels, so their order must stay fixed.
QStringList DocumentPlayback::playbackSettings() const
{
    const DocumentSettings &s = m_document.settings();
    return {QString::number(s.automationRateAudio), QString::number(s.automationRateVideo),
        QString::number(s.automationRateMIDI), QString::number(s.automationRateOSC),
        QString::number(s.automationRateDMX), QString::number(s.defaultMIDIChannel), s.defaultMIDIMessage,
        QString::number(s.defaultMIDIControllerNumber), s.defaultMIDIValueSource,
        QString::number(s.midiVelocityFloorDB), QString::number(s.midiVelocityCeilingDB), s.defaultOSCIPAddress,
        QString::number(s.defaultOSCPort), s.defaultOSCAddress, s.defaultOSCValueSource, s.defaultDMXTransport,
        s.defaultDMXSerialDevice, s.defaultDMXIPAddress, QString::number(s.defaultDMXPort),
        QString::number(s.defaultDMXUniverse), QString::number(s.defaultDMXChannel), s.defaultDMXValueSource,
        s.defaultShellKind, s.panLaw, s.videoPreviewCacheLocation, s.videoPreviewCacheFormat,
        QString::number(s.videoPreviewMaxWidth)};
}

PlaybackPreparationContext DocumentPlayback::playbackPreparationContext()
{
    PlaybackPreparationContext context;
    context.strips = m_document.strips().strips();
    context.settings = playbackSettings();
    context.outputSetup = m_document.viewState().outputSetup();
    context.cacheDirectory = TesselObjectDataCache::directoryURL(m_document.currentDocumentURL());
    context.csoundPatchRevision = csoundPatchRevision;

    // Filled anew on each call, so the scans of roots that have left the model are dropped when it
    // replaces mediaScans.
    std::unordered_map<const TesselObject *, MediaScan> scans;
    for (const TesselObjectPtr &root : m_document.model().objects()) {
        const TesselObject &rootObject = *root;
        const quint64 revision = rootObject.subtreeRevision();
        const auto previous = mediaScans.find(&rootObject);
        MediaScan scan;
        // The revision alone is not enough: the map is keyed by address, and a new root may be
        // allocated where a deleted one lay. The weak pointer still locking to this object shows
        // that the scan is its own.
        if (previous != mediaScans.end() && previous->second.revision == revision
            && previous->second.root.lock().get() == &rootObject) {
            scan = std::move(previous->second);
        } else {
            scan.root = root;
            scan.revision = revision;
            scanMedia(root, scan.found);
        }
        for (const auto &[entry, object] : scan.found) {
            context.media.push_back(entry);
            QHash<QString, TesselObjectPtr> &byName = context.mediaTable[entry.type];
            // The first object of a type and name wins the table, while context.media lists the
            // duplicates too. With two audio files named "kick", a lookup by name finds the one
            // that comes first in the tree.
            if (!byName.contains(entry.name))
                byName.insert(entry.name, object);
        }
        scans.emplace(root.get(), std::move(scan));
    }
    mediaScans = std::move(scans);
    return context;
}

// Gives the childless objects below `object` in tree order. For a container with a and a group of
// b and c this is a, b, c. Lists are remembered by uuid and forgotten together as soon as the tree
// revision changes.
TesselObjectList DocumentPlayback::leaves(const TesselObjectPtr &object)
{
    const TreeRevision revision = treeRevision();
    if (cachedLeavesRevision != revision) {
        cachedLeaves.clear();
        cachedLeavesRevision = revision;
    }
    // A childless object is its own leaf: nothing to remember.
    if (object->subObjects().empty())
        return {object};
    const QString uuid = object->uuid();
    if (const auto found = cachedLeaves.constFind(uuid); found != cachedLeaves.cend())
        return *found;
    TesselObjectList result;
    for (const TesselObjectPtr &child : object->subObjects()) {
        if (child->subObjects().empty()) {
            result.push_back(child);
            continue;
        }
        // The recursion also stores the list of each nested container, so a group shown by another
        // strip is not walked a second time.
        const TesselObjectList below = leaves(child);
        result.insert(result.end(), below.begin(), below.end());
    }
    cachedLeaves.insert(uuid, result);
    return result;
}

// Keeps the layers whose object exists and is a playback sequence, in strip order. Each layer
// returned has an objectID, and callers dereference it without checking again.
QList<StripLayer> DocumentPlayback::playbackLayers(const Strip &strip)
{
    QList<StripLayer> layers;
    for (const StripLayer &layer : strip.layers) {
        if (layer.containerType == u"TimeGrid" || !layer.objectID)
            continue;
        const TesselObjectPtr object = m_document.objectIndex().value(*layer.objectID);
        if (object && isPlaybackSequence(*object))
            layers.append(layer);
    }
    return layers;
}

TesselObjectList DocumentPlayback::playbackLayerObjects(const Strip &strip)
{
    TesselObjectList objects;
    for (const StripLayer &layer : playbackLayers(strip))
        if (TesselObjectPtr object = m_document.objectIndex().value(*layer.objectID))
            objects.push_back(std::move(object));
    return objects;
}

TesselObjectList DocumentPlayback::playbackLeaves(const Strip &strip)
{
    return leavesOfLayerObjects(playbackLayerObjects(strip));
}

TesselObjectList DocumentPlayback::leavesOfLayerObjects(const TesselObjectList &objects)
{
    // One layer: its leaves cannot repeat.
    if (objects.size() == 1)
        return leaves(objects.front());
    // A leaf shown through several layers is played once, at its first place: layers with a, b and
    // b, c give a, b, c.
    TesselObjectList result;
    QSet<QString> taken;
    for (const TesselObjectPtr &object : objects) {
        for (const TesselObjectPtr &leaf : leaves(object)) {
            const QString uuid = leaf->uuid();
            if (taken.contains(uuid))
                continue;
            taken.insert(uuid);
            result.push_back(leaf);
        }
    }
    return result;
}

PlayableEvent DocumentPlayback::playableEvent(const TesselObject &leaf, const Strip &strip)
{
    // A duration that is missing or not a number counts as 0; the event is still made.
    const TCValue duration = leaf.valueForKey(u"duration");
    return PlayableEvent::eventWithObjectID(leaf.uuid(), strip.id, leaf.absoluteStart(),
        duration.isNumber() ? duration.realValue() : 0,
        playableValues(leaf, strip.playerKind.value_or(QString()), strip));
}

// Returns the dispatchable events and writes the audible ones to `playable`. The cached lists are
// moved out and stay empty until the caller stores the results. Leaf records still wanted move
// from `reusing` to `kept`, and the caller discards what stays behind. `ahead` may be null; walks
// found in it are used up.
std::vector<PlayableEvent> DocumentPlayback::gatherPlayableEvents(const PlaybackPreparationContext &context,
    std::map<QString, PreparedLeafMap> &reusing, std::map<QString, PreparedLeafMap> &kept,
    std::vector<PlayableEvent> &playable, std::map<QString, StripGathering> *ahead)
{
    const auto current = std::make_shared<LeafPreparation>(context.mediaTable);
    preparation = current;
    // A whole strip's events are taken over from the lists of the last gathering, which its record
    // points into; the lists must be the ones that gathering left.
    const bool listsAsLeft = cachedDispatchableEvents.size() == preparedStripsEventCounts.first
        && cachedPlayableEvents.size() == preparedStripsEventCounts.second;
    // While playing, the strips whose events change keep their events of the last tick's list;
    // the whole list is kept when some of its events lie outside the strips' known ranges.
    DispatchSnapshot *snapshot = dispatchSnapshot && !dispatchSnapshot->whole ? &*dispatchSnapshot : nullptr;
    if (snapshot) {
        std::size_t covered = 0;
        for (const auto &[id, strip] : preparedStrips)
            covered += strip->eventCount;
        if (!listsAsLeft || covered != cachedDispatchableEvents.size()) {
            // Copied here because the list is moved into the builder a few lines below.
            snapshot->whole = cachedDispatchableEvents;
            snapshot = nullptr;
        }
    }
    std::set<QString> seen;
    EventListBuilder events(std::move(cachedDispatchableEvents), listsAsLeft);
    EventListBuilder playing(std::move(cachedPlayableEvents), listsAsLeft);
    cachedDispatchableEvents.clear();
    cachedPlayableEvents.clear();
    std::map<QString, std::shared_ptr<PreparedStrip>> keptStrips;
    const QSet<QString> audible = audibleStripIDs();
    for (const Strip &strip : m_document.strips().strips()) {
        if (!strip.playerKind || *strip.playerKind == u"dmx")
            continue;
        const QString &kind = *strip.playerKind;
        const bool isAudible = audible.contains(strip.id);
        // A strip that is not audible is gathered only for the kinds that override mute. Its
        // events go to the dispatchable list and not to the playable one.
        if (!isAudible && !kindsOverridingMute().contains(kind))
            continue;
        const bool csound = kind == u"csound";
        const TesselObjectList shown = playbackLayerObjects(strip);
        // If the lists are not as left, the ranges in the strip records mean nothing, so each
        // strip is treated as having no earlier record. Its leaf records can still be reused.
        const auto previousStrip = listsAsLeft ? preparedStrips.find(strip.id) : preparedStrips.end();
        if (snapshot)
            seen.insert(strip.id);
        if (!csound && previousStrip != preparedStrips.end() && previousStrip->second->isCurrent(shown, m_document)) {
            // A strip whose shown subtrees and dependencies are unchanged keeps all its events.
            PreparedStrip &was = *previousStrip->second;
            // Read before `keep` moves the end on. If the strip before this one grew from 3 events
            // to 5, this one now starts at 5 instead of 3.
            const std::size_t firstEvent = events.size();
            const std::size_t firstPlayable = playing.size();
            events.keep(was.firstEvent, was.eventCount);
            if (isAudible)
                playing.keep(was.firstPlayable, was.eventCount);
            // Overwritten only after both `keep` calls, which need the positions in the old lists.
            was.firstEvent = firstEvent;
            was.firstPlayable = firstPlayable;
            keptStrips.emplace(strip.id, previousStrip->second);
            // The leaf records go along even though they were not consulted: when one leaf changes
            // later, the others can still be reused.
            if (const auto leavesEntry = reusing.find(strip.id); leavesEntry != reusing.end())
                kept[strip.id] = std::move(leavesEntry->second);
            continue;
        }
        std::optional<std::pair<std::size_t, std::size_t>> oldRange, oldPlayableRange;
        if (previousStrip != preparedStrips.end()) {
            oldRange.emplace(previousStrip->second->firstEvent, previousStrip->second->eventCount);
            oldPlayableRange.emplace(previousStrip->second->firstPlayable, previousStrip->second->eventCount);
        }
        // The first replacement since the snapshot was taken wins, so a second gathering before
        // the next tick does not overwrite the events of the last one. A strip without an earlier
        // range gets an empty list. This has to precede `put`, which may swap the old events out.
        if (snapshot && !snapshot->replaced.contains(strip.id))
            snapshot->replaced.emplace(
                strip.id, oldRange ? events.old(oldRange->first, oldRange->second) : std::vector<PlayableEvent>());
        // A strip walked ahead has its events and records ready: only its lists are put in place here.
        StripGathering walk = ahead && ahead->contains(strip.id)
            ? std::move(ahead->at(strip.id))
            : beginStripGathering(strip, shown, isAudible, reusing);
        // Without a deadline the walk goes on to its end. For a walk already finished ahead, the
        // call returns at once.
        std::size_t walked = 0;
        continueStripGathering(walk, strip, *current, std::nullopt, walked);
        std::vector<PlayableEvent> &stripEvents = walk.events;
        const std::size_t firstEvent = events.size();
        const std::size_t firstPlayable = playing.size();
        // Read now, since `put` may leave stripEvents empty or with the old events in it.
        const std::size_t eventCount = stripEvents.size();
        if (isAudible) {
            // A walk begun as not audible collected no playable events. The full list is the same
            // set, and it must be copied before `put` takes it.
            if (!walk.audible)
                walk.playable = stripEvents;
            playing.put(walk.playable, oldPlayableRange);
        }
        events.put(stripEvents, oldRange);
        // The events replaced in place, and the records of leaves the strip no longer plays, are
        // freed a slice at a time: at once, a large strip's would hold this turn.
        for (std::vector<PlayableEvent> *replaced : {&walk.playable, &stripEvents})
            if (!replaced->empty())
                droppedEvents.push_back(std::move(*replaced));
        if (!walk.unwalkedRecords.empty())
            droppedLeaves.push_back(std::move(walk.unwalkedRecords));
        // A strip with a leaf that cannot be reused gets no strip record and is walked again next
        // time. The records of its other leaves are still kept below.
        if (walk.everyLeafKept) {
            walk.record->firstEvent = firstEvent;
            walk.record->firstPlayable = firstPlayable;
            walk.record->eventCount = eventCount;
            keptStrips.emplace(strip.id, std::move(walk.record));
        }
        if (!walk.leafRecords.empty())
            kept[strip.id] = std::move(walk.leafRecords);
    }
    // Strips let go keep their events of then too: one back before the next tick is no new one.
    if (snapshot)
        for (const auto &[id, strip] : preparedStrips)
            if (!seen.contains(id) && !snapshot->replaced.contains(id))
                snapshot->replaced.emplace(id, events.old(strip->firstEvent, strip->eventCount));
    preparedStrips = std::move(keptStrips);
    // Taken before take() moves the lists out. The next gathering compares these counts with the
    // cached lists before it trusts the strip ranges.
    preparedStripsEventCounts = {events.size(), playing.size()};
    preparation.reset();
    playable = playing.take();
    return events.take();
}

// Sets up a walk without visiting a leaf. It moves the strip's records out of `reusing`, so a walk
// that is given up has to hand them back, as abandonGatheringAhead does. A csound strip neither
// takes nor makes records.
DocumentPlayback::StripGathering DocumentPlayback::beginStripGathering(
    const Strip &strip, const TesselObjectList &shown, bool audible, std::map<QString, PreparedLeafMap> &reusing)
{
    StripGathering walk;
    walk.csound = strip.playerKind == u"csound";
    walk.audible = audible;
    walk.record = std::make_shared<PreparedStrip>();
    walk.record->shown = PreparedStrip::shownObjects(shown);
    walk.everyLeafKept = !walk.csound;
    // The records of the strip's last gathering move to the new map as their leaves are walked.
    if (const auto previous = reusing.find(strip.id); !walk.csound && previous != reusing.end())
        walk.unwalkedRecords = std::move(previous->second);
    walk.leaves = leavesOfLayerObjects(shown);
    if (!walk.csound)
        walk.leafRecords.reserve(walk.leaves.size());
    // A leaf gives one event at most, so the leaf count is an upper bound.
    walk.events.reserve(walk.leaves.size());
    if (audible)
        walk.playable.reserve(walk.leaves.size());
    return walk;
}

// Walks on from walk.next and returns false when the deadline stops it, with walk.next at the
// first leaf not yet done, so that the next call resumes there. A leaf with a current record
// reuses it; others are prepared anew.
bool DocumentPlayback::continueStripGathering(StripGathering &walk, const Strip &strip, LeafPreparation &current,
    std::optional<std::chrono::steady_clock::time_point> deadline, std::size_t &walked)
{
    // The strip's record collects the dependencies of its leaves, each pair of object and id once,
    // so the strip can later be checked without going through its leaves.
    const auto noteDependencies = [&](const PreparedLeaf &prepared) {
        for (const PreparedLeaf::Dependency &dependency : prepared.dependencies)
            if (walk.noted.emplace(dependency.object.lock().get(), dependency.id).second)
                walk.record->dependencies.push_back(dependency);
    };
    const auto add = [&](PlayableEvent event) {
        if (walk.audible)
            walk.playable.push_back(event);
        walk.events.push_back(std::move(event));
    };
    for (; walk.next < walk.leaves.size(); ++walk.next) {
        // The clock is read only at every 128th leaf, counted across strips through `walked`. A
        // turn with fewer leaves left, say 100, finishes them even if the deadline has passed.
        if (deadline && ++walked % 128 == 0 && std::chrono::steady_clock::now() >= *deadline)
            return false;
        const TesselObjectPtr &leaf = walk.leaves[walk.next];
        ++walkedLeafCount;
        if (!walk.csound)
            if (const auto found = walk.unwalkedRecords.find(leaf.get()); found != walk.unwalkedRecords.end()) {
                if (found->second->isCurrent(*leaf, m_document)) {
                    // A muted leaf has a record without an event. It is kept as well, which spares
                    // preparing the leaf again.
                    if (found->second->event)
                        add(*found->second->event);
                    noteDependencies(*found->second);
                    // Moves the map node itself without copying the record. What remains in
                    // unwalkedRecords at the end belongs to leaves the strip no longer plays.
                    walk.leafRecords.insert(walk.unwalkedRecords.extract(found));
                    continue;
                }
                // Out of date: dropped here so that it is not mistaken for the record of a leaf
                // still to be walked.
                walk.unwalkedRecords.erase(found);
            }
        FreshLeaf made = prepareLeaf(leaf, strip, current, !walk.csound);
        if (made.record) {
            noteDependencies(*made.record);
            walk.leafRecords.insert_or_assign(leaf.get(), std::move(made.record));
        } else {
            // No record means that nothing could tell later whether this leaf is still current, so
            // the strip cannot be taken over whole.
            walk.everyLeafKept = false;
        }
        if (made.event)
            add(std::move(*made.event));
    }
    return true;
}

DocumentPlayback::FreshLeaf DocumentPlayback::prepareLeaf(
    const TesselObjectPtr &leaf, const Strip &strip, LeafPreparation &current, bool keeping)
{
    std::vector<ValueChainEntry> chain = ObjectTreeQueries::valueChain(*leaf);
    current.beginLeaf();
    FreshLeaf made;
    // A muted leaf makes no event, but may still get a record below.
    if (!ObjectTreeQueries::isEffectivelyMuted(*leaf))
        made.event = playableEvent(*leaf, strip);
    ++preparedLeafCount;
    // `current` is read only after the event has been built, so `reusable` and `dependencies` are
    // as that work left them for this leaf.
    if (keeping && current.reusable) {
        made.record = std::make_shared<PreparedLeaf>();
        made.record->leaf = leaf;
        made.record->chain = std::move(chain);
        made.record->dependencies = current.dependencies;
        made.record->event = made.event;
    }
    return made;
}

// Frees dropped records and events one by one and returns true once both queues are empty. The
// clock is read at every 256th item. After a false return the rest stays queued for the next call.
bool DocumentPlayback::freeDroppedAhead(std::chrono::steady_clock::time_point deadline)
{
    std::size_t freed = 0;
    const auto due = [&] { return ++freed % 256 == 0 && std::chrono::steady_clock::now() >= deadline; };
    for (; !droppedLeaves.empty(); droppedLeaves.pop_back())
        for (PreparedLeafMap &dropped = droppedLeaves.back(); !dropped.empty();) {
            dropped.erase(dropped.begin());
            if (due())
                return false;
        }
    for (; !droppedEvents.empty(); droppedEvents.pop_back())
        for (std::vector<PlayableEvent> &dropped = droppedEvents.back(); !dropped.empty();) {
            // Taken from the back, so no remaining event has to be shifted.
            dropped.pop_back();
            if (due())
                return false;
        }
    return true;
}

// Prepares the next gathering in slices. True means that gatherIfNeeded can run now with little
// left to do; false asks for another turn. Progress is kept in gatheringAhead, so calls may be any
// time apart.
bool DocumentPlayback::gatherAhead(std::chrono::steady_clock::time_point deadline)
{
    if (!freeDroppedAhead(deadline))
        return false;
    PlayableEventsCacheKey key{treeRevision(), m_document.strips().strips(), playbackSettings(), csoundPatchRevision,
        TesselObjectDataCache::directoryURL(m_document.currentDocumentURL())};
    // The lists are already up to date, so there is nothing to walk.
    if (cachedPlayableEventsKey && *cachedPlayableEventsKey == key)
        return true;
    if (!gatheringAhead || gatheringAhead->key != key || gatheringAhead->context != preparedContextRevision) {
        // Giving up the old walk comes first: its records return to preparedLeaves, where adopting
        // a changed context can still drop them.
        abandonGatheringAhead();
        adoptPreparationContext(playbackPreparationContext(), true);
        // The revision is read after the context is adopted, which may have raised it.
        gatheringAhead = GatheringAhead{std::move(key), preparedContextRevision, 0, {}};
    }
    GatheringAhead &ahead = *gatheringAhead;
    const auto current = std::make_shared<LeafPreparation>(preparedContext->mediaTable);
    preparation = current;
    const QList<Strip> &strips = m_document.strips().strips();
    const QSet<QString> audible = audibleStripIDs();
    // The lists the strip records point into: as the gathering checks them.
    const bool listsAsLeft = cachedDispatchableEvents.size() == preparedStripsEventCounts.first
        && cachedPlayableEvents.size() == preparedStripsEventCounts.second;
    // Counts this call only. After a long walk has passed the last strip the result is false; the
    // next call finds nothing left to walk, and 0 is below any positive limit, so it returns true.
    std::size_t walked = 0;
    // The index lives in gatheringAhead and stays at the strip the deadline interrupted.
    for (; ahead.strip < strips.size(); ++ahead.strip) {
        const Strip &strip = strips[ahead.strip];
        if (!strip.playerKind || *strip.playerKind == u"dmx")
            continue;
        const bool isAudible = audible.contains(strip.id);
        if (!isAudible && !kindsOverridingMute().contains(*strip.playerKind))
            continue;
        auto walk = ahead.strips.find(strip.id);
        // A walk found here was begun in an earlier turn and is resumed.
        if (walk == ahead.strips.end()) {
            const TesselObjectList shown = playbackLayerObjects(strip);
            // A strip the gathering takes over whole needs no walk.
            if (const auto kept = preparedStrips.find(strip.id); listsAsLeft && strip.playerKind != u"csound"
                && kept != preparedStrips.end() && kept->second->isCurrent(shown, m_document))
                continue;
            walk = ahead.strips.emplace(strip.id, beginStripGathering(strip, shown, isAudible, preparedLeaves)).first;
        }
        if (!continueStripGathering(walk->second, strip, *current, deadline, walked)) {
            preparation.reset();
            return false;
        }
    }
    preparation.reset();
    // After a long walk the gathering waits for the next turn; after a short one it fits in this.
    return walked < gatheringAfterWalkLimit;
}

void DocumentPlayback::abandonGatheringAhead()
{
    if (!gatheringAhead)
        return;
    // Each record is checked against its leaf where it is used: those made, kept or not walked yet
    // stand. What the next walk does not take is freed a slice per turn, as what a new context lets
    // go of: a large piece's records and events went at once here, holding the window.
    const auto letGo = [this](PreparedLeafMap &records) {
        if (!records.empty())
            droppedLeaves.push_back(std::move(records));
    };
    for (auto &[id, walk] : gatheringAhead->strips) {
        for (std::vector<PlayableEvent> *made : {&walk.events, &walk.playable})
            if (!made->empty())
                droppedEvents.push_back(std::move(*made));
        // Usually empty, as the walk took the strip's records with it. If there are records here
        // after all, they stay and those of the walk are let go.
        PreparedLeafMap &records = preparedLeaves[id];
        if (!records.empty()) {
            letGo(walk.leafRecords);
            letGo(walk.unwalkedRecords);
            continue;
        }
        // The smaller map joins the larger one; a record the larger one held for the same leaf
        // stays behind.
        PreparedLeafMap &larger
            = walk.leafRecords.size() >= walk.unwalkedRecords.size() ? walk.leafRecords : walk.unwalkedRecords;
        PreparedLeafMap &smaller = &larger == &walk.leafRecords ? walk.unwalkedRecords : walk.leafRecords;
        // Costs only as much as the smaller map: with 900 records walked and 100 not, 100 nodes
        // move.
        larger.merge(smaller);
        records = std::move(larger);
        letGo(smaller);
    }
    gatheringAhead.reset();
}

// Makes `context` the current one and drops the records that no longer fit it. With the same
// inputs nothing changes, not even the revision, so a walk ahead stays valid. With `freeLater` the
// records are queued for freeDroppedAhead; otherwise they are freed at once.
void DocumentPlayback::adoptPreparationContext(PlaybackPreparationContext &&context, bool freeLater)
{
    if (preparedContext && preparedContext->sameInputs(context))
        return;
    ++preparedContextRevision;
    const auto letGo = [&](PreparedLeafMap &leaves) {
        if (freeLater && !leaves.empty())
            droppedLeaves.push_back(std::move(leaves));
    };
    // If only the cache directory differs, just the video strips lose their records; other strips
    // keep theirs.
    if (preparedContext && preparedContext->sameInputsBesideCacheDirectory(context)) {
        for (const Strip &strip : context.strips) {
            if (strip.playerKind != PlayerKindVideo)
                continue;
            if (const auto found = preparedLeaves.find(strip.id); found != preparedLeaves.end()) {
                letGo(found->second);
                preparedLeaves.erase(found);
            }
            preparedStrips.erase(strip.id);
        }
    } else {
        for (auto &[strip, leaves] : preparedLeaves)
            letGo(leaves);
        preparedLeaves.clear();
        preparedStrips.clear();
    }
    preparedContext = std::move(context);
}

// Brings both event lists up to date and returns early if the key of the inputs is unchanged.
// Readers of the cached lists call it first, as audioBouncePlan does.
void DocumentPlayback::gatherIfNeeded()
{
    ++gatherIfNeededCount;
    PlayableEventsCacheKey key{treeRevision(), m_document.strips().strips(), playbackSettings(), csoundPatchRevision,
        TesselObjectDataCache::directoryURL(m_document.currentDocumentURL())};
    if (cachedPlayableEventsKey && *cachedPlayableEventsKey == key)
        return;
    // Done before the context is adopted, so that records handed back can still be dropped with
    // the rest.
    if (gatheringAhead && gatheringAhead->key != key)
        abandonGatheringAhead();
    adoptPreparationContext(playbackPreparationContext(), false);
    // The context holds inputs the key lacks, such as the output setup, so a walk ahead can match
    // the key and still belong to an earlier context.
    if (gatheringAhead && gatheringAhead->context != preparedContextRevision)
        abandonGatheringAhead();
    std::map<QString, PreparedLeafMap> kept;
    std::vector<PlayableEvent> playable;
    std::vector<PlayableEvent> events = gatherPlayableEvents(
        *preparedContext, preparedLeaves, kept, playable, gatheringAhead ? &gatheringAhead->strips : nullptr);
    gatheringAhead.reset();
    // Records still in the old map belong to strips no longer gathered, and go with it.
    preparedLeaves = std::move(kept);
    // Started only when something waits to be freed, and left alone if it is already active.
    if ((!droppedEvents.empty() || !droppedLeaves.empty()) && !continuedPlaybackPreparation.isActive())
        continuedPlaybackPreparation.start();
    cachedPlayableEventsKey = std::move(key);
    // The strip records point into these two lists by position, so they are stored exactly as
    // gathered. Reordering or trimming them elsewhere would invalidate the ranges.
    cachedPlayableEvents = std::move(playable);
    cachedDispatchableEvents = std::move(events);
    ++playableEventsRebuildCountSinceHeartbeat;
    ++playableEventsBuildCount;
}
