/*
 * Answers questions about output devices from one process-wide cache of probes, guarded by a mutex
 * and filled by the first query after a refresh. Queries that probe work on their own copy of the
 * list, so a refresh on another thread cannot disturb them. `usableOutputDevice` touches no cache:
 * it looks a uid up in the list it is given.
 */
#include "TesselPlayback/TesselAudioDevices.h"

#include "TesselPlayback/RtAudioBackend.h"

#include <TesselCore/LocalizedStandardComparison.h>

#include <algorithm>
#include <mutex>

namespace {

struct DeviceCache
{
    std::mutex lock;
    TesselAudioDevices::Lister lister;
    std::optional<std::vector<TesselAudioDevices::Probe>> probes;
};

// Never destroyed: a device listing may still run on its worker while the process ends.
DeviceCache &cache()
{
    static auto *instance = new DeviceCache;
    return *instance;
}

std::vector<TesselAudioDevices::Probe> probes()
{
    // The lock stays held while the lister runs, so a second caller waits and shares the result.
    // The lister must therefore not call a function that takes this lock, such as `refresh`.
    DeviceCache &c = cache();
    std::lock_guard guard(c.lock);
    if (!c.probes)
        c.probes = c.lister ? c.lister() : RtAudioBackend::probeOutputDevices();
    return *c.probes;
}

} // namespace

std::vector<TesselAudioDevice> TesselAudioDevices::outputsFrom(std::vector<Probe> list)
{
    std::optional<unsigned> defaultID;
    for (const Probe &probe : list)
        if (probe.isDefaultOutput && probe.outputChannels > 0) {
            defaultID = probe.id;
            break;
        }
    std::vector<TesselAudioDevice> devices;
    for (const Probe &probe : list)
        if (probe.outputChannels > 0 && !probe.name.isEmpty())
            devices.push_back({probe.id, probe.name, probe.uid.value_or(probe.name)});
    std::stable_sort(devices.begin(), devices.end(), [&](const TesselAudioDevice &a, const TesselAudioDevice &b) {
        const bool aDefault = defaultID && a.id == *defaultID;
        const bool bDefault = defaultID && b.id == *defaultID;
        if (aDefault != bDefault)
            return aDefault;
        // Two defaults rank as equal; a sort comparison must give false both ways for equal
        // elements.
        if (aDefault)
            return false;
        return localizedStandardLess(a.name, b.name);
    });
    return devices;
}

std::vector<TesselAudioDevice> TesselAudioDevices::availableOutputs()
{
    return outputsFrom(probes());
}

std::optional<unsigned> TesselAudioDevices::defaultOutputDeviceID()
{
    for (const Probe &probe : probes())
        if (probe.isDefaultOutput)
            return probe.id;
    return std::nullopt;
}

double TesselAudioDevices::defaultOutputSampleRate()
{
    for (const Probe &probe : probes())
        if (probe.isDefaultOutput && probe.outputChannels > 0)
            return probe.sampleRate;
    return 0;
}

std::optional<unsigned> TesselAudioDevices::usableOutputDevice(
    const std::optional<QString> &uid, const std::vector<TesselAudioDevice> &devices)
{
    // "No uid" and "uid not found" give the same answer, so a caller that treats them differently
    // must check `uid` itself.
    if (!uid)
        return std::nullopt;
    for (const TesselAudioDevice &device : devices)
        if (device.uid == *uid)
            return device.id;
    return std::nullopt;
}

void TesselAudioDevices::setLister(Lister lister)
{
    // Lister and probes change under one lock, so no query can pair the new lister with the old
    // one's devices.
    DeviceCache &c = cache();
    std::lock_guard guard(c.lock);
    c.lister = std::move(lister);
    c.probes.reset();
}

void TesselAudioDevices::refresh()
{
    DeviceCache &c = cache();
    std::lock_guard guard(c.lock);
    c.probes.reset();
}
