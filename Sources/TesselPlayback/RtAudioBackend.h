#pragma once

#include "TesselPlayback/TesselAudioBackend.h"
#include "TesselPlayback/TesselAudioDevices.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

class RtAudio;

/// The device stream: RtAudio on JACK when a server answers, else PulseAudio, else ALSA;
/// non-interleaved float32 at the device's full width, real-time scheduling where allowed.
class RtAudioBackend : public TesselAudioBackend
{
public:
    /// `streamName` is the JACK client name ("Tessel" for the application).
    explicit RtAudioBackend(QString streamName = QStringLiteral("Tessel"));
    ~RtAudioBackend() override;

    bool open(const StreamRequest &request, TesselAudioHost &host, TesselError *error) override;
    bool start(TesselError *error) override;
    void close() override;
    bool isStreamRunning() const override;
    bool wasStreamLost() const override;
    /// A JACK client is opened and closed to count the devices, another opened for the stream.
    bool opensSlowly() const override { return true; }
    QString serverName() const override { return m_serverName; }
    int channelCount() const override { return m_channels; }
    double sampleRate() const override { return m_sampleRate; }
    double outputLatencySeconds() const override;
    bool pause() override;
    bool resume(TesselError *error) override;

    /// The output devices of the API the backend would use.
    static std::vector<TesselAudioDevices::Probe> probeOutputDevices();

    static const QString errorDomain;

private:
    static int callback(
        void *output, void *input, unsigned int frames, double streamTime, unsigned int status, void *context);

    QString m_streamName;
    std::unique_ptr<RtAudio> m_audio;
    TesselAudioHost *m_host = nullptr;
    int m_channels = 0;
    double m_sampleRate = 0;
    std::vector<float *> m_pointers;
    QString m_serverName;
    bool m_started = false;
    bool m_paused = false;
};
