/*
 * Carries SIGTERM and SIGINT from a signal handler to the event loop through one pipe shared by
 * the whole process. `catchSignals` makes the pipe and installs the handler; a watcher listens to
 * the read end and emits the number of each signal that comes out. Destroying a watcher closes the
 * pipe, so only one may live at a time.
 */
#include "TesselApp/Shell/TesselTerminationWatcher.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcShell, "de.dravolt.tessel.shell")

// Self-pipe: a signal handler may only write; the event loop reads.
int signalPipe[2] = {-1, -1};

extern "C" void tesselSignalHandler(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

void TesselTerminationWatcher::catchSignals()
{
    if (signalPipe[0] >= 0)
        return;
    // Non-blocking at both ends: the handler cannot stall on a full pipe, and `readSignal` stops
    // when the pipe is empty.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        qCWarning(lcShell) << "could not create the signal pipe; SIGTERM ends the process abruptly";
        return;
    }
    struct sigaction action = {};
    action.sa_handler = tesselSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TesselTerminationWatcher::TesselTerminationWatcher(QObject *parent)
    : QObject(parent)
{
    catchSignals();
    if (signalPipe[0] < 0)
        return;
    // Level-triggered: a byte written before the notifier existed is read at the loop's first turn.
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TesselTerminationWatcher::readSignal);
}

// The default handling comes back before the pipe closes, so that a later signal does not reach a
// handler without a descriptor.
TesselTerminationWatcher::~TesselTerminationWatcher()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    delete m_notifier;
    for (int &fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TesselTerminationWatcher::readSignal()
{
    unsigned char byte = 0;
    while (::read(signalPipe[0], &byte, 1) == 1)
        emit terminationRequested(byte);
}
