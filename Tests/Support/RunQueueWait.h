#pragma once

// Test-only: how long a thread waited for a processor, so that a latency bound can leave out what
// a loaded machine adds and keep what the code itself spends.

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QList>

namespace TesselTest {

/// How long the calling thread has waited, runnable, for a processor since it started, in
/// nanoseconds, from the kernel's scheduler statistics; 0 where the kernel keeps none.
inline qint64 runQueueWaitNanoseconds()
{
    // "time on a processor, time waiting on a run queue, time slices run".
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool number = false;
    const qint64 waited = file.readAll().simplified().split(' ').value(1).toLongLong(&number);
    return number ? waited : 0;
}

} // namespace TesselTest
