// ScriptingCommands: the commands about the application itself.
#include "TesselApp/Scripting/ScriptingCommands.h"

#include "TesselApp/Scripting/ScriptingFilePanelGuard.h"
#include "TesselApp/Scripting/ScriptingPreferences.h"
#include "TesselApp/Scripting/ScriptingWindowList.h"
#include "TesselApp/Shell/ApplicationQuit.h"
#include "TesselApp/Shell/TesselApplicationInfo.h"

#include <TesselCore/TCHeapSettings.h>
#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptThreads.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <cmath>
#include <cstddef>
#include <utility>

#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own counters (GCC ships no header for them).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" std::size_t __sanitizer_get_free_bytes();
#endif

using Parameter = ScriptCommandRegistry::Parameter;

namespace {

// Function-local static behind a reference, so the setter and the quit timer work on one and the
// same object, constructed on first use. An empty function tests false, which is how `app.quit`
// knows to fall back on the normal quit.
std::function<void()> &quitAction()
{
    static std::function<void()> action;
    return action;
}

/// The allocator's bytes in blocks in use and free: glibc's, or in a sanitized build the address
/// sanitizer's, which then stands in for glibc's and leaves its counters at zero.
std::pair<std::int64_t, std::int64_t> heapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return {std::int64_t(__sanitizer_get_current_allocated_bytes()), std::int64_t(__sanitizer_get_free_bytes())};
#else
    // `uordblks` leaves out blocks that glibc maps on their own, so `hblkhd` is added to count
    // large allocations too. `mallinfo2` has `size_t` fields; the older `mallinfo` has `int` ones,
    // which wrap on a large heap.
    const struct mallinfo2 heap = mallinfo2();
    return {std::int64_t(heap.uordblks + heap.hblkhd), std::int64_t(heap.fordblks)};
#endif
}

} // namespace

void ScriptingCommands::setQuitActionForTesting(std::function<void()> action)
{
    // Passing an empty function brings back the normal quit.
    quitAction() = std::move(action);
}

ScriptValue ScriptingCommands::greeting(const QString &version, const QString &build, const QString &commit)
{
    // Without an active path the "preferences" member is still sent, as null, so a client finds
    // the same keys in each greeting.
    const std::optional<QString> preferences = ScriptingPreferences::activePath();
    return ScriptValue{{"app", "Tessel"}, {"version", version}, {"build", build}, {"commit", commit},
        {"pid", static_cast<long long>(::getpid())}, {"protocol", ScriptCommandRegistry::protocolVersion},
        {"preferences", preferences ? ScriptValue(*preferences) : ScriptValue()}};
}

// Scales to tenths before rounding and back after it: 1310720 bytes are 1.25 MiB, which becomes
// 12.5, rounds to 13 and gives 1.3.
double ScriptingCommands::megabytes(std::int64_t bytes)
{
    // std::round takes halves away from zero.
    return std::round(double(bytes) / 1048576.0 * 10.0) / 10.0;
}

// Adds up the two kinds of line, either of which may be missing: "RssAnon: 2048 kB" and "VmSwap:
// 512 kB" give 2560 and so 2621440 bytes. A matching line without a readable number makes the
// whole result 0, so that a partial sum is never taken for the footprint.
std::int64_t ScriptingCommands::memoryFootprintBytes(const QByteArray &statusText)
{
    std::int64_t kilobytes = 0;
    bool found = false;
    for (const QByteArray &line : statusText.split('\n')) {
        if (!line.startsWith("RssAnon:") && !line.startsWith("VmSwap:"))
            continue;
        // The number is padded with tabs and spaces. `simplified()` reduces each run of them to
        // one space, so the split gives the label, the number and the unit, with the number at
        // index 1.
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = false;
        const qlonglong value = fields.size() >= 2 ? fields.at(1).toLongLong(&ok) : 0;
        if (!ok)
            return 0;
        kilobytes += value;
        found = true;
    }
    // The kernel's "kB" here means 1024 bytes.
    return found ? kilobytes * 1024 : 0;
}

std::int64_t ScriptingCommands::memoryFootprintBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Files under /proc report a size of zero, so the read goes by a fixed upper bound and not by
    // the size.
    return memoryFootprintBytes(status.read(64 * 1024));
}

void ScriptingCommands::registerApplicationCommands(ScriptCommandRegistry &registry)
{
    // Registered off the main thread, so it answers even while that thread is busy. Together with
    // `app.mainPing` it lets a client tell a busy main thread from a process that is gone.
    registry.registerOffMain(QStringLiteral("app.hello"),
        QStringLiteral("Tessel's name, version and process, and the protocol version."), {},
        ScriptCommandRegistry::immediate([](const ScriptValue &) {
            return greeting(TesselApplicationInfo::version(), TesselApplicationInfo::buildNumber(),
                TesselApplicationInfo::gitCommit());
        }));
    registry.registerCommand(QStringLiteral("app.mainPing"),
        QStringLiteral("Answers from the main thread; slow or no answer while it is busy."), {},
        ScriptCommandRegistry::immediate([](const ScriptValue &) {
            return ScriptValue{{"pong", true}};
        }));
    registry.registerOffMain(QStringLiteral("app.health"),
        QStringLiteral("Memory in use (resident anonymous memory and swap, as /proc/self/status counts them), the "
                       "allocator's blocks in use and free, and how often the heap was trimmed."),
        {}, [](ScriptValue) -> ScriptTask {
            // The memory and heap figures are taken before the hop to the main thread, so they
            // describe the moment of the request. The answer as a whole still waits for the main
            // thread, because of the counters read after the hop.
            const double memory = megabytes(memoryFootprintBytes());
            const auto [inUseBytes, freeBytes] = heapBytes();
            const double inUse = megabytes(inUseBytes);
            const double free = megabytes(freeBytes);
            // The guard's counters are main-thread state.
            co_await ScriptThreads::mainThread();
            const int answered = ScriptingFilePanelGuard::state().answered;
            const int cancelled = ScriptingFilePanelGuard::state().cancelled;
            co_return ScriptValue{{"memoryMB", memory}, {"heapInUseMB", inUse}, {"heapFreeMB", free},
                {"heapTrims", TCHeapTrimCount()}, {"filePanelsAnswered", answered}, {"filePanelsCancelled", cancelled}};
        });
    registry.registerCommand(QStringLiteral("app.windows"),
        QStringLiteral("The windows on screen, with frames in screen points from the top left."), {},
        ScriptCommandRegistry::immediate([](const ScriptValue &) {
            const ScriptingWindowList *list = ScriptingWindowList::installed();
            // Without an installed window list the answer is an empty array and not an error.
            return list != nullptr ? list->windows() : ScriptValue(ScriptValue::Array{});
        }));
    // A refusal by the unsaved-changes guard throws before the timer is set, so a refused quit
    // leaves the application running with its document open.
    registry.registerCommand(QStringLiteral("app.quit"),
        QStringLiteral("Quits Tessel, after this answer has gone out."),
        {Parameter(QStringLiteral("discard"), QStringLiteral("bool"),
            QStringLiteral("Discard the open document's changes"), true)},
        ScriptCommandRegistry::immediate([](const ScriptValue &parameters) {
            // Before launch no document is looked at.
            if (applicationHasLaunched())
                closeOpenDocumentUnlessUnsaved(parameters);
            // Later, so that this answer reaches the client first.
            QTimer::singleShot(200, QCoreApplication::instance(), [] {
                // Looked up when the timer fires and not when the command answers, so an action
                // set in between still counts.
                if (quitAction())
                    quitAction()();
                else
                    ApplicationQuit::request();
            });
            return ScriptValue{{"quitting", true}};
        }));
}
