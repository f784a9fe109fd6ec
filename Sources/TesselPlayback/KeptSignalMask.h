#pragma once

#include <pthread.h>

#include <csignal>

/// Opening a JACK client blocks SIGPIPE in the calling thread for good, and closing the last one may
/// block it again. Threads made afterwards inherit the block, and so does every program they start
/// (LilyPond, Csound, shell commands), which then die noisily on a closed pipe instead of quietly.
/// Every call that may open or close a JACK client runs inside one of these: the thread's mask is back
/// as it was when the scope ends.
class KeptSignalMask {
public:
    KeptSignalMask() { pthread_sigmask(SIG_SETMASK, nullptr, &m_mask); }
    ~KeptSignalMask() { pthread_sigmask(SIG_SETMASK, &m_mask, nullptr); }
    KeptSignalMask(const KeptSignalMask &) = delete;
    KeptSignalMask &operator=(const KeptSignalMask &) = delete;

private:
    sigset_t m_mask{};
};
