#include "TesselApp/Playback/DocumentPlayback.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselPlayback/AudioFilePlayer.h"
#include "TesselPlayback/CsoundPlayer.h"
#include "TesselPlayback/DMXPlayer.h"
#include "TesselPlayback/MIDIPlayer.h"
#include "TesselPlayback/OSCPlayer.h"
#include "TesselPlayback/ShellPlayer.h"
#include "TesselPlayback/VideoPlayer.h"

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

void DocumentPlayback::refreshReadinessIfNeeded()
{
    ReadinessCacheKey key{readinessEditEpoch, m_document.strips().strips()};
    if (cachedReadinessKey && *cachedReadinessKey == key)
        return;
    if (m_document.gesture.isUnderWay())
        return;
    const double now = readinessClock
        ? readinessClock()
        : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (hasComputedReadiness && now - lastReadinessComputed < readinessThrottleSeconds)
        return;
    hasComputedReadiness = true;
    lastReadinessComputed = now;
    cachedReadinessKey = std::move(key);
    ++readinessRecomputeCount;

    QHash<QString, StripReadiness> readiness;
    QHash<QString, QString> kinds;
    for (const Strip &strip : m_document.strips().strips())
        if (strip.playerKind) {
            readiness.insert(strip.id, {});
            kinds.insert(strip.id, *strip.playerKind);
        }
    gatherIfNeeded();
    for (const PlayableEvent &event : cachedPlayableEvents) {
        const auto entry = readiness.find(event.stripID());
        if (entry == readiness.end())
            continue;
        ++entry->total;
        if (missingEventRequirements(kinds.value(event.stripID()), event).isEmpty())
            ++entry->ready;
    }
    cachedReadiness.clear();
    for (auto it = readiness.cbegin(); it != readiness.cend(); ++it)
        if (it->total >= 1)
            cachedReadiness.insert(it.key(), *it);
}
