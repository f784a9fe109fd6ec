/*
 * Holds the fixed table that ties a help topic's id to a place in the manual, as an ordered list
 * and as a hash by id. The hash is filled from the list, so a topic is added or changed in the
 * list alone. Both are built on first use, stay for the rest of the run and are handed out by
 * const reference.
 */
#include "TesselApp/Help/ManualTopics.h"

#include <mutex>

// The static local is initialised once, even when threads meet in the first call, and later calls
// return the same list.
const QList<ManualTopic> &ManualTopics::all()
{
    // Rows follow the member order of ManualTopic: id, chapter, label, category. All four are
    // strings, so a swapped pair would still compile. Chapter and label have the forms that
    // chapterText and extractSection take: "Panning" is the section "sec:panning-container" of
    // "04-strips-layers". Nothing here checks them against the manual, so a chapter or label
    // renamed there has to be renamed here too. Rows of one category need not be neighbours: the
    // last row belongs to "Editors", well after the other rows of that group.
    static const QList<ManualTopic> topics{
        {QStringLiteral("Audio Playback"), QStringLiteral("11-playback"), QStringLiteral("sec:audiofileplayer"),
            QStringLiteral("Players")},
        {QStringLiteral("MIDI Playback"), QStringLiteral("11-playback"), QStringLiteral("sec:midiplayer"),
            QStringLiteral("Players")},
        {QStringLiteral("OSC Playback"), QStringLiteral("11-playback"), QStringLiteral("sec:oscplayer"),
            QStringLiteral("Players")},
        {QStringLiteral("Shell Playback"), QStringLiteral("11-playback"), QStringLiteral("sec:shellplayer"),
            QStringLiteral("Players")},
        {QStringLiteral("Csound Playback"), QStringLiteral("11-playback"), QStringLiteral("sec:csoundplayer"),
            QStringLiteral("Players")},
        {QStringLiteral("Video Playback"), QStringLiteral("11-playback"), QStringLiteral("sec:videoplayer"),
            QStringLiteral("Players")},
        {QStringLiteral("Player Log"), QStringLiteral("11-playback"), QStringLiteral("sec:player-log"),
            QStringLiteral("Logs")},
        {QStringLiteral("Shell Output"), QStringLiteral("11-playback"), QStringLiteral("sec:shell-output"),
            QStringLiteral("Logs")},
        {QStringLiteral("Csound Log"), QStringLiteral("11-playback"), QStringLiteral("sec:csoundlog"),
            QStringLiteral("Logs")},
        {QStringLiteral("Script Console"), QStringLiteral("09-functions"),
            QStringLiteral("sec:custom-script-debugging"), QStringLiteral("Logs")},
        {QStringLiteral("Csound Patch Editor"), QStringLiteral("11-playback"), QStringLiteral("sec:csoundpatch"),
            QStringLiteral("Editors")},
        {QStringLiteral("Function Graph Editor"), QStringLiteral("09-functions"), QStringLiteral("sec:function-graphs"),
            QStringLiteral("Editors")},
        {QStringLiteral("Custom Function Editor"), QStringLiteral("09-functions"),
            QStringLiteral("sec:custom-script-functions"), QStringLiteral("Editors")},
        {QStringLiteral("Automation Curves"), QStringLiteral("04-strips-layers"),
            QStringLiteral("sec:automation-container"), QStringLiteral("Strips")},
        {QStringLiteral("Panning"), QStringLiteral("04-strips-layers"), QStringLiteral("sec:panning-container"),
            QStringLiteral("Strips")},
        {QStringLiteral("Flex Layers"), QStringLiteral("04-strips-layers"), QStringLiteral("sec:flex-container"),
            QStringLiteral("Strips")},
        {QStringLiteral("Vertical Zoom"), QStringLiteral("04-strips-layers"), QStringLiteral("sec:value-window-zoom"),
            QStringLiteral("Strips")},
        {QStringLiteral("Adding a Parameter"), QStringLiteral("08-inspector"),
            QStringLiteral("sec:inspector-add-parameter"), QStringLiteral("Inspector")},
        {QStringLiteral("Automation Links"), QStringLiteral("08-inspector"), QStringLiteral("sec:inspector-linking"),
            QStringLiteral("Inspector")},
        {QStringLiteral("Parameter Links"), QStringLiteral("08-inspector"),
            QStringLiteral("sec:inspector-parameter-linking"), QStringLiteral("Inspector")},
        {QStringLiteral("Removing a Parameter"), QStringLiteral("08-inspector"),
            QStringLiteral("sec:inspector-remove-parameter"), QStringLiteral("Inspector")},
        {QStringLiteral("Output Setup"), QStringLiteral("11-playback"), QStringLiteral("sec:output-setup"),
            QStringLiteral("Playback")},
        {QStringLiteral("Pan and Spread"), QStringLiteral("11-playback"), QStringLiteral("sec:pan-spread"),
            QStringLiteral("Playback")},
        {QStringLiteral("Envelope Analysis Parameters"), QStringLiteral("07-envelope-fft"),
            QStringLiteral("sec:envelope-analysis-parameters"), QStringLiteral("Analysis")},
        {QStringLiteral("Re-running an Analysis"), QStringLiteral("07-envelope-fft"),
            QStringLiteral("sec:envelope-regen"), QStringLiteral("Analysis")},
        {QStringLiteral("The FFT Editor"), QStringLiteral("07b-fft-editor"), QStringLiteral("sec:fft-editor"),
            QStringLiteral("Editors")},
    };
    return topics;
}

// Iterating the hash gives no meaningful order; use all() where the order of the table matters.
const QHash<QString, ManualTopic> &ManualTopics::byID()
{
    static std::once_flag once;
    static QHash<QString, ManualTopic> topics;
    // One caller fills the map while others wait; afterwards it is just read, so lookups need no
    // lock.
    std::call_once(once, [] {
        // A repeated id would replace the earlier topic here while both stayed in the list, so ids
        // have to be unique.
        for (const ManualTopic &topic : all())
            topics.insert(topic.id, topic);
    });
    return topics;
}
