#include "TesselPlayback/JackServerCheck.h"

#include <jack/jack.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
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

// One client per server, opened once and never closed while its server lives: JACK's library
// cancels a client's notification thread at its close wherever that thread is, and one cancelled while
// it takes in another client's arrival keeps a lock that every later open and close waits for. A
// probe opened and closed at each check met that whenever a client joined the server meanwhile.
// Only the check's own thread touches it, and one check runs at a time.
std::map<std::string, jack_client_t *> &keptProbes()
{
    static auto *probes = new std::map<std::string, jack_client_t *>;
    return *probes;
}

// The name JACK's library takes when it is given none.
std::string defaultServerName()
{
    const char *name = std::getenv("JACK_DEFAULT_SERVER");
    return name && *name ? std::string(name) : std::string("default");
}

bool serverAnswers(const std::string &server)
{
    std::map<std::string, jack_client_t *> &probes = keptProbes();
    if (const auto kept = probes.find(server); kept != probes.end()) {
        // A request the server must answer, which changes nothing.
        if (char *uuid = jack_get_uuid_for_client_name(kept->second, jack_get_client_name(kept->second))) {
            jack_free(uuid);
            return true;
        }
        // Its server went: left to the library, which ends such clients at the next open.
        probes.erase(kept);
    }
    jack_status_t status{};
    jack_client_t *probe = jack_client_open("Tessel Probe", jack_options_t(JackNoStartServer | JackServerName),
                                            &status, server.c_str());
    if (!probe)
        return false;
    probes.emplace(server, probe);
    return true;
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
    std::thread([&c, server = defaultServerName()] {
        const bool answered = serverAnswers(server);
        const std::lock_guard finished(c.lock);
        c.running = false;
        c.answered = answered;
        c.done.notify_all();
    }).detach();
    return c.done.wait_for(guard, within, [&c] { return !c.running; }) && c.answered;
}
