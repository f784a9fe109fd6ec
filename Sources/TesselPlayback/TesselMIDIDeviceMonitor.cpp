#include "TesselPlayback/TesselMIDIDeviceMonitor.h"

#include "TesselPlayback/TesselMIDIDevices.h"

#include <TesselCore/TCNotificationCenter.h>

const QString TesselMIDIDeviceMonitor::tesselMIDISetupChanged = QStringLiteral("tesselMIDISetupChanged");

TesselMIDIDeviceMonitor &TesselMIDIDeviceMonitor::shared()
{
    static auto *monitor = new TesselMIDIDeviceMonitor;
    return *monitor;
}

TesselMIDIDeviceMonitor::TesselMIDIDeviceMonitor(int intervalMilliseconds, QObject *parent)
    : QObject(parent)
    , m_lastNames(TesselMIDIDevices::portNames())
{
    m_timer.setInterval(intervalMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &TesselMIDIDeviceMonitor::poll);
    m_timer.start();
}

void TesselMIDIDeviceMonitor::poll()
{
    QStringList names = TesselMIDIDevices::portNames();
    if (names == m_lastNames)
        return;
    m_lastNames = std::move(names);
    TCNotificationCenter::defaultCenter().post(tesselMIDISetupChanged, nullptr);
}
