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

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
