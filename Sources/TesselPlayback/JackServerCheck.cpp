#include "TesselPlayback/JackServerCheck.h"

#include <jack/jack.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct Check
{
    std::mutex lock;
    std::condition_variable done;
    bool running = false;
    bool answered = false;
    // When the check under way stops being waited for.
    std::chrono::steady_clock::time_point deadline;
};

// Never destroyed: a check held by the server may still be running when the process ends.
Check &check()
{
    static auto *instance = new Check;
    return *instance;
}

} // namespace

bool jackServerAnswers(std::chrono::milliseconds within)
{
    using Clock = std::chrono::steady_clock;
    Check &c = check();
    std::unique_lock guard(c.lock);
    const Clock::time_point now = Clock::now();
    if (c.running) {
        // A check under way answers for this one too; one held past its bound already is a no.
        const Clock::time_point until = std::min(c.deadline, now + within);
        return now < until && c.done.wait_until(guard, until, [&c] { return !c.running; }) && c.answered;
    }
    c.running = true;
    c.answered = false;
    c.deadline = now + within;
    // The signal mask the library leaves blocked goes with this thread.
    std::thread([&c] {
        jack_status_t status{};
        jack_client_t *probe = jack_client_open("Tessel Probe", JackNoStartServer, &status);
        if (probe)
            jack_client_close(probe);
        const std::lock_guard finished(c.lock);
        c.running = false;
        c.answered = probe != nullptr;
        c.done.notify_all();
    }).detach();
    return c.done.wait_for(guard, within, [&c] { return !c.running; }) && c.answered;
}
