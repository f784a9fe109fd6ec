/*
 * Runs one custom script off the main thread in a JavaScript engine of its own and makes the
 * returned object, or else the input, the function's output. A shared, locked state lets the
 * long-run question on the main thread and the memory sampler interrupt the engine while the
 * script runs. A run evaluates the prelude, then the script, wraps the input, calls the script's
 * `run`, and takes down its watches before the engine is destroyed. A registry of the runs under
 * way lets quitting interrupt them all and wait for them to sign off.
 */
#include "TesselApp/Functions/CustomScriptFunction.h"

#include "TesselApp/Functions/CustomScriptConsoleExport.h"
#include "TesselApp/Functions/CustomScriptNode.h"
#include "TesselApp/Functions/CustomScriptRunControl.h"
#include "TesselApp/Functions/CustomScriptStdLib.h"
#include "TesselApp/Functions/LongRunQuestion.h"

#include <TesselCore/TCMemorySampler.h>
#include <TesselCore/TCWatchdog.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>
#include <QtQml/QJSEngine>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>

Q_LOGGING_CATEGORY(customScriptLog, "tessel.customscript")

namespace {

/// What the run, the watchdog's question on the main thread and the memory sampler share. The
/// engine pointer is cleared under the lock before the engine goes.
struct RunState
{
    // Guards the fields that change during the run. The engine and watchdog live on the run's
    // stack, so their pointers may be used only while this is held.
    std::mutex mutex;
    QJSEngine *engine = nullptr;
    TCWatchdog *watchdog = nullptr;
    std::shared_ptr<CustomScriptRunControl> control;
    bool finished = false;
    bool asking = false;
    // Set only when the answer to the question was to stop; it holds the running time at that
    // moment.
    std::optional<double> stoppedAfter;
    bool outOfMemory = false;

    // The caller must hold the mutex, or the engine could go between the test and the call. The
    // control is told as well, because the engine's flag stops script code but not a native call
    // under way.
    void interrupt()
    {
        if (engine)
            engine->setInterrupted(true);
        control->stop();
    }
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// Puts the question on the main thread; answers arrive there too.
void askOnMainThread(const std::shared_ptr<RunState> &state, const QString &name, Clock::time_point started)
{
    // Without an application there is no main thread to ask on, so the script simply goes on.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    // Queued, so the watchdog's thread does not wait for an answer. The lambda shares ownership of
    // the state, which may therefore outlive the run.
    QMetaObject::invokeMethod(
        application,
        [state, name, started] {
            {
                const std::lock_guard lock(state->mutex);
                // The run may have ended while this call waited in the event queue.
                if (state->finished)
                    return;
            }
            LongRunQuestion *question = LongRunQuestion::installed();
            const auto decide = [state, started](LongRunQuestion::Decision decision) {
                const std::lock_guard lock(state->mutex);
                state->asking = false;
                // An answer can arrive after the run's end, when there is no engine left to stop
                // and no watchdog to rearm.
                if (state->finished)
                    return;
                state->control->setAsking(false);
                switch (decision) {
                case LongRunQuestion::Decision::stop:
                    state->stoppedAfter = secondsSince(started);
                    state->interrupt();
                    break;
                // Rearming brings the question back after another time limit;
                // keepRunningWithoutAsking leaves the watchdog as it is, so it does not.
                case LongRunQuestion::Decision::keepRunning:
                    if (state->watchdog)
                        state->watchdog->rearm();
                    break;
                case LongRunQuestion::Decision::keepRunningWithoutAsking:
                    break;
                }
            };
            // With nobody to answer, the script is stopped rather than left to run without limit.
            if (!question) {
                decide(LongRunQuestion::Decision::stop);
                return;
            }
            {
                // The lock is released again before the question is put, since `decide` takes the
                // same mutex and would deadlock if it were answered from within ask.
                const std::lock_guard lock(state->mutex);
                state->asking = true;
                state->control->setAsking(true);
            }
            question->ask(name, secondsSince(started), decide);
        },
        Qt::QueuedConnection);
}

// Begins with the quote that closes the script's name in the report, then a colon and a space. The
// margin is in bytes: 536870912 reads as 512 MB.
QString memoryEnding(std::int64_t margin)
{
    return QStringLiteral("\": stopped, it used more than %1 MB of memory.").arg(margin / (1024 * 1024));
}

/// The runs under way, for quitting.
struct RunningScripts
{
    // Where both are needed, this is locked before a run's own mutex; taking them the other way
    // round could deadlock with interruptAllRuns.
    std::mutex mutex;
    std::condition_variable ended;
    // Plain pointers suffice because each run removes its entry under the mutex while it still
    // holds its state.
    std::set<RunState *> runs;
};

RunningScripts &running()
{
    static RunningScripts registry;
    return registry;
}

} // namespace

CustomScriptFunction::CustomScriptFunction(CustomScript script, std::shared_ptr<CustomScriptConsole> console)
    : script(std::move(script))
    , console(std::move(console))
{
    seedParameterDefaults();
}

std::vector<TesselParameter> CustomScriptFunction::parameterSchema() const
{
    return {script.parameters.begin(), script.parameters.end()};
}

QString CustomScriptFunction::durationDescription(double seconds)
{
    // Whole seconds from 1 up, so 12.4 gives "12 s"; below that one decimal, so 0.52 gives "0.5
    // s".
    if (seconds >= 1)
        return QString::number(std::llround(seconds)) + QStringLiteral(" s");
    return QString::asprintf("%.1f s", seconds);
}

// Evaluated before the user's script. `__wrapNode` puts a Proxy round a native node, so that
// `input.pitch` becomes get("pitch") and an assignment becomes set, while the node's own names
// reach its methods. Nodes going out are wrapped, and nodes coming in are unwrapped through
// `__native`. `__callRun` hands a thrown value back as data, which tells `throw 5` from `return
// 5`. The helpers are declared with `var` because only then do they become properties of the
// global object, where runScript looks them up.
QString CustomScriptFunction::prelude()
{
    return QStringLiteral(R"JS(
var __wrapNode = (function () {
    var own = ["type", "children", "keys", "get", "set", "addChild", "removeChild", "fold", "unfold", "isFolded"];
    function unwrap(value) { return value && value.__native ? value.__native : value; }
    function wrap(native) {
        if (native === null || native === undefined)
            return null;
        return new Proxy(native, {
            get: function (target, prop) {
                if (prop === "__native") return target;
                if (prop === "children") return target.children.map(wrap);
                if (prop === "addChild") return function () { return wrap(target.addChild()); };
                if (prop === "removeChild") return function (child) { return target.removeChild(unwrap(child)); };
                if (prop === "fold") return function (children) {
                    var folded = target.fold((children || []).map(unwrap));
                    return folded ? wrap(folded) : null;
                };
                if (prop === "unfold") return function (child) { target.unfold(unwrap(child)); };
                if (prop === "keys" || prop === "type" || prop === "isFolded" || prop === "get" || prop === "set") {
                    var member = target[prop];
                    return typeof member === "function" ? member.bind(target) : member;
                }
                if (typeof prop !== "string") return undefined;
                return target.get(prop);
            },
            set: function (target, prop, value) { target.set(prop, value); return true; },
            has: function (target, prop) { return own.indexOf(prop) >= 0 || target.keys().indexOf(prop) >= 0; }
        });
    }
    return wrap;
})();
var __callRun = function (f, a, b) {
    try { return { ok: true, value: f(a, b) }; } catch (e) { return { ok: false, error: e }; }
};
(function (global) {
    var nativeConsole = global.console;
    function text(args) { return args.length ? String(args[0]) : "undefined"; }
    global.console = {
        log: function () { nativeConsole.log(text(arguments)); },
        warn: function () { nativeConsole.warn(text(arguments)); },
        error: function () { nativeConsole.error(text(arguments)); }
    };
    if (global.Tessel) {
        var lib = global.Tessel;
        global.Tessel = new Proxy(lib, {
            get: function (target, prop) {
                if (prop === "createObject") return function (type) { return __wrapNode(target.createObject(type)); };
                var member = target[prop];
                return typeof member === "function" ? member.bind(target) : member;
            }
        });
    }
})(this);
)JS");
}

void CustomScriptFunction::perform()
{
    // A set performer replaces the whole run, the input check and the thread assertion included.
    if (const Performer &run = performer()) {
        run(*this);
        return;
    }
    runScript();
}

void CustomScriptFunction::runScript()
{
    QCoreApplication *application = QCoreApplication::instance();
    Q_ASSERT_X(!application || QThread::currentThread() != application->thread(), "CustomScriptFunction::perform",
        "scripts run off the main thread, which must stay free for the long-run question");
    console->scriptName = script.name;
    const std::shared_ptr<TesselFunctionContext> context = this->context();
    const auto report = [&](const QString &ending) {
        if (context)
            context->reportError(QStringLiteral("Custom Script \"") + script.name + ending);
    };
    const TesselObjectPtr input = objectForPurpose(QStringLiteral("source"));
    if (!input) {
        report(QStringLiteral("\": no input."));
        return;
    }

    // Shared rather than local, since a queued question may still refer to it after this method
    // returns.
    auto state = std::make_shared<RunState>();
    state->control = std::make_shared<CustomScriptRunControl>();
    // Both exports are declared outside the engine's block, so they outlive the engine that holds
    // pointers to them.
    CustomScriptConsoleExport consoleExport(*console, state->control);
    CustomScriptStdLib standardLibrary(state->control);
    const std::weak_ptr<TesselFunctionContext> weakContext = this->context();
    standardLibrary.makeObject = [weakContext](const QString &type) -> TesselObjectPtr {
        const std::shared_ptr<TesselFunctionContext> held = weakContext.lock();
        return held ? held->makeObjectOfType(type) : nullptr;
    };
    // These objects are on the stack, so the engine's garbage collector must not delete them.
    QJSEngine::setObjectOwnership(&consoleExport, QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(&standardLibrary, QJSEngine::CppOwnership);

    const Clock::time_point started = Clock::now();
    // The override wins over the sampler's default. If neither gives a value, the run goes on
    // without a memory bound and only a warning is logged.
    std::optional<std::int64_t> margin = memoryMarginForTesting();
    if (!margin)
        margin = TCMemorySampler::shared().defaultMargin();
    {
        // The watchdog is declared after the engine and so is destroyed before it.
        QJSEngine engine;
        TCWatchdog watchdog(
            timeLimit(), [state, name = script.name, started] { askOnMainThread(state, name, started); });
        {
            // The pointers are set before the run is registered and the watchdog armed, since an
            // interrupt that found no engine would reach the control alone.
            const std::lock_guard lock(state->mutex);
            state->engine = &engine;
            state->watchdog = &watchdog;
        }
        {
            const std::lock_guard lock(running().mutex);
            running().runs.insert(state.get());
        }
        std::optional<TCMemorySampler::Token> memoryWatch;
        if (margin)
            memoryWatch = TCMemorySampler::shared().watch(*margin, [state] {
                // Under the sampler's lock, on its thread: the engine is still there (unwatch comes first).
                const std::lock_guard lock(state->mutex);
                state->outOfMemory = true;
                state->interrupt();
            });
        if (!memoryWatch)
            qCWarning(
                customScriptLog, "The memory of custom scripts is not bounded: the process's size can't be read.");
        watchdog.arm();

        bool failed = false;
        // Turns any failure into one console line and one report. Memory is checked first because
        // that stop also sets the engine's interrupted flag and would otherwise be reported as the
        // user's own choice.
        const auto handle = [&](const QJSValue &exception) {
            failed = true;
            if (engine.isInterrupted()) {
                const std::lock_guard lock(state->mutex);
                if (state->outOfMemory) {
                    const QString ending = memoryEnding(*margin);
                    // Drops the leading quote, colon and space, which only make sense after the
                    // script's name.
                    console->appendError(ending.mid(3));
                    report(ending);
                    return;
                }
            }
            QString message = exception.isUndefined() ? QString() : exception.toString();
            if (engine.isInterrupted()) {
                const std::lock_guard lock(state->mutex);
                // The time is the one noted at the answer, as in "stopped after 12 s, as you
                // asked"; an interrupt without such an answer uses the time up to now.
                message = QStringLiteral("stopped after ")
                    + durationDescription(state->stoppedAfter.value_or(secondsSince(started)))
                    + QStringLiteral(", as you asked");
            } else if (message.isEmpty()) {
                message = QStringLiteral("Unknown error");
            }
            const QJSValue line = exception.isObject() ? exception.property(QStringLiteral("lineNumber")) : QJSValue();
            // A line of the prelude (its trampoline calling a `run` that is no function) means nothing to the composer.
            const bool inPrelude = exception.isObject()
                && exception.property(QStringLiteral("fileName")).toString() == QStringLiteral("file:prelude");
            if (!line.isUndefined() && !inPrelude)
                message += QStringLiteral(" (line ") + QString::number(line.toInt()) + u')';
            console->appendError(message);
            report(QStringLiteral("\": ") + message);
        };
        const auto evaluate = [&](const QString &text, const QString &name) {
            QStringList trace;
            const QJSValue result = engine.evaluate(text, name, 1, &trace);
            if (!trace.isEmpty() || engine.isInterrupted())
                handle(result);
        };

        QJSValue global = engine.globalObject();
        global.setProperty(QStringLiteral("console"), engine.newQObject(&consoleExport));
        global.setProperty(QStringLiteral("Tessel"), engine.newQObject(&standardLibrary));
        evaluate(prelude(), QStringLiteral("prelude"));
        if (!failed)
            evaluate(script.source, QStringLiteral("script"));
        if (!failed) {
            // Finds `function run` or `var run`; a top-level `const` or `let` does not become a
            // property of the global object and so counts as undefined.
            const QJSValue run = global.property(QStringLiteral("run"));
            const QJSValue wrapNode = global.property(QStringLiteral("__wrapNode"));
            const QJSValue callRun = global.property(QStringLiteral("__callRun"));
            if (run.isUndefined()) {
                report(QStringLiteral("\": no top-level \"function run(input, params)\" defined."));
                failed = true;
            } else if (wrapNode.isUndefined() || !callRun.isCallable()) {
                report(QStringLiteral("\": internal error (missing wrapper)."));
                failed = true;
            } else {
                // The node is created without an owner here and passes to the engine, whose
                // garbage collector deletes it.
                const QJSValue wrapped
                    = wrapNode.call({engine.newQObject(new CustomScriptNode(input, console.get(), state->control))});
                if (wrapped.isError() || engine.isInterrupted())
                    handle(wrapped);
                else if (wrapped.isUndefined() || wrapped.isNull())
                    failed = true;
                if (!failed) {
                    const QJSValue params = CustomScriptNode::toScript(engine, TCValue(parameters()));
                    const QJSValue outcome = callRun.call({run, wrapped, params});
                    // An interrupt or a failure of the trampoline itself leaves no usable outcome,
                    // so both are ruled out before `ok` is read. With `throw 5`, `ok` is false and
                    // the message is "5", without a line number.
                    if (engine.isInterrupted() || outcome.isError())
                        handle(outcome);
                    else if (!outcome.property(QStringLiteral("ok")).toBool())
                        handle(outcome.property(QStringLiteral("error")));
                    else {
                        const QJSValue result = outcome.property(QStringLiteral("value"));
                        TesselObjectPtr made;
                        if (result.isObject()) {
                            // A wrapped node gives its native object here. For anything else the
                            // value itself is tried, and a plain object then fails the cast and
                            // leaves `made` empty.
                            QJSValue candidate = result.property(QStringLiteral("__native"));
                            if (candidate.isUndefined())
                                candidate = result;
                            if (auto *node = qobject_cast<CustomScriptNode *>(candidate.toQObject()))
                                if (node->object() != input)
                                    made = node->object();
                        }
                        if (made) {
                            setOutputObject(made);
                            returnedNewObject = true;
                        } else {
                            setOutputToInputForPurpose(QStringLiteral("source"));
                        }
                    }
                }
            }
        }

        watchdog.disarm();
        // Must happen without holding the state's mutex: the sampler's callback takes that mutex
        // under the sampler's own lock, and the reverse order could deadlock.
        if (memoryWatch)
            TCMemorySampler::shared().unwatch(*memoryWatch);
        bool wasAsking = false;
        {
            // From here on a late question or answer sees `finished` and leaves the engine and the
            // watchdog alone.
            const std::lock_guard lock(state->mutex);
            state->finished = true;
            state->engine = nullptr;
            state->watchdog = nullptr;
            wasAsking = state->asking;
        }
        // A question still open would ask about a script that has already ended, so it is closed
        // on the main thread, where it was put.
        if (wasAsking && application)
            QMetaObject::invokeMethod(
                application,
                [] {
                    if (LongRunQuestion *question = LongRunQuestion::installed())
                        question->close();
                },
                Qt::QueuedConnection);
        const std::lock_guard lock(running().mutex);
        running().runs.erase(state.get());
    }
    // The engine, and with it the script's heap, is gone before anyone hears of the end.
    running().ended.notify_all();
}

// Returns true at once when nothing runs, and false when a run is still registered after the given
// time. The runs are only told to stop, so each one still goes through its normal ending.
bool CustomScriptFunction::interruptAllRuns(int milliseconds)
{
    std::unique_lock lock(running().mutex);
    for (RunState *run : running().runs) {
        const std::lock_guard held(run->mutex);
        run->interrupt();
    }
    // Waiting releases the registry's lock, which the ending runs need to remove themselves.
    return running().ended.wait_for(
        lock, std::chrono::milliseconds(milliseconds), [] { return running().runs.empty(); });
}

// Returned by reference so that it can be changed; each run reads it when its watchdog is made, so
// a change affects later runs only.
std::chrono::milliseconds &CustomScriptFunction::timeLimit()
{
    static std::chrono::milliseconds limit(10000);
    return limit;
}

std::optional<std::int64_t> &CustomScriptFunction::memoryMarginForTesting()
{
    static std::optional<std::int64_t> margin;
    return margin;
}

// Empty by default, in which case perform runs the script itself.
CustomScriptFunction::Performer &CustomScriptFunction::performer()
{
    static Performer hook;
    return hook;
}
