/*
 * Works out which strips are heard and which kinds of player are needed. Solo goes before mute:
 * once one strip is soloed, only soloed strips are audible, even if they are also muted. Nothing
 * is cached, so each answer reflects the strips at the time of the call.
 */
#include "TesselApp/Playback/DocumentPlayback.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include "Values/TesselFeatures.h"
#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <algorithm>

const QSet<QString> &DocumentPlayback::kindsOverridingMute()
{
    static const QSet<QString> kinds{PlayerKindAudioFile, PlayerKindVideo};
    return kinds;
}

bool DocumentPlayback::isStripAudible(const QString &stripID) const
{
    const QList<Strip> &strips = m_document.strips().strips();
    const auto found = std::find_if(strips.begin(), strips.end(), [&](const Strip &s) { return s.id == stripID; });
    // An id that names no strip counts as silent.
    if (found == strips.end())
        return false;
    if (std::any_of(strips.begin(), strips.end(), [](const Strip &s) { return s.solo; }))
        return found->solo;
    return !found->muted;
}

// Applies the rule of isStripAudible to all strips in one pass; a change to one must be made in
// both.
QSet<QString> DocumentPlayback::audibleStripIDs() const
{
    const QList<Strip> &strips = m_document.strips().strips();
    const bool anySolo = std::any_of(strips.begin(), strips.end(), [](const Strip &s) { return s.solo; });
    QSet<QString> audible;
    for (const Strip &strip : strips)
        if (anySolo ? strip.solo : !strip.muted)
            audible.insert(strip.id);
    return audible;
}

QStringList DocumentPlayback::assignedPlayerKinds() const
{
    QStringList kinds;
    for (const Strip &strip : m_document.strips().strips())
        if (strip.playerKind && !kinds.contains(*strip.playerKind))
            kinds.append(*strip.playerKind);
    // Sorted so that the result does not depend on the order of the strips.
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

QStringList DocumentPlayback::playerKindsToBegin() const
{
    QStringList kinds;
    for (const QString &kind : assignedPlayerKinds()) {
        if (!TesselFeatures::offers(std::u16string_view(
                reinterpret_cast<const char16_t *>(kind.utf16()), static_cast<std::size_t>(kind.size()))))
            continue;
        // Csound is begun only if at least one of its strips is audible. Other kinds are begun
        // even when all their strips are silent.
        if (kind == PlayerKindCsound) {
            const QList<Strip> &strips = m_document.strips().strips();
            if (std::none_of(strips.begin(), strips.end(),
                    [&](const Strip &s) { return s.playerKind == PlayerKindCsound && isStripAudible(s.id); }))
                continue;
        }
        kinds.append(kind);
    }
    return kinds;
}

void DocumentPlayback::tellStripAudibility(TesselPlayer &player, const QSet<QString> &audible) const
{
    // Silent strips are told too, so that one that was audible before gets switched off.
    for (const Strip &strip : m_document.strips().strips())
        player.setStripAudible(strip.id, audible.contains(strip.id));
}
