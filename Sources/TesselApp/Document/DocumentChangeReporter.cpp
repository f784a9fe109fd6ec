/*
 * Guards one process-wide shared pointer with a mutex; callers receive their own reference, so a
 * reporter replaced meanwhile lives until they drop it.
 */
#include "TesselApp/Document/DocumentChangeReporter.h"

#include <mutex>

namespace {
std::mutex s_mutex;
std::shared_ptr<DocumentChangeReporter> s_reporter;
} // namespace

void DocumentChangeReporter::install(std::shared_ptr<DocumentChangeReporter> reporter)
{
    const std::lock_guard lock(s_mutex);
    s_reporter = std::move(reporter);
}

std::shared_ptr<DocumentChangeReporter> DocumentChangeReporter::installed()
{
    const std::lock_guard lock(s_mutex);
    return s_reporter;
}
