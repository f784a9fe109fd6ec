// A Csound that answers the loader's questions and records what the engine calls, in the calling shapes
// of the version it pretends to be. Nothing is performed: the output is silence.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef FAKE_MYFLT_SIZE
// Changes only the size that csoundGetSizeOfMYFLT reports; the signatures and buffers here use
// double regardless.
#define FAKE_MYFLT_SIZE 8
#endif

// C linkage keeps the names unmangled so that they can be looked up as plain strings, and default
// visibility exports them even when the build hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct FakeInstance
{
    void *hostData = nullptr;
    void (*messages)(FakeInstance *, int, const char *) = nullptr;
    // One block of silence: 16 frames of two channels, in step with csoundGetKsmps and the output
    // channel count reported below.
    double spout[2 * 16] = {};
    double scoreTime = 0;
    int tables = 0;
    long tableLength = 0;
};

// Shared by all instances and never emptied here, so it still shows csoundDestroy after the
// instance is gone.
std::string record;

void note(const char *format, ...) __attribute__((format(printf, 1, 2)));
void note(const char *format, ...)
{
    // Longer text is cut to 255 characters before the newline is added, so a long orchestra
    // appears only by its beginning.
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    record += line;
    record += '\n';
}

} // namespace

// The pointer is valid only until the next recorded call, which may move the string's buffer.
FAKE_EXPORT const char *tesselFakeCsoundRecord()
{
    return record.c_str();
}

FAKE_EXPORT int csoundGetVersion()
{
    // FAKE_VERSION has no default, so the build must define it.
    return FAKE_VERSION;
}
FAKE_EXPORT int csoundGetSizeOfMYFLT()
{
    return FAKE_MYFLT_SIZE;
}
FAKE_EXPORT int csoundInitialize(int flags)
{
    note("csoundInitialize(%d)", flags);
    return 0;
}
FAKE_EXPORT void csoundDestroy(FakeInstance *csound)
{
    note("csoundDestroy");
    delete csound;
}
FAKE_EXPORT void *csoundGetHostData(FakeInstance *csound)
{
    return csound->hostData;
}
// Leaves no line in the record. The callback has to be set before csoundStart for the start
// message to reach it.
FAKE_EXPORT void csoundSetMessageStringCallback(
    FakeInstance *csound, void (*callback)(FakeInstance *, int, const char *))
{
    csound->messages = callback;
}
FAKE_EXPORT int csoundSetOption(FakeInstance *, const char *option)
{
    note("csoundSetOption(%s)", option);
    return 0;
}
FAKE_EXPORT int csoundStart(FakeInstance *csound)
{
    note("csoundStart");
    if (csound->messages)
        csound->messages(csound, 0, "fake Csound started\n");
    return 0;
}
FAKE_EXPORT double csoundGetSr(FakeInstance *)
{
    return 48000;
}
FAKE_EXPORT uint32_t csoundGetKsmps(FakeInstance *)
{
    return 16;
}
FAKE_EXPORT double csoundGet0dBFS(FakeInstance *)
{
    return 1;
}
FAKE_EXPORT int csoundPerformKsmps(FakeInstance *csound)
{
    // Moves the score clock by one block, a third of a millisecond, so 3000 calls make one second.
    // The call is not recorded.
    csound->scoreTime += 16.0 / 48000;
    return 0;
}
FAKE_EXPORT double *csoundGetSpout(FakeInstance *csound)
{
    return csound->spout;
}
FAKE_EXPORT double csoundEvalCode(FakeInstance *csound, const char *code)
{
    note("csoundEvalCode(%s)", code);
    long length = 0;
    // Only this form of table creation is understood. With "itesseltable ftgen 0, 0, -4096" the
    // length becomes 4096 and the first table number is 101, the next 102; other code gives -1.
    if (std::sscanf(code, "itesseltable ftgen 0, 0, -%ld", &length) == 1) {
        csound->tableLength = length;
        return ++csound->tables + 100;
    }
    return -1;
}
FAKE_EXPORT int csoundTableLength(FakeInstance *csound, int)
{
    // The table number is ignored: the answer is the length of the table created last, or 0 before
    // the first.
    return static_cast<int>(csound->tableLength);
}
// Only recorded: the score time, table count and callback keep their values.
FAKE_EXPORT void csoundReset(FakeInstance *)
{
    note("csoundReset");
}
FAKE_EXPORT double csoundGetScoreTime(FakeInstance *csound)
{
    return csound->scoreTime;
}

#ifndef FAKE_CSOUND7

FAKE_EXPORT FakeInstance *csoundCreate(void *hostData)
{
    auto *csound = new FakeInstance;
    csound->hostData = hostData;
    return csound;
}
FAKE_EXPORT int csoundCompileOrc(FakeInstance *, const char *text)
{
    note("csoundCompileOrc(%s)", text);
    return 0;
}
FAKE_EXPORT void csoundSetHostImplementedAudioIO(FakeInstance *, int state, int size)
{
    note("csoundSetHostImplementedAudioIO(%d, %d)", state, size);
}
FAKE_EXPORT uint32_t csoundGetNchnls(FakeInstance *)
{
    return 2;
}
#ifndef FAKE_OMIT_SCORE_EVENT
// Building with FAKE_OMIT_SCORE_EVENT leaves this symbol out, so a lookup of it fails. The first
// p-field is read unconditionally, so count must be at least 1; a missing second one is recorded
// as 0.
FAKE_EXPORT int csoundScoreEvent(FakeInstance *, char type, const double *pFields, long count)
{
    note("csoundScoreEvent(%c, %g, %g, %ld)", type, pFields[0], count > 1 ? pFields[1] : 0.0, count);
    return 0;
}
#endif
FAKE_EXPORT int csoundReadScore(FakeInstance *, const char *text)
{
    note("csoundReadScore(%s)", text);
    return 0;
}
FAKE_EXPORT void csoundTableCopyIn(FakeInstance *, int table, double *source)
{
    note("csoundTableCopyIn(%d, %g)", table, source[0]);
}
FAKE_EXPORT void csoundStop(FakeInstance *)
{
    note("csoundStop");
}
FAKE_EXPORT int csoundCleanup(FakeInstance *)
{
    note("csoundCleanup");
    return 0;
}

#else

// From here on come the shapes used with FAKE_CSOUND7, several with an added async argument that
// is recorded but changes nothing. A null directory is written as "null", because passing null to
// %s is undefined.
FAKE_EXPORT FakeInstance *csoundCreate(void *hostData, const char *opcodeDirectory)
{
    note("csoundCreate(%s)", opcodeDirectory ? opcodeDirectory : "null");
    auto *csound = new FakeInstance;
    csound->hostData = hostData;
    return csound;
}
FAKE_EXPORT int csoundCompileOrc(FakeInstance *, const char *text, int async)
{
    note("csoundCompileOrc(%s, %d)", text, async);
    return 0;
}
FAKE_EXPORT void csoundSetHostAudioIO(FakeInstance *)
{
    note("csoundSetHostAudioIO");
}
FAKE_EXPORT int32_t csoundGetChannels(FakeInstance *, int isInput)
{
    note("csoundGetChannels(%d)", isInput);
    // Output must stay at 2 to match the layout of spout.
    return isInput ? 1 : 2;
}
FAKE_EXPORT void csoundEvent(FakeInstance *, int type, const double *pFields, int count, int async)
{
    // The event type is an int here and is recorded as a number, where csoundScoreEvent records a
    // character.
    note("csoundEvent(%d, %g, %g, %d, %d)", type, pFields[0], count > 1 ? pFields[1] : 0.0, count, async);
}
FAKE_EXPORT void csoundEventString(FakeInstance *, const char *text, int async)
{
    note("csoundEventString(%s, %d)", text, async);
}
FAKE_EXPORT void csoundTableCopyIn(FakeInstance *, int table, const double *source, int async)
{
    // Only the first sample is recorded, so the source needs at least one; nothing is copied.
    note("csoundTableCopyIn(%d, %g, %d)", table, source[0], async);
}

#endif
