#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <vector>

/// One place MIDI can be sent to.
struct TesselMIDIDestination
{
    qint32 id = 0;
    QString name;
    friend bool operator==(const TesselMIDIDestination &, const TesselMIDIDestination &) = default;
};

/// The MIDI destinations that exist now. Every call but `destinationsFrom` asks the MIDI service
/// afresh, which can wait on it: the device monitor and the Preferences list on workers.
class TesselMIDIDevices
{
public:
    TesselMIDIDevices() = delete;

    /// Names of the ports that accept MIDI, in the service's order (the index opens the port).
    using PortLister = std::function<QStringList()>;

    /// Sorted by name the way a file browser sorts, stable; a nameless port is "MIDI Destination " + index.
    static std::vector<TesselMIDIDestination> availableDestinations();
    /// The destinations of the port names `portNames()` gave, sorted as above.
    static std::vector<TesselMIDIDestination> destinationsFrom(const QStringList &names);
    /// The current index of the port with that id, or nothing.
    static std::optional<unsigned> endpoint(qint32 uniqueID);
    /// 32-bit FNV-1a of the port name without ALSA's trailing " client:port" numbers.
    static qint32 uniqueID(const QString &portName);

    static QStringList portNames();
    /// Replaces the MIDI service's list (tests); an empty lister restores it. A listing under way ends
    /// first, so the lister replaced is never called again once this returns.
    static void setPortLister(PortLister lister);
};
