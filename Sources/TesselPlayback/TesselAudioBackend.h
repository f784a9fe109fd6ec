#pragma once

#include <TesselCore/TesselError.h>

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <optional>

class TesselAudioHost;

/// Where the audio host's blocks go: a device stream or an offline loop. The backend calls
/// `TesselAudioHost::process` once per block on its audio thread.
class TesselAudioBackend
{
public:
    struct StreamRequest
    {
        /// Absent: the backend's default output.
        std::optional<unsigned> deviceID;
        /// Absent: the device's own buffer size.
        std::optional<quint32> bufferFrames;
    };

    virtual ~TesselAudioBackend() = default;
    /// Opens a stream at the device's full output width; the rate and width are known afterwards.
    virtual bool open(const StreamRequest &request, TesselAudioHost &host, TesselError *error) = 0;
    virtual bool start(TesselError *error) = 0;
    /// Stops and closes the stream; no block runs after it returns.
    virtual void close() = 0;
    virtual bool isStreamRunning() const = 0;
    /// True once a started stream was ended by the other side (its server quit or dropped the
    /// client) rather than by `close`.
    virtual bool wasStreamLost() const { return false; }
    /// Whether opening takes long enough (a sound server's client, its devices asked) that the host
    /// opens on a worker; the backend is then opened on that thread, with nothing else called
    /// meanwhile.
    virtual bool opensSlowly() const { return false; }
    /// The sound system the stream plays through, as users know it ("JACK"); empty when none.
    virtual QString serverName() const { return {}; }
    virtual int channelCount() const = 0;
    virtual double sampleRate() const = 0;
    virtual double outputLatencySeconds() const = 0;
    /// Stops the blocks of a started stream and keeps it open, so that `resume` needs no device
    /// opened again; `isStreamRunning` stays true meanwhile. False when the backend cannot: its
    /// stream then runs on.
    virtual bool pause() { return false; }
    /// Starts a paused stream's blocks again; on failure the stream counts as lost.
    virtual bool resume(TesselError *error)
    {
        Q_UNUSED(error);
        return true;
    }
};
