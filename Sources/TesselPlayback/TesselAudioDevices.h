#pragma once

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

/// One output device as the settings list it.
struct TesselAudioDevice
{
    unsigned id = 0;
    QString name;
    /// Persistent identity; the name where the backend has nothing better.
    QString uid;
    friend bool operator==(const TesselAudioDevice &, const TesselAudioDevice &) = default;
};

/// The output devices of the machine. The list comes from a lister (the audio backend's, or a
/// fake in tests), is probed off the audio thread and cached until `refresh`.
class TesselAudioDevices
{
public:
    /// What a lister reports of one device.
    struct Probe
    {
        unsigned id = 0;
        QString name;
        std::optional<QString> uid;
        int outputChannels = 0;
        bool isDefaultOutput = false;
        /// The rate a stream opened on the device runs at; 0 when unknown.
        double sampleRate = 0;
    };
    using Lister = std::function<std::vector<Probe>()>;

    /// Output devices only, the default first, then by name in the file browser's order.
    static std::vector<TesselAudioDevice> availableOutputs();
    static std::optional<unsigned> defaultOutputDeviceID();
    /// The rate the default output runs at; 0 when there is none or it does not say. Probes as
    /// `availableOutputs` does, so it may wait on the backend: ask off the main thread.
    static double defaultOutputSampleRate();
    /// The id of the first device whose uid equals `uid`.
    static std::optional<unsigned> usableOutputDevice(
        const std::optional<QString> &uid, const std::vector<TesselAudioDevice> &devices);

    /// Replaces the lister (tests); an empty one restores the backend's. Drops the cache.
    static void setLister(Lister lister);
    /// Drops the cache so the next call probes again.
    static void refresh();

    /// Orders and filters probes as `availableOutputs` does.
    static std::vector<TesselAudioDevice> outputsFrom(std::vector<Probe> probes);
};
