#pragma once

#include <QtCore/QObject>

class QSocketNotifier;

/// Turns SIGTERM and SIGINT into an orderly quit of the event loop, so that a session manager or a
/// terminal ends the application the same way the Quit command does.
class TesselTerminationWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TesselTerminationWatcher(QObject *parent = nullptr);
    ~TesselTerminationWatcher() override;

    /// Catches the signals from now on; what arrives before a watcher exists waits for it. Needs no
    /// application object, so that a signal during the seconds a slow start-up takes before one
    /// exists does not end the process where it stands. The constructor calls it too.
    static void catchSignals();

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
