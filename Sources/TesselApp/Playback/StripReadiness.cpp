#include "TesselApp/Playback/DocumentPlayback.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselPlayback/AudioFilePlayer.h"
#include "TesselPlayback/CsoundPlayer.h"
#include "TesselPlayback/DMXPlayer.h"
#include "TesselPlayback/MIDIPlayer.h"
#include "TesselPlayback/OSCPlayer.h"
#include "TesselPlayback/ShellPlayer.h"
#include "TesselPlayback/TesselMIDIDevices.h"
#include "TesselPlayback/VideoPlayer.h"

#include <Layout/EventLoopPass.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

/// The groups of events that cannot play, in the order their first events came: consecutive
/// events mostly share a group, so the last one is tried before the look-up.
class DocumentPlayback::UnreadyTally
{
public:
    /// One more event of `layer` lacking `detail`; `line` names it, asked only for a group's first.
    template <class Line> void note(const QString &layer, const QString &detail, const Line &line)
    {
        if (!m_groups.isEmpty() && m_groups.back().layer == layer && m_groups.back().detail == detail) {
            ++m_groups.back().count;
            return;
        }
        const auto found = m_places.constFind({layer, detail});
        if (found != m_places.constEnd()) {
            ++m_groups[*found].count;
            return;
        }
        m_places.insert({layer, detail}, m_groups.size());
        m_groups.append({layer, detail, 1, line()});
    }
    void add(const QList<UnreadyEvents> &groups)
    {
        for (const UnreadyEvents &group : groups) {
            const auto found = m_places.constFind({group.layer, group.detail});
            if (found != m_places.constEnd()) {
                m_groups[*found].count += group.count;
                continue;
            }
            m_places.insert({group.layer, group.detail}, m_groups.size());
            m_groups.append(group);
        }
    }
    const QList<UnreadyEvents> &groups() const { return m_groups; }
    QList<UnreadyEvents> take()
    {
        m_places.clear();
        return std::exchange(m_groups, {});
    }

private:
    QList<UnreadyEvents> m_groups;
    QHash<std::pair<QString, QString>, qsizetype> m_places;
};

QStringList DocumentPlayback::missingEventRequirements(const QString &kind, const PlayableEvent &event)
{
    if (kind == PlayerKindAudioFile)
        return AudioFilePlayer::missingEventRequirements(event);
    if (kind == PlayerKindMIDI)
        return MIDIPlayer::missingEventRequirements(event);
    if (kind == PlayerKindOSC)
        return OSCPlayer::missingEventRequirements(event);
    if (kind == PlayerKindShell)
        return ShellPlayer::missingEventRequirements(event);
    if (kind == PlayerKindCsound)
        return CsoundPlayer::missingEventRequirements(event);
    if (kind == PlayerKindDMX)
        return DMXPlayer::missingEventRequirements(event);
    if (kind == PlayerKindVideo)
        return VideoPlayer::missingEventRequirements(event);
    return {};
}

QStringList DocumentPlayback::missingSetupRequirements(const QString &kind, const PlayableEvent &event) const
{
    if (kind == PlayerKindMIDI && missingMIDIPort)
        return {*missingMIDIPort};
    if (kind == PlayerKindAudioFile) {
        // The linked-file watch has looked at every file the objects link: no disk is read here.
        const TCValue *path = event.values().find(u"filePath");
        if (path != nullptr && path->isText() && m_document.pool().lastMissingLinkedPaths.contains(path->text()))
            return {QStringLiteral("a readable audio file at ") + path->text()};
    }
    return {};
}

void DocumentPlayback::setMIDIDestinationID(std::optional<qint32> destination)
{
    if (destination == midiDestinationID)
        return;
    midiDestinationID = destination;
    noteReadinessSetupChange();
}

void DocumentPlayback::noteReadinessSetupChange()
{
    ++readinessSetupRevision;
    noteReadinessEdit();
}

/// A count of the readiness under way: what it has counted so far, where it stands, and what it
/// counts over (the gathering it began on).
struct DocumentPlayback::ReadinessCount
{
    ReadinessCacheKey key;
    qint64 gathering = 0;
    std::size_t events = 0;
    QHash<QString, StripReadiness> readiness;
    QHash<QString, QString> kinds;
    std::map<std::size_t, std::pair<QString, std::shared_ptr<PreparedStrip>>> ranges;
    std::map<QString, RecordReadiness> byRecord;
    UnreadyTally unready;
    std::size_t next = 0;
    /// The events of one parent in one strip stand in one layer, unless the event is itself what a
    /// layer shows: the label is worked out once for them, and a line only for a group's first.
    QHash<std::pair<QString, const TesselObject *>, QString> labels;
    QHash<QString, QSet<QString>> shownByLayers;
    /// Where the record being counted starts, while its events take more than one slice, and what
    /// it has counted of them.
    std::optional<std::size_t> record;
    std::size_t recordNext = 0;
    StripReadiness recordCounts;
    UnreadyTally recordLines;
};

void DocumentPlayback::refreshReadinessIfNeeded()
{
    ReadinessCacheKey key = currentReadinessKey();
    if (cachedReadinessKey && *cachedReadinessKey == key)
        return;
    // Held back, the refresh is tried again later: the strip rows are built only when the strips
    // change, so nobody else would ask again.
    if (m_document.gesture().isUnderWay()) {
        retryReadinessRefresh(readinessThrottleSeconds);
        return;
    }
    // A large piece's events are prepared and counted a slice per turn, as the playback preparation
    // prepares them: in one piece they would hold the window while it opens the piece or takes an
    // edit of many events. One slice a turn, however many strip rows ask in it.
    if (readinessWaitsForPreparation && pendingReadinessRefresh.isActive())
        return;
    readinessWaitsForPreparation = false;
    const auto deadline = EventLoopPass::sliceEnd(preparationSlice);
    const auto another = [this] {
        readinessWaitsForPreparation = true;
        retryReadinessRefresh(0);
    };
    ReadinessCount *counting = readinessCount.get();
    if (counting
        && !(counting->key == key && counting->gathering == playableEventsBuildCount
            && counting->events == cachedPlayableEvents.size())) {
        readinessCount.reset();
        counting = nullptr;
    }
    if (!counting) {
        const double now = readinessNow();
        if (hasComputedReadiness && now - lastReadinessComputed < readinessThrottleSeconds) {
            retryReadinessRefresh(readinessThrottleSeconds - (now - lastReadinessComputed));
            return;
        }
        if (!m_isPlaying && !gatherAhead(deadline)) {
            another();
            return;
        }
        hasComputedReadiness = true;
        lastReadinessComputed = now;
        ++readinessRecomputeCount;
        counting = beginReadinessCount(std::move(key));
    }
    if (!continueReadinessCount(*counting, m_isPlaying ? std::nullopt : std::optional(deadline))) {
        another();
        return;
    }
    const std::shared_ptr<ReadinessCount> done = std::move(readinessCount);
    cachedReadinessKey = done->key;
    readinessByRecord = std::move(done->byRecord);
    logUnreadyEvents(done->unready.groups());
    QHash<QString, StripReadiness> counted;
    for (auto it = done->readiness.cbegin(); it != done->readiness.cend(); ++it)
        if (it->total >= 1)
            counted.insert(it.key(), *it);
    if (counted == cachedReadiness)
        return;
    cachedReadiness = std::move(counted);
    emit readinessChanged();
}

DocumentPlayback::ReadinessCacheKey DocumentPlayback::currentReadinessKey() const
{
    return {readinessEditEpoch, m_document.strips().strips()};
}

void DocumentPlayback::askForReadiness()
{
    if (!cachedReadinessKey || *cachedReadinessKey != currentReadinessKey())
        retryReadinessRefresh(0);
}

DocumentPlayback::ReadinessCount *DocumentPlayback::beginReadinessCount(ReadinessCacheKey key)
{
    missingMIDIPort.reset();
    if (midiPortNames) {
        const std::optional<QStringList> names = midiPortNames();
        if (!midiDestinationID) {
            missingMIDIPort = QStringLiteral("a MIDI destination (no MIDI port is chosen in Preferences)");
        } else if (names) {
            const std::vector<TesselMIDIDestination> ports = TesselMIDIDevices::destinationsFrom(*names);
            if (std::ranges::none_of(
                    ports, [&](const TesselMIDIDestination &port) { return port.id == *midiDestinationID; }))
                missingMIDIPort
                    = QStringLiteral("a MIDI destination (the MIDI port chosen in Preferences is not there)");
        }
    }
    auto count = std::make_shared<ReadinessCount>();
    count->key = std::move(key);
    for (const Strip &strip : m_document.strips().strips())
        if (strip.playerKind) {
            count->readiness.insert(strip.id, {});
            count->kinds.insert(strip.id, *strip.playerKind);
        }
    gatherIfNeeded();
    count->gathering = playableEventsBuildCount;
    count->events = cachedPlayableEvents.size();
    // The audible strips whose every leaf the gathering kept lie in the playable list where their
    // records say, as long as the lists are the ones it left.
    if (preparedStripsEventCounts == std::pair(cachedDispatchableEvents.size(), cachedPlayableEvents.size())) {
        const QSet<QString> audible = audibleStripIDs();
        for (const auto &[id, record] : preparedStrips)
            if (record->eventCount > 0 && audible.contains(id) && count->kinds.contains(id)
                && record->firstPlayable + record->eventCount <= cachedPlayableEvents.size()
                && cachedPlayableEvents[record->firstPlayable].stripID() == id)
                count->ranges.emplace(record->firstPlayable, std::pair(id, record));
    }
    readinessCount = std::move(count);
    return readinessCount.get();
}

bool DocumentPlayback::continueReadinessCount(
    ReadinessCount &state, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const auto layerLabel = [&](const PlayableEvent &event) {
        const auto found = index.constFind(event.objectID());
        const TesselObject *object = found == index.constEnd() ? nullptr : found.value().get();
        auto shown = state.shownByLayers.find(event.stripID());
        if (shown == state.shownByLayers.end()) {
            QSet<QString> ids;
            for (const Strip &strip : m_document.strips().strips())
                if (strip.id == event.stripID())
                    for (const StripLayer &layer : playbackLayers(strip))
                        ids.insert(*layer.objectID);
            shown = state.shownByLayers.insert(event.stripID(), ids);
        }
        if (object == nullptr || shown->contains(event.objectID()))
            return playbackLayerLabel(event);
        const std::pair<QString, const TesselObject *> key{event.stripID(), object->superObject().get()};
        auto label = state.labels.find(key);
        if (label == state.labels.end())
            label = state.labels.insert(key, playbackLayerLabel(event));
        return *label;
    };
    const auto count = [&](const PlayableEvent &event, StripReadiness &counts, UnreadyTally &lines) {
        ++counts.total;
        const QString kind = state.kinds.value(event.stripID());
        const QStringList missing = missingEventRequirements(kind, event) + missingSetupRequirements(kind, event);
        if (missing.isEmpty()) {
            ++counts.ready;
            return;
        }
        const QString detail = QStringLiteral("missing ") + missing.join(QStringLiteral(", "));
        lines.note(
            layerLabel(event), detail, [&] { return playbackLogLine(QStringLiteral("NOT READY"), event, detail); });
    };
    // A strip's record keeps its counts and lines: they are gathered apart from the others'.
    std::size_t counted = 0;
    const auto due = [&] {
        return deadline && ++counted % 256 == 0 && std::chrono::steady_clock::now() >= *deadline;
    };
    for (std::size_t &i = state.next; i < cachedPlayableEvents.size();) {
        if (const auto range = state.ranges.find(i); range != state.ranges.end()) {
            const auto &[id, record] = range->second;
            const QString kind = state.kinds.value(id);
            const auto known = readinessByRecord.find(id);
            StripReadiness counts;
            QList<UnreadyEvents> lines;
            if (known != readinessByRecord.end() && known->second.record.lock() == record && known->second.kind == kind
                && known->second.setupRevision == readinessSetupRevision) {
                counts = known->second.counts;
                lines = known->second.unready;
            } else {
                if (state.record != i) {
                    state.record = i;
                    state.recordNext = i;
                    state.recordCounts = {};
                    state.recordLines = {};
                }
                for (std::size_t &e = state.recordNext; e < i + record->eventCount; ++e) {
                    if (due())
                        return false;
                    count(cachedPlayableEvents[e], state.recordCounts, state.recordLines);
                }
                state.record.reset();
                counts = state.recordCounts;
                lines = state.recordLines.take();
            }
            state.unready.add(lines);
            state.byRecord.emplace(id, RecordReadiness{record, kind, counts, std::move(lines), readinessSetupRevision});
            StripReadiness &entry = state.readiness[id];
            entry.total += counts.total;
            entry.ready += counts.ready;
            i += record->eventCount;
            continue;
        }
        if (due())
            return false;
        const PlayableEvent &event = cachedPlayableEvents[i++];
        if (const auto entry = state.readiness.find(event.stripID()); entry != state.readiness.end())
            count(event, *entry, state.unready);
    }
    return true;
}

void DocumentPlayback::logUnreadyEvents(const QList<UnreadyEvents> &events)
{
    // A badge short of its total says "The Player Log says what, per event": each event that cannot
    // play is named once, and again only after it could play in between. Many events of a layer that
    // lack the same (a port, a file, an instrument) make one line of that cause. A large piece's lines
    // are many: after the first ones the log gives their number.
    constexpr qsizetype namedAtOnce = 50;
    QStringList lines;
    lines.reserve(events.size());
    for (const UnreadyEvents &group : events)
        lines.append(group.count == 1 ? group.line
                                      : QStringLiteral("NOT READY ") + QString::number(group.count)
                    + QStringLiteral(" events in ") + group.layer + QStringLiteral(" - ") + group.detail);
    QSet<QString> now(lines.begin(), lines.end());
    qsizetype named = 0;
    qsizetype more = 0;
    for (const QString &line : lines) {
        if (loggedUnreadyLines.contains(line))
            continue;
        if (named++ < namedAtOnce) {
            m_logs->appendPlaybackLine(line);
            continue;
        }
        ++more;
    }
    if (more > 0)
        m_logs->appendPlaybackLine(QStringLiteral("NOT READY ") + QString::number(more)
            + (more == 1 ? QStringLiteral(" more event") : QStringLiteral(" more events"))
            + QStringLiteral(" - missing what their player needs"));
    loggedUnreadyLines = std::move(now);
}

void DocumentPlayback::noteReadinessEdit()
{
    ++readinessEditEpoch;
    // Never computed in the middle of an edit: the tree may be half changed.
    // Nothing to catch up before a strip row has shown the readiness once.
    // An edit of many objects notes each one: a refresh already waiting is not timed again.
    if (hasComputedReadiness && !pendingReadinessRefresh.isActive() && m_document.settings().showStripReadiness)
        retryReadinessRefresh(readinessThrottleSeconds - (readinessNow() - lastReadinessComputed));
}

void DocumentPlayback::noteCsoundPatchChange()
{
    ++csoundPatchRevision;
    noteReadinessEdit();
    schedulePlaybackPreparation();
}

double DocumentPlayback::readinessNow() const
{
    return readinessClock ? readinessClock()
                          : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void DocumentPlayback::retryReadinessRefresh(double seconds)
{
    if (!pendingReadinessRefresh.isActive())
        pendingReadinessRefresh.start(int(std::ceil(std::clamp(seconds, 0.0, readinessThrottleSeconds) * 1000)) + 1);
}
