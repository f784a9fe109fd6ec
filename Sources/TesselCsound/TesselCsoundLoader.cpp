/*
 * Finds a Csound shared library at run time and turns it into one function table that callers use
 * for both Csound 6 and Csound 7. `load` walks the candidate paths in order, `tryCandidate` checks
 * each library's version and sample size and resolves its functions, and the first complete table
 * is initialized and then published through an atomic pointer. Csound 6 functions go straight into
 * the table; where Csound 7 changed a function's shape, a small adapter fills the slot and calls
 * through `csound7`. A success is kept for the life of the process, while a scan that finds
 * nothing is repeated at the next call. Scans run under `loaderLock`, and the candidate override
 * has a lock of its own.
 */
#include "TesselCsoundLoader.h"

#include "TesselCsoundAPI.h"
#include "TesselCsoundLog.h"

#include <TesselCore/TesselDefaultsKeys.h>
#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cstring>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

#ifndef TESSEL_LIBRARY_ARCHITECTURE
#define TESSEL_LIBRARY_ARCHITECTURE ""
#endif

namespace {

// Pairs an exported name with a function that stores the resolved address in one table slot. The
// cast takes its type from the slot itself, so nothing checks that the library's function really
// has that signature: the slot declarations must match Csound's.
#define TESSEL_CSOUND_SLOT(name, member)                                                                               \
    TesselCsoundSymbol                                                                                                 \
    {                                                                                                                  \
        name, [](TesselCsoundAPI &api, void *function) {                                                               \
            api.member = reinterpret_cast<decltype(api.member)>(function);                                             \
        }                                                                                                              \
    }

// The row count has to equal `TesselCsoundSlotCount`: an extra row does not compile, but a missing
// one does and leaves a blank row at the end. A new row also needs either an entry in `same` or a
// Csound 7 adapter, or its slot stays unfilled under Csound 7.
const std::array<TesselCsoundSymbol, TesselCsoundSlotCount> symbols{{
    TESSEL_CSOUND_SLOT("csoundInitialize", initialize),
    TESSEL_CSOUND_SLOT("csoundCreate", create),
    TESSEL_CSOUND_SLOT("csoundDestroy", destroy),
    TESSEL_CSOUND_SLOT("csoundGetHostData", getHostData),
    TESSEL_CSOUND_SLOT("csoundSetMessageStringCallback", setMessageStringCallback),
    TESSEL_CSOUND_SLOT("csoundSetOption", setOption),
    TESSEL_CSOUND_SLOT("csoundCompileOrc", compileOrc),
    TESSEL_CSOUND_SLOT("csoundSetHostImplementedAudioIO", setHostImplementedAudioIO),
    TESSEL_CSOUND_SLOT("csoundStart", start),
    TESSEL_CSOUND_SLOT("csoundGetSr", getSr),
    TESSEL_CSOUND_SLOT("csoundGetKsmps", getKsmps),
    TESSEL_CSOUND_SLOT("csoundGetNchnls", getNchnls),
    TESSEL_CSOUND_SLOT("csoundGet0dBFS", get0dBFS),
    TESSEL_CSOUND_SLOT("csoundPerformKsmps", performKsmps),
    TESSEL_CSOUND_SLOT("csoundGetSpout", getSpout),
    TESSEL_CSOUND_SLOT("csoundScoreEvent", scoreEvent),
    TESSEL_CSOUND_SLOT("csoundReadScore", readScore),
    TESSEL_CSOUND_SLOT("csoundEvalCode", evalCode),
    TESSEL_CSOUND_SLOT("csoundTableLength", tableLength),
    TESSEL_CSOUND_SLOT("csoundTableCopyIn", tableCopyIn),
    TESSEL_CSOUND_SLOT("csoundStop", stop),
    TESSEL_CSOUND_SLOT("csoundCleanup", cleanup),
    TESSEL_CSOUND_SLOT("csoundReset", reset),
    TESSEL_CSOUND_SLOT("csoundGetScoreTime", getScoreTime),
}};

#undef TESSEL_CSOUND_SLOT

// Csound 7 kept these shapes; they are resolved by their own names.
const std::array<const char *, 15> same{
    "csoundInitialize",
    "csoundDestroy",
    "csoundGetHostData",
    "csoundSetMessageStringCallback",
    "csoundSetOption",
    "csoundStart",
    "csoundGetSr",
    "csoundGetKsmps",
    "csoundGet0dBFS",
    "csoundPerformKsmps",
    "csoundGetSpout",
    "csoundEvalCode",
    "csoundTableLength",
    "csoundReset",
    "csoundGetScoreTime",
};

// The Csound 7 entry points the adapters call, in their Csound 7 shapes.
struct Csound7Functions
{
    CSOUND *(*create)(void *hostData, const char *opcodeDirectory) = nullptr;
    int (*compileOrc)(CSOUND *, const char *text, int async) = nullptr;
    void (*setHostAudioIO)(CSOUND *) = nullptr;
    uint32_t (*getChannels)(CSOUND *, int isInput) = nullptr;
    void (*event)(CSOUND *, int type, MYFLT *pFields, int count, int async) = nullptr;
    void (*tableCopyIn)(CSOUND *, int table, const MYFLT *source, int async) = nullptr;
    void (*eventString)(CSOUND *, const char *text, int async) = nullptr;
};

// Created once and never freed: the table outlives every engine.
TesselCsoundAPI loadedAPI;
// Written under `loaderLock` before `usable` is published and only read afterwards, so the
// adapters need no lock.
Csound7Functions csound7;
// Null until a library has been loaded and initialized; a non-null value means that `loadedAPI`,
// `csound7` and `usableVersion` are all set.
std::atomic<const TesselCsoundAPI *> usable{nullptr};
std::atomic<int> usableVersion{0};
std::mutex loaderLock;
std::mutex overrideLock;
// An engaged but empty list means no candidates at all, which differs from no override.
std::optional<QStringList> candidateOverride;

CSOUND *Csound7Create(void *hostData)
{
    return csound7.create(hostData, nullptr);
}
// Passes 0 for `async`, so the result belongs to this text and is known on return, as callers of
// the Csound 6 shape expect.
int Csound7CompileOrc(CSOUND *csound, const char *text)
{
    return csound7.compileOrc(csound, text, 0);
}
// The two integers exist only in the Csound 6 shape and are ignored here.
void Csound7SetHostImplementedAudioIO(CSOUND *csound, int, int)
{
    csound7.setHostAudioIO(csound);
}
// The Csound 7 function covers both directions; 0 for `isInput` asks for the output count.
uint32_t Csound7GetNchnls(CSOUND *csound)
{
    return csound7.getChannels(csound, 0);
}
// Only 'i' events are translated; any other type answers -1 without reaching Csound. The cast
// drops const because the Csound 7 shape takes a mutable pointer, and 0 on return means the event
// was handed over, since the call itself reports nothing.
int Csound7ScoreEvent(CSOUND *csound, char type, const MYFLT *pFields, long count)
{
    if (type != 'i')
        return -1;
    csound7.event(csound, 0, const_cast<MYFLT *>(pFields), static_cast<int>(count), 0);
    return 0;
}
// The Csound 7 call returns nothing, so the 0 says that the text was passed on, not that it was
// accepted.
int Csound7ReadScore(CSOUND *csound, const char *text)
{
    csound7.eventString(csound, text, 0);
    return 0;
}
void Csound7TableCopyIn(CSOUND *csound, int table, MYFLT *source)
{
    csound7.tableCopyIn(csound, table, source, 0);
}
// Stop and cleanup do nothing under Csound 7, but their slots are filled so that callers can run
// the same shutdown sequence for either version without testing for null.
void Csound7Stop(CSOUND *) { }
int Csound7Cleanup(CSOUND *)
{
    return 0;
}

// Covers exactly the slots whose names are not in `same`: 15 shared names and these 9 make up the
// 24 rows of `symbols`.
void fillCsound7Adapters(TesselCsoundAPI &api)
{
    api.create = &Csound7Create;
    api.compileOrc = &Csound7CompileOrc;
    api.setHostImplementedAudioIO = &Csound7SetHostImplementedAudioIO;
    api.getNchnls = &Csound7GetNchnls;
    api.scoreEvent = &Csound7ScoreEvent;
    api.readScore = &Csound7ReadScore;
    api.tableCopyIn = &Csound7TableCopyIn;
    api.stop = &Csound7Stop;
    api.cleanup = &Csound7Cleanup;
}

bool isSame(const char *name)
{
    for (const char *candidate : same)
        if (std::strcmp(candidate, name) == 0)
            return true;
    return false;
}

QString homeLibraryPath()
{
    return QDir::homePath() + QStringLiteral("/.local/lib/libcsound64.so.6.0");
}

// With the macro defined as x86_64-linux-gnu, this gives
// /usr/lib/x86_64-linux-gnu/libcsound64.so.6.0.
QString architectureLibraryPath()
{
    return QStringLiteral("/usr/lib/%1/libcsound64.so.6.0").arg(QLatin1StringView(TESSEL_LIBRARY_ARCHITECTURE));
}

const QString csound7Path = QStringLiteral("/usr/local/lib/libcsound64.so.7.0");

// `next` passes over a candidate that is absent or of the wrong kind; `fail` ends the whole scan,
// so later paths are not tried.
enum class ScanStep { next, fail, loaded };

// One candidate: the table on success, `fail` when a required function is missing (the scan ends).
ScanStep tryCandidate(const QString &path, int &version)
{
    // Absent paths are the normal case and are skipped silently; a warning is kept for files that
    // exist but can't be used.
    if (!QFileInfo::exists(path))
        return ScanStep::next;
    const QByteArray file = QFile::encodeName(path);
    // RTLD_NOW makes an unresolved dependency fail here rather than in the middle of a
    // performance. RTLD_LOCAL keeps this library's symbols from satisfying those of libraries
    // loaded later, which matters because several candidates may stay open with the same names.
    void *handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = dlerror();
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: couldn't load %s: %s", qPrintable(path), error ? error : "");
        return ScanStep::next;
    }
    // Libraries are never closed: a table or an adapter may point into any of them.
    auto getVersion = reinterpret_cast<int (*)()>(dlsym(handle, "csoundGetVersion"));
    // A library without the version function counts as 0 and is rejected by the range check.
    // Csound encodes 6.18.0 as 6180, so 6000 to 7999 spans major versions 6 and 7.
    const int found = getVersion ? getVersion() : 0;
    if (found < 6000 || found > 7999) {
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: %s is Csound %d, not 6 or 7.", qPrintable(path), found);
        return ScanStep::next;
    }
    // Samples and p-fields cross this boundary as raw MYFLT values, so a build with 4-byte ones
    // would misread every buffer and argument.
    auto sizeOfMYFLT = reinterpret_cast<int (*)()>(dlsym(handle, "csoundGetSizeOfMYFLT"));
    if (!sizeOfMYFLT || sizeOfMYFLT() != 8) {
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: %s is not a double-precision Csound.", qPrintable(path));
        return ScanStep::next;
    }
    // Set before any function is resolved, so that `load` can still report the version when the
    // step ends in `fail`.
    version = found;
    // Filled locally: a candidate that fails halfway leaves the shared table untouched.
    TesselCsoundAPI api;
    if (found < 7000) {
        for (const TesselCsoundSymbol &symbol : symbols) {
            void *function = dlsym(handle, symbol.name);
            if (!function) {
                qCWarning(tesselCsoundLog, "TesselCsoundEngine: Csound not available (%s missing in %s).", symbol.name,
                    qPrintable(path));
                return ScanStep::fail;
            }
            symbol.fill(api, function);
        }
    } else {
        const auto missing = [&](const char *name) {
            qCWarning(
                tesselCsoundLog, "TesselCsoundEngine: Csound 7 not usable (%s missing in %s).", name, qPrintable(path));
            return ScanStep::fail;
        };
        for (const TesselCsoundSymbol &symbol : symbols) {
            // Names left out here either have another shape in Csound 7 or are replaced by an
            // adapter.
            if (!isSame(symbol.name))
                continue;
            void *function = dlsym(handle, symbol.name);
            if (!function)
                return missing(symbol.name);
            symbol.fill(api, function);
        }
        Csound7Functions functions;
        // Takes the function type from the slot it fills, so each call needs only the slot and the
        // exported name.
        const auto resolve = [&](auto &slot, const char *name) {
            void *function = dlsym(handle, name);
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(function);
            return function != nullptr;
        };
        if (!resolve(functions.create, "csoundCreate"))
            return missing("csoundCreate");
        if (!resolve(functions.compileOrc, "csoundCompileOrc"))
            return missing("csoundCompileOrc");
        if (!resolve(functions.setHostAudioIO, "csoundSetHostAudioIO"))
            return missing("csoundSetHostAudioIO");
        if (!resolve(functions.getChannels, "csoundGetChannels"))
            return missing("csoundGetChannels");
        if (!resolve(functions.event, "csoundEvent"))
            return missing("csoundEvent");
        if (!resolve(functions.tableCopyIn, "csoundTableCopyIn"))
            return missing("csoundTableCopyIn");
        if (!resolve(functions.eventString, "csoundEventString"))
            return missing("csoundEventString");
        // Reached only once all seven functions are resolved, so no adapter can call through a
        // null pointer.
        csound7 = functions;
        fillCsound7Adapters(api);
    }
    loadedAPI = api;
    return ScanStep::loaded;
}

} // namespace

const std::array<TesselCsoundSymbol, TesselCsoundSlotCount> &TesselCsoundSymbols()
{
    return symbols;
}

namespace TesselCsoundLoader {

// The order of precedence is the override, then the environment variable, then the built-in list;
// either of the first two replaces the list entirely.
QStringList candidateLibraryPaths()
{
    {
        // The inner block releases the lock before the environment and the user defaults are read.
        std::lock_guard lock(overrideLock);
        if (candidateOverride)
            return *candidateOverride;
    }
    const QByteArray variable = qgetenv("TESSEL_CSOUND_LIBRARY");
    if (!variable.isEmpty())
        return {QFile::decodeName(variable)};
    // Only a stored 7 moves Csound 7 to the front. An unset value becomes 0 and, like any other
    // number, places it after the first two Csound 6 paths.
    const bool prefersSeven
        = TesselUserDefaults::standard().integerValue(TesselDefaultsKeys::csoundVersion).value_or(0) == 7;
    QStringList paths;
    if (prefersSeven)
        paths << csound7Path;
    paths << architectureLibraryPath() << homeLibraryPath();
    if (!prefersSeven)
        paths << csound7Path;
    paths << QStringLiteral("/usr/local/lib/libcsound64.so.6.0") << QStringLiteral("/usr/lib64/libcsound64.so.6.0")
          << QStringLiteral("/usr/lib/libcsound64.so.6.0");
    return paths;
}

// Answers the shared table, or null when no candidate works. `version` may be null; otherwise it
// receives the loaded version, or on failure the version of the library that ended the scan, or 0
// if none did.
const TesselCsoundAPI *load(int *version)
{
    // Once a library is loaded, this path takes no lock. The acquire pairs with the release store
    // below, so the table's contents are visible along with its address.
    if (const TesselCsoundAPI *api = usable.load(std::memory_order_acquire)) {
        if (version)
            *version = usableVersion.load(std::memory_order_acquire);
        return api;
    }
    std::lock_guard lock(loaderLock);
    // Another thread may have finished loading while this one waited for the lock; without this
    // second look it would overwrite a table already in use.
    if (const TesselCsoundAPI *api = usable.load(std::memory_order_acquire)) {
        if (version)
            *version = usableVersion.load(std::memory_order_acquire);
        return api;
    }
    int reached = 0;
    for (const QString &path : candidateLibraryPaths()) {
        int found = 0;
        const ScanStep step = tryCandidate(path, found);
        if (step == ScanStep::next)
            continue;
        if (step == ScanStep::fail) {
            reached = found;
            break;
        }
        // Csound's own handlers would take over the process's signals and exit.
        loadedAPI.initialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
        // The version goes first and the pointer last, after initialization: a thread that sees
        // the pointer can use the table and read the matching version at once.
        usableVersion.store(found, std::memory_order_release);
        usable.store(&loadedAPI, std::memory_order_release);
        if (version)
            *version = found;
        return &loadedAPI;
    }
    if (version)
        *version = reached;
    return nullptr;
}

// Not a mere query: the first successful call loads and initializes the library, and until then
// each call scans again.
bool isAvailable()
{
    return load() != nullptr;
}

int installedVersion()
{
    int version = 0;
    load(&version);
    return version;
}

// Looks only for files at the known paths and loads nothing, so true does not promise that `load`
// will succeed.
bool isMajorVersionInstalled(int major)
{
    if (major == 7)
        return QFileInfo::exists(csound7Path);
    if (major == 6)
        return QFileInfo::exists(architectureLibraryPath()) || QFileInfo::exists(homeLibraryPath());
    return false;
}

// Splits the number into its decimal parts: 5190 gives 5190 / 1000 = 5, 519 % 100 = 19 and 5190 %
// 10 = 0, shown as 5.19.0.
QString notInstalledMessage(int installedVersion)
{
    QString text;
    if (installedVersion <= 0)
        text = QStringLiteral("Csound isn't installed on this computer.");
    else
        text = QStringLiteral("This computer has Csound %1.%2.%3, but Tessel plays with Csound 6 or 7.")
                   .arg(installedVersion / 1000)
                   .arg(installedVersion / 10 % 100)
                   .arg(installedVersion % 10);
    return text + QStringLiteral(" Install Csound 6.18 (Debian package libcsound64-6.0), or get it from ")
        + QLatin1StringView(downloadPage) + QStringLiteral(".");
}

// `std::nullopt` restores the normal search. It affects later scans only: once a library is
// loaded, `load` no longer asks for paths.
void setCandidatePathsOverrideForTesting(std::optional<QStringList> paths)
{
    std::lock_guard lock(overrideLock);
    candidateOverride = std::move(paths);
}

} // namespace TesselCsoundLoader
