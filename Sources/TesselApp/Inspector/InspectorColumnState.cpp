/*
 * Derives facts about strips and audio from the current document: the Csound group of the
 * inspected strip, whether a strip has a KLV layer, and the highest channel count among the audio
 * files that playable events refer to. The channel count joins two sources on the text of
 * filePath: events from the playback cache and audio files found by walking the object tree.
 */
#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Strips/Strip.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <algorithm>
#include <functional>

std::optional<qint64> DocumentInspector::inspectedStripCsoundGroup()
{
    // The inspected ID is empty when several strips are selected. The smallest selected ID then
    // stands in, because QSet iteration order is unspecified and could give a different strip each
    // time.
    std::optional<QString> id = inspectedID();
    if (!id) {
        const QSet<QString> &selection = m_document.strips().selection();
        if (selection.isEmpty())
            return std::nullopt;
        id = *std::min_element(selection.begin(), selection.end());
    }
    return m_document.pool().csoundGroup(*id);
}

bool DocumentInspector::stripShowsKLV(const Strip &strip)
{
    return std::any_of(strip.layers.begin(), strip.layers.end(),
        [](const StripLayer &layer) { return layer.containerType == u"KLV"; });
}

qint64 DocumentInspector::maxLinkedAudioFileChannelCount()
{
    QSet<QString> audioStrips;
    for (const Strip &strip : m_document.strips().strips())
        if (strip.playerKind == PlayerKindAudioFile)
            audioStrips.insert(strip.id);
    // Without an audio-file strip no event counts: the gathering, which walks every strip, can wait.
    if (audioStrips.isEmpty())
        return 0;
    DocumentPlayback &playback = m_document.playback();
    // Has to run before cachedPlayableEvents is read. The pointers in kept refer into that cache,
    // so it must not be refilled before the last loop ends.
    playback.gatherIfNeeded();
    std::vector<const PlayableEvent *> kept;
    for (const PlayableEvent &event : playback.cachedPlayableEvents)
        if (audioStrips.contains(event.stripID()))
            kept.push_back(&event);
    if (kept.empty())
        return 0;
    // Maps path to channel count. Insert replaces, so of two audio files with the same path the
    // one visited last counts.
    QHash<QString, qint64> channels;
    const std::function<void(const TesselObjectPtr &)> walk = [&](const TesselObjectPtr &object) {
        if (const auto *file = dynamic_cast<const AudioFile *>(object.get())) {
            const TCValue path = file->valueForKey(u"filePath");
            if (path.isText())
                channels.insert(path.text(), file->channelCount());
        }
        for (const TesselObjectPtr &child : object->subObjects())
            walk(child);
    };
    for (const TesselObjectPtr &root : m_document.model().objects())
        walk(root);
    qint64 most = 0;
    for (const PlayableEvent *event : kept) {
        const TCValue *path = event->values().find(u"filePath");
        // A path with no audio file in the tree counts as 0, so events on files of 2 and 6
        // channels plus one unknown path give 6.
        if (path != nullptr && path->isText())
            most = std::max(most, channels.value(path->text(), 0));
    }
    return most;
}
