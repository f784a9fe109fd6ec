/*
 * Gives the analysis functions a test double whose outcome each test picks. A Registration scope
 * empties the registry, sets the wanted behaviour and registers a factory under each built-in
 * name. Every run then passes through begin(), which logs what it saw and answers the behaviour,
 * and failOrWrongKind() ends the runs that should give no usable result. The others store either
 * one fixed number or an analysis of the decoded audio. Log and behaviour live in one shared state
 * behind a mutex, since runs may happen off the main thread while a test reads them.
 */
#pragma once

// Small analysis functions registered under the built-in names "Audio2Envelope" and "Audio2FFT",
// so that the document's regeneration runs its real path: the audio decoder gives the peak of
// each window, TesselSTFT the spectrum. What each run saw is recorded for the tests.

#include <TesselAudioIO/TesselAudioDecode.h>
#include <TesselAudioIO/TesselDecodedAudio.h>
#include <TesselAudioIO/TesselSTFT.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/TesselError.h>
#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMutex>
#include <QtCore/QThread>

#include <algorithm>
#include <cmath>

namespace AnalysisStandIns {

// Chosen per Registration or changed later with setBehaviour(); a run uses the value it read in
// begin(), so a change reaches only runs that begin after it.
enum class Behaviour {
    /// Decode the audio file: block peaks, or a real spectrum.
    analyse,
    /// One fixed sample or bin (0.75 for envelopes, 9 for spectra).
    fixed,
    /// Report "failed" and make nothing.
    fail,
    /// Make nothing and report nothing.
    nothing,
    /// Make an object of the wrong kind.
    wrongKind,
};

// One entry per perform() call, written before any outcome is decided, so failed and empty runs
// are logged too.
struct Run
{
    QString function;
    TCDictionary parameters;
    // The source's name as it was when the run began; empty when the function had no source.
    QString sourceName;
    // Holds a reference to the source, so the object lives at least until the log is cleared.
    TesselObjectPtr source;
    bool onMainThread = false;
};

struct State
{
    // Guards both fields below. It is not recursive, so code that holds it must not call runs() or
    // setBehaviour().
    QMutex mutex;
    Behaviour behaviour = Behaviour::analyse;
    QList<Run> runs;
};

// The static local in an inline function is one object for the whole program, whichever source
// file includes this header, and its first construction is thread-safe.
inline State &state()
{
    static State shared;
    return shared;
}

// Answers a copy taken under the lock, so a test can walk the list while further runs are
// appended.
inline QList<Run> runs()
{
    QMutexLocker lock(&state().mutex);
    return state().runs;
}

inline void setBehaviour(Behaviour behaviour)
{
    QMutexLocker lock(&state().mutex);
    state().behaviour = behaviour;
}

class StandIn : public Function
{
protected:
    /// Records the run and answers the behaviour, or none after reporting the failure.
    Behaviour begin(const QString &name)
    {
        // The source is fetched before the lock is taken; the lock then covers the append and the
        // read of the behaviour together.
        const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
        QMutexLocker lock(&state().mutex);
        // The thread check needs a living QCoreApplication, whose thread counts as the main
        // thread.
        state().runs.append(Run{name, parameters(), source ? source->valueForKey(u"name").text() : QString(), source,
            QThread::currentThread() == QCoreApplication::instance()->thread()});
        return state().behaviour;
    }

    /// The decoded mono stream of the source, or none with the decoder's error reported.
    std::shared_ptr<const TesselDecodedAudio> decode()
    {
        // The cast gives null both for a missing source and for one that is not an AudioFile; both
        // are reported as "no audio file".
        const auto audio = std::dynamic_pointer_cast<AudioFile>(objectForPurpose(QStringLiteral("source")));
        TesselError error;
        std::shared_ptr<const TesselDecodedAudio> decoded
            = audio ? TesselAudioDecode::decodeMonoFloat32(audio->filePath(), &error) : nullptr;
        if (!decoded && context())
            context()->reportError(audio ? error.message() : QStringLiteral("no audio file"));
        return decoded;
    }

    // True means perform() must stop: the run has failed, made nothing or already set a plain
    // TesselObject as output. Only analyse and fixed let it go on.
    bool failOrWrongKind(Behaviour behaviour)
    {
        if (behaviour == Behaviour::fail && context())
            context()->reportError(QStringLiteral("failed"));
        if (behaviour == Behaviour::wrongKind)
            setOutputObject(TesselObject::make<TesselObject>());
        return behaviour == Behaviour::fail || behaviour == Behaviour::nothing || behaviour == Behaviour::wrongKind;
    }
};

class EnvelopeStandIn : public StandIn
{
    TESSEL_FUNCTION(EnvelopeStandIn)

    void perform() override
    {
        const Behaviour behaviour = begin(QStringLiteral("Audio2Envelope"));
        if (failOrWrongKind(behaviour))
            return;
        auto envelope = std::static_pointer_cast<Envelope>(outputObjectOfType(QStringLiteral("Envelope")));
        if (behaviour == Behaviour::fixed) {
            const float sample = 0.75f;
            envelope->setSampleData(TCByteBlock::copy(&sample, sizeof sample));
            setOutputObject(envelope);
            return;
        }
        const auto decoded = decode();
        if (!decoded)
            return;
        // A window that is not a number falls back to 0.1 s.
        const TCValue window = valueForKey(QStringLiteral("window"));
        const double seconds = window.isNumber() ? window.realValue() : 0.1;
        // At least one frame per window, because the loop below advances by this number and would
        // not end with 0. For example, 0.1 s at 44100 Hz gives 4410 frames.
        const auto frames = std::max<std::uint64_t>(1, std::uint64_t(std::llround(seconds * decoded->sampleRate())));
        std::vector<float> peaks;
        // The last window may be shorter than the rest: 10000 frames in steps of 4410 start at 0,
        // 4410 and 8820, and the third peak covers 1180 frames.
        for (std::uint64_t start = 0; start < decoded->frameCount(); start += frames) {
            float peak = 0;
            for (std::uint64_t i = start; i < std::min(start + frames, decoded->frameCount()); ++i)
                peak = std::max(peak, std::fabs(decoded->sampleAtIndex(i)));
            peaks.push_back(peak);
            // Progress is the start of the window just measured, so it begins at 0 and stays below
            // 1.
            context()->reportProgress(double(start) / double(decoded->frameCount()), QStringLiteral("Measuring"));
        }
        envelope->setSampleData(TCByteBlock::copy(peaks.data(), peaks.size() * sizeof(float)));
        // The window actually used is stored, including the fallback.
        envelope->setValueForKey(TCValue(seconds), TCKey("envelopeWindow"));
        const TCValue aggregation = valueForKey(QStringLiteral("aggregation"));
        // Only the label follows the parameter; the samples are peaks whatever aggregation is
        // asked for.
        envelope->setValueForKey(aggregation.isText() ? aggregation : TCValue("peak"), TCKey("envelopeMeasure"));
        envelope->setValueForKey(TCValue(decoded->sampleRate()), TCKey("sampleRate"));
        setOutputObject(envelope);
    }
};

class SpectrumStandIn : public StandIn
{
    TESSEL_FUNCTION(SpectrumStandIn)

    void perform() override
    {
        const Behaviour behaviour = begin(QStringLiteral("Audio2FFT"));
        if (failOrWrongKind(behaviour))
            return;
        auto fft = std::static_pointer_cast<FFT>(outputObjectOfType(QStringLiteral("FFT")));
        if (behaviour == Behaviour::fixed) {
            const float bin = 9;
            fft->setMagnitudeData(TCByteBlock::copy(&bin, sizeof bin));
            setOutputObject(fft);
            return;
        }
        const auto decoded = decode();
        if (!decoded)
            return;
        const auto size = std::uint32_t(valueForKey(QStringLiteral("fftSize")).integerValue());
        // The overlap is a divisor of the size, not a fraction: size 2048 with overlap 4 gives a
        // hop of 512.
        const auto hop = size / std::uint32_t(valueForKey(QStringLiteral("overlap")).integerValue());
        // Value-initialised because the result of the name lookup is not checked; the variable is
        // defined even if the lookup writes nothing.
        TesselWindowKind window{};
        TesselSTFT::windowKindFromName(valueForKey(QStringLiteral("window")).text(), &window);
        const auto result
            = TesselSTFT::analyzeMonoFloat32(QByteArrayView(reinterpret_cast<const char *>(decoded->samples().data()),
                                                 qsizetype(decoded->samples().size())),
                decoded->sampleRate(), size, hop, window,
                [this](double fraction) { context()->reportProgress(fraction, QStringLiteral("Transforming")); });
        // No result means the transform refused its input; the run then ends with an error and no
        // output.
        if (!result) {
            context()->reportError(QStringLiteral("bad geometry"));
            return;
        }
        fft->setMagnitudeData(result->magnitudes());
        fft->setPhaseData(result->phases());
        fft->setBinCount(result->binCount());
        fft->setSampleRate(result->sampleRate());
        fft->setValueForKey(TCValue(static_cast<long long>(size)), TCKey("fftSize"));
        // The hop is stored as derived above, since the parameters hold only the overlap.
        fft->setValueForKey(TCValue(static_cast<long long>(hop)), TCKey("hopSize"));
        setOutputObject(fft);
    }
};

/// Registers both stand-ins (the registry is emptied first, and again when the scope ends).
class Registration
{
public:
    // Passing false for one function leaves its name unregistered, so a test can cover an absent
    // function.
    explicit Registration(Behaviour behaviour = Behaviour::analyse, bool envelope = true, bool spectrum = true)
    {
        TesselFunctionRegistry::unregisterAll();
        {
            // Log and behaviour are reset before anything is registered, so no run of the new
            // functions can see the previous test's settings.
            QMutexLocker lock(&state().mutex);
            state().runs.clear();
            state().behaviour = behaviour;
        }
        if (envelope)
            TesselFunctionRegistry::registerFunctionClass(
                TesselFunctionClass(QStringLiteral("Audio2Envelope"), [] { return FunctionPtr(new EnvelopeStandIn); }));
        if (spectrum)
            TesselFunctionRegistry::registerFunctionClass(
                TesselFunctionClass(QStringLiteral("Audio2FFT"), [] { return FunctionPtr(new SpectrumStandIn); }));
    }
    // Empties the whole registry, not just these two names, so scopes must not overlap: the end of
    // one would remove the other's functions.
    ~Registration()
    {
        TesselFunctionRegistry::unregisterAll();
        // The recorded objects go with the test, not with the process's static destructors.
        QMutexLocker lock(&state().mutex);
        state().runs.clear();
    }
    // A copy would empty the registry and the log a second time when it is destroyed, so copying
    // is ruled out.
    Registration(const Registration &) = delete;
    Registration &operator=(const Registration &) = delete;
};

} // namespace AnalysisStandIns
