/*
 * Supports tests of the plug-in API with a log capture, a set of toy functions, a fixture that
 * empties the registries, and a player that notes its calls. The toys leave their marks as data:
 * each run that succeeds writes to its output object, mostly to "trace", so a test reads from that
 * text which functions ran and in what order. The log capture and the probed objects are
 * process-wide state, so tests using them must not run side by side. The fixture's SetUp empties
 * the registries, so a test registers the toys after it.
 */
#include "PluginAPITestSupport.h"

#include <TesselPluginAPI/Registries/RecipeRegistry.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <QtCore/QLoggingCategory>

#include <mutex>
#include <stdexcept>

namespace PluginAPITest {

// -------------------------------------------------------------------------------------------------
// Log capture

namespace {

// A Qt message handler is a plain function pointer with no user data, so the state of the capture
// sits at file scope and not in PluginLogCapture.
std::mutex captureMutex;
QStringList capturedLines;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category may be null, so it is tested before the comparison. A matching line is kept and
    // goes no further, while lines of other categories pass on to the handler that was there
    // before.
    if (context.category && QByteArrayView(context.category) == "de.dravolt.tessel.plugins") {
        std::lock_guard lock(captureMutex);
        capturedLines.append(message);
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

// Only one capture may live at a time. A second one would clear the lines of the first and take
// captureMessage itself as the previous handler, which would then call itself without end for
// other categories.
PluginLogCapture::PluginLogCapture()
{
    std::lock_guard lock(captureMutex);
    capturedLines.clear();
    previousHandler = qInstallMessageHandler(captureMessage);
}

// Puts the earlier handler back but leaves the captured lines in place; the next constructor
// clears them.
PluginLogCapture::~PluginLogCapture()
{
    qInstallMessageHandler(previousHandler);
}

// The reference is to the live list, so lines logged later show up in it too. Copy it to keep a
// snapshot.
const QStringList &PluginLogCapture::lines() const
{
    return capturedLines;
}

// -------------------------------------------------------------------------------------------------
// Toy functions

QString traceOf(const TesselObjectPtr &object)
{
    // A null object reads as an empty trace, so Mix can run with an input missing and show the
    // gap: "a+" when there is no target.
    return object ? object->valueForKey(u"trace").text() : QString();
}

TesselObjectPtr objectWithTrace(const QString &trace)
{
    TesselObjectPtr object = TesselObject::make();
    object->setValueForKey(TCValue(trace), TCKey("trace"));
    return object;
}

// Mix adds to this list as well, its source first and then its target. Entries may be null, since
// both functions record before checking what they got.
std::vector<TesselObjectPtr> &probedObjects()
{
    static std::vector<TesselObjectPtr> objects;
    return objects;
}

namespace {

/// Appends its name to the "trace" of its source, in place, and makes that its output.
template <class Self> class InPlaceToy : public Function
{
public:
    void perform() override
    {
        TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
        if (!source) {
            // Without a context the missing source passes silently. In both cases no output is
            // set, which is why subclasses test output() after calling this.
            if (auto host = context())
                host->reportError(className() + QStringLiteral(": no source"));
            return;
        }
        const QString trace = traceOf(source);
        // The first function writes its bare name and later ones add theirs after a semicolon:
        // "Normalise" passed through Probe becomes "Normalise;Probe".
        source->setValueForKey(TCValue(trace.isEmpty() ? className() : trace + u';' + className()), TCKey("trace"));
        setOutputToInputForPurpose(QStringLiteral("source"));
    }
};

class Normalise : public InPlaceToy<Normalise>
{
    TESSEL_FUNCTION(Normalise)
};

class TimeQuantisation : public InPlaceToy<TimeQuantisation>
{
    TESSEL_FUNCTION(TimeQuantisation)

public:
    std::vector<TesselParameter> parameterSchema() const override
    {
        return {TesselParameter::parameterWithKey(
            QStringLiteral("grid"), QStringLiteral("Grid"), TesselParameterKind::Number, TCValue(0.5))};
    }
    void perform() override
    {
        InPlaceToy::perform();
        // The base has to run first, because it sets the output this writes to. The grid in use is
        // copied there so that a test can read it.
        if (output())
            output()->setValueForKey(valueForKey(QStringLiteral("grid")), TCKey("grid"));
    }
};

/// Records what it receives, then acts in place.
class Probe : public InPlaceToy<Probe>
{
    TESSEL_FUNCTION(Probe)

public:
    void perform() override
    {
        // Stores the pointer and not a copy, so changes made in place afterwards, Probe's own
        // trace entry among them, are visible through the list.
        probedObjects().push_back(objectForPurpose(QStringLiteral("source")));
        InPlaceToy::perform();
    }
};

/// Needs no input: makes an object that shows its "columns".
class Coll2Seq : public Function
{
    TESSEL_FUNCTION(Coll2Seq)

public:
    std::vector<TesselInputDescriptor> inputDescriptors() const override { return {}; }
    bool needsInput() const override { return false; }
    void perform() override
    {
        if (TesselObjectPtr made = outputObjectOfType(QStringLiteral("TesselObject"))) {
            made->setValueForKey(valueForKey(QStringLiteral("columns")), TCKey("columns"));
            // Sets the trace outright, as a new object has no earlier functions to append to.
            made->setValueForKey(TCValue(QStringLiteral("Coll2Seq")), TCKey("trace"));
        }
    }
};

/// Writes its parameters into its source.
class JoinSimilar : public InPlaceToy<JoinSimilar>
{
    TESSEL_FUNCTION(JoinSimilar)

public:
    void perform() override
    {
        InPlaceToy::perform();
        if (!output())
            return;
        // Written after the trace, so a parameter with the key "trace" would replace it.
        for (const TCDictionaryEntry &entry : parameters())
            output()->setValueForKey(entry.value, entry.key);
    }
};

/// Two inputs into one new object: "source+target".
class Mix : public Function
{
    TESSEL_FUNCTION(Mix)

public:
    std::vector<TesselInputDescriptor> inputDescriptors() const override
    {
        return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("TesselObject")),
            TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("target"), QStringLiteral("TesselObject"))};
    }
    void perform() override
    {
        TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
        TesselObjectPtr target = objectForPurpose(QStringLiteral("target"));
        probedObjects().push_back(source);
        probedObjects().push_back(target);
        if (TesselObjectPtr made = outputObjectOfType(QStringLiteral("TesselObject")))
            made->setValueForKey(TCValue(traceOf(source) + u'+' + traceOf(target)), TCKey("trace"));
    }
};

/// Outside code that fails the C++ way.
class Thrower : public Function
{
    TESSEL_FUNCTION(Thrower)

public:
    // The exception leaves perform() with no output set and nothing reported to the context, so
    // the caller has to deal with it.
    void perform() override { throw std::runtime_error("the bench collapsed"); }
};

// Takes the type of its one input from the static slotType() of the derived class, so NeedsFFT
// asks for an "FFT". The perform() it inherits does no type check of its own.
template <class Self> class TypedToy : public InPlaceToy<Self>
{
public:
    std::vector<TesselInputDescriptor> inputDescriptors() const override
    {
        return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), Self::slotType())};
    }
};

class NeedsFFT : public TypedToy<NeedsFFT>
{
    TESSEL_FUNCTION(NeedsFFT)

public:
    static QString slotType() { return QStringLiteral("FFT"); }
};

class NeedsAudioFile : public TypedToy<NeedsAudioFile>
{
    TESSEL_FUNCTION(NeedsAudioFile)

public:
    static QString slotType() { return QStringLiteral("AudioFile"); }
};

class NeedsDataFile : public TypedToy<NeedsDataFile>
{
    TESSEL_FUNCTION(NeedsDataFile)

public:
    static QString slotType() { return QStringLiteral("DataFile"); }
};

} // namespace

// A toy can be looked up by name only if it is listed here, so a new one must be added to this
// list.
void registerToyFunctions()
{
    for (const TesselFunctionClass &functionClass : {TesselFunctionClass::of<Normalise>(),
             TesselFunctionClass::of<TimeQuantisation>(), TesselFunctionClass::of<Coll2Seq>(),
             TesselFunctionClass::of<JoinSimilar>(), TesselFunctionClass::of<Probe>(), TesselFunctionClass::of<Mix>(),
             TesselFunctionClass::of<Thrower>(), TesselFunctionClass::of<NeedsFFT>(),
             TesselFunctionClass::of<NeedsAudioFile>(), TesselFunctionClass::of<NeedsDataFile>()})
        TesselFunctionRegistry::registerFunctionClass(functionClass);
}

// Clears before the test as well as after it, because a test outside this fixture may have left
// classes registered. A subclass that overrides this must call it.
void RegistryTest::SetUp()
{
    TesselFunctionRegistry::unregisterAll();
    RecipeRegistry::unregisterAll();
    probedObjects().clear();
}

void RegistryTest::TearDown()
{
    TesselFunctionRegistry::unregisterAll();
    RecipeRegistry::unregisterAll();
    probedObjects().clear();
}

// -------------------------------------------------------------------------------------------------
// Recording player

bool RecordingPlayer::canPlay(const PlayableEvent &event)
{
    calls.append(QStringLiteral("canPlay ") + event.dispatchKey());
    return true;
}

std::optional<QString> RecordingPlayer::schedule(const PlayableEvent &event)
{
    // The text and the event are added together, so the nth "schedule" line in calls belongs to
    // the nth entry of scheduled.
    calls.append(QStringLiteral("schedule ") + event.dispatchKey());
    scheduled.push_back(event);
    return std::nullopt;
}

} // namespace PluginAPITest
