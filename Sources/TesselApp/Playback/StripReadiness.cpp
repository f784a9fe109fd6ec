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

#include <algorithm>
#include <cmath>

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

void DocumentPlayback::refreshReadinessIfNeeded()
{
    ReadinessCacheKey key{readinessEditEpoch, m_document.strips().strips()};
    if (cachedReadinessKey && *cachedReadinessKey == key)
        return;
    // Held back, the refresh is tried again later: the strip rows are built only when the strips
    // change, so nobody else would ask again.
    if (m_document.gesture().isUnderWay()) {
        retryReadinessRefresh(readinessThrottleSeconds);
        return;
    }
    const double now = readinessNow();
    if (hasComputedReadiness && now - lastReadinessComputed < readinessThrottleSeconds) {
        retryReadinessRefresh(readinessThrottleSeconds - (now - lastReadinessComputed));
        return;
    }
    hasComputedReadiness = true;
    lastReadinessComputed = now;
    cachedReadinessKey = std::move(key);
    ++readinessRecomputeCount;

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

    QHash<QString, StripReadiness> readiness;
    QHash<QString, QString> kinds;
    for (const Strip &strip : m_document.strips().strips())
        if (strip.playerKind) {
            readiness.insert(strip.id, {});
            kinds.insert(strip.id, *strip.playerKind);
        }
    gatherIfNeeded();
    // The audible strips whose every leaf the gathering kept lie in the playable list where their
    // records say, as long as the lists are the ones it left.
    std::map<std::size_t, std::pair<QString, std::shared_ptr<PreparedStrip>>> ranges;
    if (preparedStripsEventCounts == std::pair(cachedDispatchableEvents.size(), cachedPlayableEvents.size())) {
        const QSet<QString> audible = audibleStripIDs();
        for (const auto &[id, record] : preparedStrips)
            if (record->eventCount > 0 && audible.contains(id) && kinds.contains(id)
                && record->firstPlayable + record->eventCount <= cachedPlayableEvents.size()
                && cachedPlayableEvents[record->firstPlayable].stripID() == id)
                ranges.emplace(record->firstPlayable, std::pair(id, record));
    }
    std::map<QString, RecordReadiness> byRecord;
    QList<UnreadyEvent> unready;
    const auto count = [&](const PlayableEvent &event, StripReadiness &counts, QList<UnreadyEvent> &lines) {
        ++counts.total;
        const QString kind = kinds.value(event.stripID());
        const QStringList missing = missingEventRequirements(kind, event) + missingSetupRequirements(kind, event);
        if (missing.isEmpty()) {
            ++counts.ready;
            return;
        }
        QString detail = QStringLiteral("missing ") + missing.join(QStringLiteral(", "));
        lines.append({playbackLogLine(QStringLiteral("NOT READY"), event, detail), playbackLayerLabel(event),
            std::move(detail)});
    };
    for (std::size_t i = 0; i < cachedPlayableEvents.size();) {
        if (const auto range = ranges.find(i); range != ranges.end()) {
            const auto &[id, record] = range->second;
            const QString kind = kinds.value(id);
            const auto known = readinessByRecord.find(id);
            StripReadiness counts;
            QList<UnreadyEvent> lines;
            if (known != readinessByRecord.end() && known->second.record.lock() == record && known->second.kind == kind
                && known->second.setupRevision == readinessSetupRevision) {
                counts = known->second.counts;
                lines = known->second.unready;
            } else {
                for (std::size_t e = i; e < i + record->eventCount; ++e)
                    count(cachedPlayableEvents[e], counts, lines);
            }
            unready += lines;
            byRecord.emplace(id, RecordReadiness{record, kind, counts, std::move(lines), readinessSetupRevision});
            StripReadiness &entry = readiness[id];
            entry.total += counts.total;
            entry.ready += counts.ready;
            i += record->eventCount;
            continue;
        }
        const PlayableEvent &event = cachedPlayableEvents[i++];
        if (const auto entry = readiness.find(event.stripID()); entry != readiness.end())
            count(event, *entry, unready);
    }
    readinessByRecord = std::move(byRecord);
    logUnreadyEvents(unready);
    QHash<QString, StripReadiness> counted;
    for (auto it = readiness.cbegin(); it != readiness.cend(); ++it)
        if (it->total >= 1)
            counted.insert(it.key(), *it);
    if (counted == cachedReadiness)
        return;
    cachedReadiness = std::move(counted);
    emit readinessChanged();
}

void DocumentPlayback::logUnreadyEvents(const QList<UnreadyEvent> &events)
{
    // A badge short of its total says "The Player Log says what, per event": each event that cannot
    // play is named once, and again only after it could play in between. Many events of a layer that
    // lack the same (a port, a file, an instrument) make one line of that cause. A large piece's lines
    // are many: after the first ones the log gives their number.
    constexpr qsizetype namedAtOnce = 50;
    QHash<std::pair<QString, QString>, qsizetype> sharing;
    for (const UnreadyEvent &event : events)
        ++sharing[{event.layer, event.detail}];
    QStringList lines;
    for (const UnreadyEvent &event : events) {
        const auto found = sharing.find({event.layer, event.detail});
        if (found == sharing.end())
            continue;
        lines.append(*found == 1 ? event.line
                                 : QStringLiteral("NOT READY ") + QString::number(*found)
                    + QStringLiteral(" events in ") + event.layer + QStringLiteral(" - ") + event.detail);
        sharing.erase(found);
    }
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
