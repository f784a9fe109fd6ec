#include "TesselPlayback/TesselMIDIDeviceMonitor.h"

#include "TesselPlayback/TesselMIDIDevices.h"

#include <TesselCore/TCNotificationCenter.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <chrono>
#include <condition_variable>
#include <mutex>

const QString TesselMIDIDeviceMonitor::tesselMIDISetupChanged = QStringLiteral("tesselMIDISetupChanged");

/// What the worker shares with its monitor; it outlives a monitor whose worker is still inside a look.
struct TesselMIDIDeviceMonitor::Worker
{
    std::mutex lock;
    std::condition_variable wake;
    TesselMIDIDeviceMonitor *monitor = nullptr;
};

TesselMIDIDeviceMonitor &TesselMIDIDeviceMonitor::shared()
{
    static auto *monitor = [] {
        auto *made = new TesselMIDIDeviceMonitor;
        // Nothing is posted to a loop that has ended.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, [made] { made->stopWorker(); });
        return made;
    }();
    return *monitor;
}

TesselMIDIDeviceMonitor::TesselMIDIDeviceMonitor(int intervalMilliseconds, QObject *parent)
    : QObject(parent)
{
    if (intervalMilliseconds <= 0)
        return;
    m_worker = std::make_shared<Worker>();
    m_worker->monitor = this;
    m_thread = std::thread([worker = m_worker, interval = std::chrono::milliseconds(intervalMilliseconds)] {
        std::unique_lock guard(worker->lock);
        while (worker->monitor) {
            guard.unlock();
            QStringList names = TesselMIDIDevices::portNames();
            guard.lock();
            if (!worker->monitor)
                break;
            // Queued to the monitor, so a monitor gone before the main thread runs it drops it.
            QMetaObject::invokeMethod(
                worker->monitor,
                [monitor = worker->monitor, names = std::move(names)]() mutable { monitor->take(std::move(names)); },
                Qt::QueuedConnection);
            worker->wake.wait_for(guard, interval, [&worker] { return !worker->monitor; });
        }
    });
}

TesselMIDIDeviceMonitor::~TesselMIDIDeviceMonitor()
{
    stopWorker();
}

void TesselMIDIDeviceMonitor::stopWorker()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard guard(m_worker->lock);
        m_worker->monitor = nullptr;
    }
    m_worker->wake.notify_all();
    // A worker held inside the MIDI service must hold up neither a quit nor this: it ends on its own.
    m_thread.detach();
}

void TesselMIDIDeviceMonitor::poll()
{
    take(TesselMIDIDevices::portNames());
}

void TesselMIDIDeviceMonitor::take(QStringList names)
{
    if (!m_lastNames) {
        m_lastNames = std::move(names);
        return;
    }
    if (names == *m_lastNames)
        return;
    m_lastNames = std::move(names);
    TCNotificationCenter::defaultCenter().post(tesselMIDISetupChanged, nullptr);
}
