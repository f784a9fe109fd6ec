// The formula host: evaluates one ApplyFormula run's expression for every event and answers the
// results. It runs as a process of its own so that Tessel can stop a run whole (a regular
// expression's matcher or a built-in looping in native code is past any interrupt) and bound its
// memory with the address-space limit, and so that the engine keeps every built-in it has.

#include "TesselFormulaHost/AddressSpaceRefusals.h"
#include "TesselFormulaHost/FormulaHostProtocol.h"

#include <QtCore/QCoreApplication>
#include <QtQml/QJSEngine>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char *const prelude
    = "var sin=Math.sin,cos=Math.cos,tan=Math.tan,asin=Math.asin,acos=Math.acos,atan=Math.atan,atan2=Math.atan2,"
      "pow=Math.pow,log=Math.log,log2=Math.log2,log10=Math.log10,sqrt=Math.sqrt,cbrt=Math.cbrt,abs=Math.abs,"
      "exp=Math.exp,floor=Math.floor,ceil=Math.ceil,round=Math.round,sign=Math.sign,hypot=Math.hypot,min=Math.min,"
      "max=Math.max,PI=Math.PI,E=Math.E,clip=function(v,lo,hi){return Math.min(Math.max(v,lo),hi);};";

constexpr int channel = 0;

// Set before the expression runs; read by the fault handler.
std::int64_t addressLimit = 0;
std::int64_t faultSlack = 0;
QByteArray outOfMemoryFrame;

void writeAll(const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(channel, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            _exit(FormulaHost::exitBadRequest);
        data += written;
        size -= written;
    }
}

[[noreturn]] void sayOutOfMemory()
{
    if (!outOfMemoryFrame.isEmpty())
        (void)!::write(channel, outOfMemoryFrame.constData(), size_t(outOfMemoryFrame.size()));
    _exit(FormulaHost::exitOutOfMemory);
}

/// A field of /proc/self/status in bytes, read with calls a signal handler may make.
std::int64_t statusBytes(const char *field)
{
    char text[8192];
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (size <= 0)
        return -1;
    text[size] = '\0';
    const char *at = std::strstr(text, field);
    if (!at)
        return -1;
    at += std::strlen(field);
    while (*at == ' ' || *at == '\t')
        ++at;
    std::int64_t kilobytes = 0;
    while (*at >= '0' && *at <= '9')
        kilobytes = kilobytes * 10 + (*at++ - '0');
    return kilobytes * 1024;
}

// The engine does not survive every failed allocation: it may fault or abort where it meets one. A
// fault after the system refused a map, or with the address space near its limit (the allocator's own
// maps are not seen), is that.
void onFault(int signal)
{
    if (addressLimit > 0) {
        if (FormulaHost::addressSpaceRefused())
            sayOutOfMemory();
        const std::int64_t peak = statusBytes("VmPeak:");
        if (peak >= 0 && peak + faultSlack >= addressLimit)
            sayOutOfMemory();
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void installFaultHandlers()
{
    static char alternateStack[1 << 16];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_handler = onFault;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT})
        sigaction(signal, &action, nullptr);
    std::set_new_handler([] { sayOutOfMemory(); });
    // Qt's containers throw std::bad_alloc themselves, which nothing here catches.
    std::set_terminate([] {
        if (const std::exception_ptr pending = std::current_exception()) {
            try {
                std::rethrow_exception(pending);
            } catch (const std::bad_alloc &) {
                sayOutOfMemory();
            } catch (...) {
            }
        }
        std::abort();
    });
}

std::optional<TCValue> readRequest()
{
    QByteArray buffer;
    char chunk[65536];
    for (;;) {
        bool damaged = false;
        if (std::optional<TCValue> request = FormulaHost::takeFrame(buffer, damaged))
            return request;
        if (damaged)
            return std::nullopt;
        const ssize_t size = ::read(channel, chunk, sizeof chunk);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            return std::nullopt;
        buffer.append(chunk, size);
    }
}

void answer(const TCDictionary &dictionary)
{
    const QByteArray bytes = FormulaHost::frame(TCValue(dictionary));
    writeAll(bytes.constData(), bytes.size());
}

/// The text of the pending exception, if any, and clears it.
bool takeException(QJSEngine &engine, const QJSValue &result, QString &text)
{
    if (engine.hasError()) {
        const QJSValue error = engine.catchError();
        text = error.isUndefined() || error.isNull() ? QStringLiteral("unknown error") : error.toString();
        return true;
    }
    if (result.isError()) {
        text = result.toString();
        if (text.isEmpty())
            text = QStringLiteral("unknown error");
        return true;
    }
    return false;
}

bool isOutOfMemory(const QString &thrown)
{
    return thrown.endsWith(QLatin1String("out of memory"), Qt::CaseInsensitive);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer a failed allocation would end the host with the sanitizer's report;
// handed back as null it meets the handlers above, as in any other build.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

int main(int argc, char **argv)
{
    std::int64_t margin = std::int64_t(1) << 30;
    pid_t parent = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], FormulaHost::marginOption) == 0)
            margin = std::strtoll(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], FormulaHost::parentOption) == 0)
            parent = pid_t(std::strtol(argv[i + 1], nullptr, 10));
    }
    // Nothing of a run outlives Tessel.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent != 0 && getppid() != parent)
        return FormulaHost::exitBadRequest;
    // Whatever a library prints goes to the log, never into the answers; descriptors Tessel did not
    // mean to hand over are closed, so that no pipe of its other children stays open here.
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
#ifdef SYS_close_range
    syscall(SYS_close_range, 3U, ~0U, 0U);
#endif
    installFaultHandlers();

    QCoreApplication application(argc, argv);
    QJSEngine engine;
    const std::optional<TCValue> request = readRequest();
    if (!request)
        return FormulaHost::exitBadRequest;
    const QString expression = request->value(u"expression").text();
    const QByteArray events = request->value(u"events").data();
    const QByteArray evaluated = request->value(u"evaluated").data();
    const qsizetype count = evaluated.size();
    if (events.size() != count * FormulaHost::eventFields * 8)
        return FormulaHost::exitBadRequest;
    const double offset = request->value(u"offset").realValue();
    const double total = request->value(u"T").realValue();
    const bool startIsKey = request->value(u"startIsKey").boolValue();

    outOfMemoryFrame = FormulaHost::frame(TCValue(TCDictionary{{TCKey(u"outOfMemory"), true}}));
    const std::int64_t held = statusBytes("VmSize:");
    if (held > 0 && margin > 0) {
        addressLimit = held + margin;
        faultSlack = std::max<std::int64_t>(std::int64_t(64) << 20, margin / 4);
        const rlimit limit{rlim_t(addressLimit), rlim_t(addressLimit)};
        setrlimit(RLIMIT_AS, &limit);
    }
    answer(TCDictionary{{TCKey(u"ready"), true}});

    QString exceptionText;
    QJSValue result = engine.evaluate(QString::fromLatin1(prelude));
    bool failed = takeException(engine, result, exceptionText);
    QJSValue compiled;
    if (!failed) {
        // The expression is compiled on its own as a function body, so that its text cannot close its
        // wrapper and keeps its meaning as one expression.
        compiled = engine.globalObject().property(QStringLiteral("Function")).call({QJSValue(QStringLiteral("x")),
            QJSValue(QStringLiteral("t")), QJSValue(QStringLiteral("T")), QJSValue(QStringLiteral("d")),
            QJSValue(QStringLiteral("return (") + expression + QStringLiteral(");"))});
        failed = takeException(engine, compiled, exceptionText);
    }
    if (failed || compiled.isUndefined() || compiled.isNull() || !compiled.isCallable()) {
        if (isOutOfMemory(exceptionText))
            sayOutOfMemory();
        if (exceptionText.isEmpty())
            exceptionText = QStringLiteral("unknown error");
        answer(TCDictionary{{TCKey(u"parseError"), FormulaHost::readable(exceptionText)}});
        _exit(0);
    }

    QByteArray results;
    results.reserve(count * 8);
    // Each event's absolute start as the run leaves it: an event's t is its start plus its parent's,
    // summed as the object model sums them.
    std::vector<double> absolute(size_t(count), 0.0);
    qint64 failedEvents = 0;
    QString firstFailure;
    for (qsizetype i = 0; i < count; ++i) {
        const auto field = [&](int which) { return FormulaHost::realAt(events, i * FormulaHost::eventFields + which); };
        double start = field(1);
        const qsizetype parent = qsizetype(field(2));
        const double parentStart = parent >= 0 && parent < i ? absolute[size_t(parent)] : field(3);
        double written = std::nan("");
        if (evaluated.at(i) != 0) {
            const QJSValue value = compiled.call({field(0), offset + (start + parentStart), total, field(4)});
            QString thrown;
            if (takeException(engine, value, thrown) || !value.isNumber() || !std::isfinite(value.toNumber())) {
                if (isOutOfMemory(thrown))
                    sayOutOfMemory();
                if (failedEvents++ == 0)
                    firstFailure = FormulaHost::readable(!thrown.isEmpty() ? thrown
                            : value.isNumber() ? QStringLiteral("it gave ") + value.toString()
                                               : QStringLiteral("it gave no number"));
            } else {
                written = value.toNumber();
                if (startIsKey)
                    start = written;
            }
        }
        absolute[size_t(i)] = start + parentStart;
        FormulaHost::appendReal(results, written);
    }
    answer(TCDictionary{{TCKey(u"results"), std::move(results)}, {TCKey(u"failed"), failedEvents},
        {TCKey(u"firstFailure"), firstFailure}});
    // The engine's heap is not worth taking apart.
    _exit(0);
}
