#pragma once

#include "TesselPluginAPI/Playback/PlayableEvent.h"
#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// The player kinds strips and settings name players by.
extern TESSEL_PLUGIN_API const QString PlayerKindAudioFile; ///< "audioFile"
extern TESSEL_PLUGIN_API const QString PlayerKindMIDI; ///< "midi"
extern TESSEL_PLUGIN_API const QString PlayerKindOSC; ///< "osc"
extern TESSEL_PLUGIN_API const QString PlayerKindCsound; ///< "csound"
extern TESSEL_PLUGIN_API const QString PlayerKindDMX; ///< "dmx"
extern TESSEL_PLUGIN_API const QString PlayerKindVideo; ///< "video"
extern TESSEL_PLUGIN_API const QString PlayerKindShell; ///< "shell"

/// What every player does for the playback tick. The host calls every operation on the main thread;
/// timed output happens later on the player's own thread or queue, so `schedule` never blocks and
/// copies what it keeps of the event.
///
/// The declaration order of the virtuals is part of the plug-in ABI: append only.
class TESSEL_PLUGIN_API TesselPlayer
{
public:
    virtual ~TesselPlayer();

    /// Once, after creation and configuration, before the first schedule.
    virtual void begin() = 0;
    /// Whether the player can render the event at all; asked before every schedule.
    virtual bool canPlay(const PlayableEvent &event) = 0;
    /// Queues the event for output at its time. Nothing means scheduled; a text is a one-line reason
    /// why it was not, for the player log.
    virtual std::optional<QString> schedule(const PlayableEvent &event) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

    // Optional operations.

    /// Asked when canPlay said no: short phrases that read after the word "missing". Nothing means
    /// the player does not implement it.
    virtual std::optional<QStringList> missingRequirements(const PlayableEvent &event);
    /// A strip became audible or inaudible during playback. Does nothing by default.
    virtual void setStripAudible(const QString &stripID, bool audible);
};
