#pragma once

// Test-only: starting an audio host on the fixture's JACK server, for suites that link the playback
// library.

#include <TesselCore/TesselError.h>
#include <TesselPlayback/TesselAudioHost.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

namespace TesselTest {

/// Starts `host`, trying again while the server does not take the client: a server busy on a loaded
/// machine, or caught by another client mid-change, answers late, and its device list reads empty
/// meanwhile. False, with the last error, once `milliseconds` have passed without a stream.
inline bool startOnJack(TesselAudioHost &host, TesselError *error, int milliseconds = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!host.start(error)) {
        if (clock.elapsed() > milliseconds)
            return false;
        QThread::msleep(200);
    }
    return true;
}

} // namespace TesselTest
