/*
 * Lists the MIDI output ports by name and derives a numeric id from each name, so that a port can
 * be found again after its index has changed. Everything starts from portNames(), which asks the
 * injected lister if one is set and RtMidi otherwise. destinationsFrom() pairs ids with names to
 * show, and endpoint() lists the ports anew to turn an id back into an index.
 */
#include "TesselPlayback/TesselMIDIDevices.h"

#include "TesselPlayback/RtMidiOutputPort.h"

#include <TesselCore/LocalizedStandardComparison.h>

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <mutex>

namespace {

/// Asked from workers; its lock lets a replacement wait for a listing under way. Never destroyed: a
/// worker may still list while the process ends.
struct InjectedLister
{
    std::mutex lock;
    TesselMIDIDevices::PortLister lister;
};

InjectedLister &injected()
{
    static auto *instance = new InjectedLister;
    return *instance;
}

} // namespace

QStringList TesselMIDIDevices::portNames()
{
    {
        InjectedLister &i = injected();
        const std::lock_guard guard(i.lock);
        // The lister runs with the lock held, so it must not call portNames() or setPortLister()
        // itself: the mutex isn't recursive.
        if (i.lister)
            return i.lister();
    }
    return RtMidiOutputPort::destinationPortNames();
}

void TesselMIDIDevices::setPortLister(PortLister lister)
{
    InjectedLister &i = injected();
    const std::lock_guard guard(i.lock);
    i.lister = std::move(lister);
}

qint32 TesselMIDIDevices::uniqueID(const QString &portName)
{
    static const QRegularExpression alsaNumbers(QStringLiteral(" \\d+:\\d+$"));
    QString name = portName;
    // "Synth 128:0" is hashed as "Synth", so the id survives a change of the numbers; ports that
    // differ only in them share one id.
    name.remove(alsaNumbers);
    std::uint32_t hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        hash ^= std::uint8_t(byte);
        hash *= 16777619u;
    }
    return qint32(hash);
}

std::vector<TesselMIDIDestination> TesselMIDIDevices::availableDestinations()
{
    return destinationsFrom(portNames());
}

std::vector<TesselMIDIDestination> TesselMIDIDevices::destinationsFrom(const QStringList &names)
{
    std::vector<TesselMIDIDestination> destinations;
    destinations.reserve(std::size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        // The id comes from the raw name, not from the fallback label, because endpoint() hashes
        // raw names too.
        destinations.push_back(
            {uniqueID(name), name.isEmpty() ? QStringLiteral("MIDI Destination ") + QString::number(i) : name});
    }
    std::stable_sort(
        destinations.begin(), destinations.end(), [](const TesselMIDIDestination &a, const TesselMIDIDestination &b) {
            return localizedStandardLess(a.name, b.name);
        });
    return destinations;
}

std::optional<unsigned> TesselMIDIDevices::endpoint(qint32 id)
{
    const QStringList names = portNames();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (uniqueID(names[i]) == id)
            return unsigned(i);
    return std::nullopt;
}
