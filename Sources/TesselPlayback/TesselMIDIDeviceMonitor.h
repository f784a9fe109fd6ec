#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <thread>

/// Notices when the MIDI setup changes: a worker of its own reads the port names every interval and
/// the monitor posts `tesselMIDISetupChanged` on the default notification centre, on the main thread,
/// once per change. The main thread never waits on the MIDI service for it: a server that hangs holds
/// only the worker.
class TesselMIDIDeviceMonitor : public QObject
{
public:
    static const QString tesselMIDISetupChanged;

    /// The one monitor of the application, made on first access (main thread) and kept for the run.
    static TesselMIDIDeviceMonitor &shared();

    /// With an interval of 0 or less no worker runs: only `poll()` looks.
    explicit TesselMIDIDeviceMonitor(int intervalMilliseconds = 2000, QObject *parent = nullptr);
    ~TesselMIDIDeviceMonitor() override;

    /// One look at the port names on the calling thread (main thread); posts when they differ from the
    /// last look. The first look only sets what later looks are compared with.
    void poll();
    /// The names at the last look; nothing before the first.
    const std::optional<QStringList> &lastNames() const { return m_lastNames; }

private:
    struct Worker;
    void take(QStringList names);
    void stopWorker();

    std::optional<QStringList> m_lastNames;
    std::shared_ptr<Worker> m_worker;
    std::thread m_thread;
};
