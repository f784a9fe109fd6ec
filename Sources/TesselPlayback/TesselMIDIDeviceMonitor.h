#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

/// Notices when the MIDI setup changes: it reads the port names every two seconds on the main thread
/// and posts `tesselMIDISetupChanged` on the default notification centre, once per change.
class TesselMIDIDeviceMonitor : public QObject
{
public:
    static const QString tesselMIDISetupChanged;

    /// The one monitor of the application, made on first access (main thread) and kept for the run.
    static TesselMIDIDeviceMonitor &shared();

    explicit TesselMIDIDeviceMonitor(int intervalMilliseconds = 2000, QObject *parent = nullptr);

    /// One look at the port names; posts when they differ from the last look.
    void poll();

private:
    QTimer m_timer;
    QStringList m_lastNames;
};
