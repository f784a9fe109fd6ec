/*
 * Finds the low end of the calling thread's stack and runs a callable on a second, larger stack
 * while the caller blocks. The shared record lives in the caller's frame, which stays valid for
 * the new thread because the join comes before the function returns.
 */
#include "TesselCore/TCStackRoom.h"


#include <pthread.h>

namespace TCStackRoom {

const char *stackEnd()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return nullptr;
    void *address = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0;
    pthread_attr_destroy(&attributes);
    return known ? static_cast<const char *>(address) : nullptr;
}

void runOnFreshStack(const std::function<void()> &work)
{
    struct Run
    {
        const std::function<void()> *work;
        std::exception_ptr failure;
    } run{&work, nullptr};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, freshStackSize);
    pthread_t thread;
    const int made = pthread_create(
        &thread, &attributes,
        [](void *argument) -> void * {
            auto *run = static_cast<Run *>(argument);
            try {
                (*run->work)();
            } catch (...) {
                // An exception that left a thread's start function would end the process, so it is
                // stored here and rethrown in the caller after the join.
                run->failure = std::current_exception();
            }
            return nullptr;
        },
        &run);
    pthread_attr_destroy(&attributes);
    if (made != 0) {
        // No thread to be had: the walk goes on here, as it would without this.
        work();
        return;
    }
    pthread_join(thread, nullptr);
    if (run.failure)
        std::rethrow_exception(run.failure);
}

} // namespace TCStackRoom
