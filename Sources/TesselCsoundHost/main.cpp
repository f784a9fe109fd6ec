// The Csound host: one Csound instance performs here, in a process of its own, so that no patch can
// take Tessel down, keep one of its threads busy or exhaust its memory. Tessel starts one for each
// engine, feeds it over the socket and reads its output from the shared ring; it ends the host when
// playback stops, when the host hangs, and the host ends with Tessel.

#include "TesselCsoundHost/CsoundHostProtocol.h"

#include <TesselCsound/TesselCsoundInstance.h>
#include <TesselCsound/TesselCsoundLoader.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::mutex writeLock;

void send(const TCValue &value)
{
    const QByteArray bytes = CsoundHost::frame(value);
    std::lock_guard lock(writeLock);
    const char *data = bytes.constData();
    qsizetype size = bytes.size();
    while (size > 0) {
        const ssize_t written = ::write(CsoundHost::controlDescriptor, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            _exit(0); // Tessel is gone.
        data += written;
        size -= written;
    }
}

void reply(std::int64_t id, bool ok, TCDictionary extra = {})
{
    if (id <= 0)
        return;
    TCDictionary answer{{TCKey(u"reply"), TCValue(static_cast<long long>(id))}, {TCKey(u"ok"), ok}};
    for (qsizetype i = 0; i < extra.size(); ++i)
        answer.insert(extra.keyAt(i), extra.valueAt(i));
    send(TCValue(std::move(answer)));
}

void setLimit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    if (::setrlimit(resource, &limit) != 0)
        std::fprintf(stderr, "tessel-csound-host: setrlimit %d: %s\n", resource, std::strerror(errno));
}

/// The address space the host may use: the floor's, and under the address sanitizer that on top of
/// the shadow memory the sanitizer reserved at start, which alone is far beyond any fixed bound.
rlim_t addressSpaceLimit()
{
    rlim_t limit = rlim_t(CsoundHost::addressSpaceBytes);
#if defined(__SANITIZE_ADDRESS__)
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned long long kilobytes = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmSize: %llu kB", &kilobytes) == 1)
                break;
        std::fclose(status);
        limit += rlim_t(kilobytes) * 1024;
    }
#endif
    return limit;
}

/// The CPU time used so far, in whole seconds rounded up.
rlim_t cpuSecondsUsed()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return rlim_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
}

void *placeRing(std::size_t bytes)
{
    if (::ftruncate(CsoundHost::ringDescriptor, off_t(bytes)) != 0)
        return nullptr;
    void *memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, CsoundHost::ringDescriptor, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

void handle(TesselCsoundInstance &csound, const TCValue &request)
{
    const QString op = request.value(u"op").text();
    const std::int64_t id = request.value(u"id").integerValue();
    if (op == u"event") {
        const std::vector<double> fields = CsoundHost::doubles(request.value(u"fields").data());
        const TCValue at = request.value(u"at");
        if (at.isNumber())
            csound.fireInstrumentEvent(fields, at.realValue());
        else
            csound.fireInstrumentEvent(fields);
        reply(id, true);
    } else if (op == u"fill") {
        const std::uint64_t frames = std::uint64_t(std::max<std::int64_t>(0, request.value(u"frames").integerValue()));
        const TesselCsoundRingHeader *ring = csound.ring();
        while (ring && ring->available() < frames && csound.performBlockIntoRing()) { }
        reply(id, true);
    } else if (op == u"option") {
        reply(id, csound.setOption(request.value(u"text").text()));
    } else if (op == u"compile") {
        reply(id, csound.compileOrchestra(request.value(u"text").text()));
    } else if (op == u"start") {
        const bool ok = csound.start();
        reply(id, ok,
            {{TCKey(u"sr"), csound.sampleRate()}, {TCKey(u"ksmps"), static_cast<long long>(csound.ksmps())},
                {TCKey(u"nchnls"), static_cast<long long>(csound.outputChannelCount())},
                {TCKey(u"0dbfs"), csound.zeroDBFS()}});
    } else if (op == u"score") {
        reply(id, csound.readScore(request.value(u"text").text()));
    } else if (op == u"table") {
        const int number = csound.createTable(CsoundHost::doubles(request.value(u"values").data()));
        reply(id, number > 0, {{TCKey(u"number"), number}});
    } else if (op == u"instrument") {
        const double number = csound.instrumentNumberForName(request.value(u"name").text());
        reply(id, true, {{TCKey(u"number"), number}});
    } else if (op == u"ring") {
        csound.prepareRing(unsigned(std::max<std::int64_t>(0, request.value(u"lead").integerValue())));
        reply(id, csound.ring() != nullptr, {{TCKey(u"bytes"), static_cast<long long>(csound.ringBytes())}});
    } else if (op == u"silence") {
        csound.writeSilenceFrames(unsigned(std::max<std::int64_t>(0, request.value(u"frames").integerValue())));
        reply(id, true);
    } else if (op == u"block") {
        reply(id, csound.performBlockIntoRing());
    } else if (op == u"ahead") {
        reply(id, csound.startRenderingAhead());
    } else if (op == u"stopAhead") {
        csound.stopRenderingAhead();
        reply(id, true, {{TCKey(u"abandoned"), csound.isAbandoned()}});
    } else if (op == u"stall") {
        csound.setDebugStallMilliseconds(int(request.value(u"milliseconds").integerValue()));
        reply(id, true);
    } else if (op == u"flush") {
        csound.flushAheadMessages();
        reply(id, true);
    } else if (op == u"budget") {
        const rlim_t soft
            = cpuSecondsUsed() + rlim_t(std::max<std::int64_t>(1, request.value(u"seconds").integerValue()));
        // The hard limit may only come down: past it the kernel ends the host outright.
        setLimit(RLIMIT_CPU, soft, soft + 5);
        reply(id, true);
    } else if (op == u"stop") {
        csound.stop();
        reply(id, true);
        _exit(0);
    } else {
        reply(id, false);
    }
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer an allocation past the address-space limit would end the host with the
// sanitizer's report; handed back as null it meets Csound's own "memory allocate failure", as in any
// other build. A patch's fault (a recursive opcode's stack) ends the host by its own signal, which
// Tessel names, rather than by the sanitizer's abort.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1:handle_segv=0";
}
#endif

int main(int argc, char **argv)
{
    pid_t parent = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], CsoundHost::parentOption) == 0)
            parent = pid_t(std::strtol(argv[i + 1], nullptr, 10));
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent != 0 && ::getppid() != parent)
        return 0;
    ::prctl(PR_SET_NAME, "Tessel Csound");
#ifdef SYS_close_range
    ::syscall(SYS_close_range, unsigned(CsoundHost::ringDescriptor + 1), ~0U, 0U);
#endif
    // What the patch starts (system_i) inherits neither the socket nor the ring.
    for (const int fd : {CsoundHost::controlDescriptor, CsoundHost::ringDescriptor})
        if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
            return CsoundHost::exitBadStart;
    std::signal(SIGPIPE, SIG_IGN);
    setLimit(RLIMIT_AS, addressSpaceLimit(), addressSpaceLimit());
    setLimit(RLIMIT_CPU, rlim_t(CsoundHost::startCPUSeconds), RLIM_INFINITY);
    setLimit(RLIMIT_NOFILE, rlim_t(CsoundHost::openFiles), rlim_t(CsoundHost::openFiles));

    int version = 0;
    TesselCsoundLoader::load(&version);
    const std::shared_ptr<TesselCsoundInstance> csound = TesselCsoundInstance::create();
    csound->setOnMessage([](const QString &text) { send(TCValue(TCDictionary{{TCKey(u"message"), text}})); });
    csound->setRingPlacement({placeRing, [](void *memory, std::size_t bytes) { ::munmap(memory, bytes); }});
    send(TCValue(TCDictionary{{TCKey(u"hello"), csound->hasInstance()}, {TCKey(u"version"), version}}));

    QByteArray buffer;
    qsizetype offset = 0;
    char chunk[65536];
    for (;;) {
        const ssize_t size = ::read(CsoundHost::controlDescriptor, chunk, sizeof chunk);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            _exit(0);
        buffer.append(chunk, size);
        bool damaged = false;
        while (std::optional<TCValue> request = CsoundHost::takeFrame(buffer, offset, damaged))
            handle(*csound, *request);
        if (damaged)
            _exit(CsoundHost::exitBadStart);
        buffer.remove(0, offset);
        offset = 0;
    }
}
