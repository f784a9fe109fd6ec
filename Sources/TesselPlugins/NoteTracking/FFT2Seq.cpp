/*
 * Follows pitches through the frames of an FFT and turns them into events with start, duration,
 * frequency and volume. For each frame perform() gathers detections in one of three ways, hands
 * them to sounding voices by nearest pitch, closes voices that have been unmatched for too long
 * and opens free voices for the rest. startNote() and closeVoice() bracket a note: the first sets
 * up the voice's state, the second fixes duration and pitch and moves the event to the list of
 * notes. At the end that list is filtered by length and added to the output, either flat or as one
 * sequence per voice.
 */
#include "TesselPlugins/NoteTracking/FFT2Seq.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"
#include "TesselPlugins/Pitch/TOTopBinsInFrame.h"
#include "TesselPlugins/Pitch/TesselFundamentalEstimator.h"

#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace {

constexpr unsigned kMaximumVoices = 16;

// One tracked line, reused for many notes in turn. startNote() resets its state except for number
// and the three pending values after the vector, which are read only once pending has been filled.
struct Voice
{
    unsigned number = 0;
    bool active = false;
    double currentFrequency = 0;
    double startFrequency = 0;
    double startTime = 0;
    double endTime = 0;
    unsigned misses = 0;
    TesselObjectPtr event;
    // The history supplies the median for the finished note. pitchSum and historyCount give the
    // running mean, in pitch units, that decides whether a detection still belongs to it.
    std::vector<double> history;
    double pitchSum = 0;
    double historyCount = 0;
    double peakAmplitude = 0;
    // Set once the level falls well below the peak; from then on a clear rise counts as a new
    // attack. Only a new note clears it.
    bool dipped = false;
    double dipMinimum = 0;
    double lastStrongTime = 0;
    // Frequencies of a run that has left the note's mean pitch but has not yet lasted long enough
    // to become a note itself.
    std::vector<double> pending;
    double pendingStart = 0;
    double pendingFrequency = 0;
    double pendingAmplitude = 0;
};

struct Detection
{
    double frequency;
    double amplitude;
};

struct Note
{
    TesselObjectPtr event;
    unsigned voice;
};

double pitchOf(double hz)
{
    return TesselObject::fToMD(hz);
}

// The event may be null if none could be made. The voice is then tracked as usual, but
// closeVoice() drops the note.
void startNote(Voice &voice, const TesselObjectPtr &event, double frequency, double amplitude, double time, double hop)
{
    voice.active = true;
    voice.event = event;
    voice.currentFrequency = frequency;
    voice.startFrequency = frequency;
    voice.startTime = time;
    voice.endTime = time + hop;
    voice.lastStrongTime = time + hop;
    voice.misses = 0;
    voice.history.assign(1, frequency);
    voice.pitchSum = pitchOf(frequency);
    voice.historyCount = 1;
    voice.peakAmplitude = amplitude;
    voice.dipMinimum = amplitude;
    voice.dipped = false;
    voice.pending.clear();
}

// Ends the note at the last matched frame or at the given time, whichever is earlier, so frames
// without a match do not lengthen it. A note of no length is discarded. It may be called on an
// inactive voice, where it only resets state.
void closeVoice(Voice &voice, bool glissando, std::vector<Note> &notes, double time)
{
    if (voice.active && voice.event) {
        // With a single frame the hop is 0 and endTime equals startTime, so the given time has to
        // serve as the end.
        const double end = voice.endTime > voice.startTime ? voice.endTime : time;
        const double duration = std::min(time, end) - voice.startTime;
        if (duration > 0) {
            voice.event->setValueForKey(TCValue(duration), TCKey("duration"));
            // With glissando the event keeps its starting frequency and receives the last one as
            // frequencyB; otherwise its starting frequency is replaced by the median of the note.
            if (glissando)
                voice.event->setValueForKey(TCValue(voice.currentFrequency), TCKey("frequencyB"));
            else
                voice.event->setValueForKey(
                    TCValue(voice.history.empty() ? voice.startFrequency : FFT2SeqNoteFrequency(voice.history)),
                    TCKey("frequency"));
            notes.push_back({voice.event, voice.number});
        }
    }
    voice.active = false;
    voice.event.reset();
    voice.history.clear();
    voice.pending.clear();
    voice.misses = 0;
}

} // namespace

// Returns the median, which a few stray frames hardly move, and 0 for an empty list. With an even
// count it takes the geometric mean of the middle two, so 220 and 440 give about 311.1 rather than
// 330. The vector is passed by value because sorting would destroy the caller's order.
double FFT2SeqNoteFrequency(std::vector<double> history)
{
    if (history.empty())
        return 0;
    std::sort(history.begin(), history.end());
    const std::size_t n = history.size();
    const double a = history[(n - 1) / 2];
    const double b = history[n / 2];
    return (n - 1) / 2 == n / 2 ? a : std::sqrt(a * b);
}

std::vector<TesselInputDescriptor> FFT2Seq::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("FFT"))};
}

std::vector<TesselParameter> FFT2Seq::parameterSchema() const
{
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("maxVoices"), QStringLiteral("Maximum Voices"), TesselParameterKind::Integer, 1LL),
        TesselParameter::parameterWithKey(
            QStringLiteral("minimumNote"), QStringLiteral("Minimum Note (s)"), TesselParameterKind::Number, 0.05),
        TesselParameter::parameterWithKey(
            QStringLiteral("separateVoices"), QStringLiteral("Separate Voices"), TesselParameterKind::Bool, false),
        TesselParameter::parameterWithKey(
            QStringLiteral("melodyBias"), QStringLiteral("Prefer Upper Line"), TesselParameterKind::Bool, false),
        TesselParameter::parameterWithKey(
            QStringLiteral("glissando"), QStringLiteral("Glissando"), TesselParameterKind::Bool, false),
    };
}

void FFT2Seq::perform()
{
    const auto fft = std::dynamic_pointer_cast<FFT>(objectForPurpose(QStringLiteral("source")));
    if (!fft) {
        TesselReportError(*this, QStringLiteral("needs an FFT"));
        return;
    }
    const auto context = this->context();
    if (!context)
        return;
    const std::int64_t maxVoices = TesselParamInteger(*this, QStringLiteral("maxVoices"));
    // The limit matches the size of the fixed arrays below, which are indexed by voice and filled
    // with up to K bins.
    const auto K = static_cast<unsigned>(std::clamp<std::int64_t>(maxVoices, 1, kMaximumVoices));
    const TCValue minimumValue = valueForKey(QStringLiteral("minimumNote"));
    // An unset minimum means 0.05 s and a negative one becomes 0, which turns the length filter
    // off.
    const double minNote = std::max(minimumValue.isNull() ? 0.05 : TOReadReal(minimumValue), 0.0);
    const TCValue modeValue = valueForKey(QStringLiteral("mode"));
    const QString mode = modeValue.isText() ? modeValue.text() : QStringLiteral("Orchestral");
    const bool loudest = mode == u"Loudest Bin";
    const bool glissando = TesselParamBool(*this, QStringLiteral("glissando"));
    const auto estimator = TesselFundamentalEstimator::estimatorForMode(mode);
    if (TesselParamBool(*this, QStringLiteral("melodyBias")))
        estimator->upperLineVoices = 3;

    const TesselObjectPtr output = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!output)
        return;
    context->reportProgress(0, QStringLiteral("Reading the notes…"));
    const std::uint64_t frames = fft->frameCount();
    // A single voice takes its pitches from a curve computed over the whole FFT in advance, unless
    // the loudest bin was asked for. That pass fills the first 60 percent of the progress, and the
    // frame loop fills the rest.
    const bool monophonic = maxVoices <= 1 && !loudest;
    std::vector<double> curve;
    double base = 0;
    if (monophonic) {
        estimator->progress = [context](double fraction) { context->reportProgress(0.6 * fraction, QString()); };
        curve = estimator->frequenciesInFFT(*fft);
        // Removes the callback, and with it the captured context, before the estimator is used
        // again in the frame loop.
        estimator->progress = nullptr;
        base = 0.6;
    }
    const double hop = frames >= 2 ? fft->timeForFrame(1) - fft->timeForFrame(0) : 0;
    const double sampleRate = fft->sampleRate();
    const double window = sampleRate > 0 ? TOReadReal(fft->fftSize()) / sampleRate : 0;
    // Shortest time a new pitch must last to split a note: a third of the analysis window, but at
    // least 0.04 s. A window of 8192 samples at 44100 Hz gives about 0.062 s, one of 4096 gives
    // 0.04 s. The tiny subtraction keeps a run of exactly that length from failing through
    // rounding.
    const double minGap = std::max(window / 3, 0.04) - 1e-9;

    std::array<Voice, kMaximumVoices> voices;
    for (unsigned v = 0; v < kMaximumVoices; ++v)
        voices[v].number = v;
    std::vector<Note> notes;
    std::vector<Detection> detections;
    std::array<unsigned, kMaximumVoices> bins;
    std::array<float, kMaximumVoices> magnitudes;
    const auto makeEvent = [&](double start, double frequency, double amplitude) {
        const TesselObjectPtr event = context->makeObjectOfType(QStringLiteral("TesselObject"));
        if (event) {
            event->setValueForKey(TCValue(start), TCKey("start"));
            event->setValueForKey(TCValue(frequency), TCKey("frequency"));
            event->setValueForKey(TCValue(TesselDecibelsOrFloor(amplitude)), TCKey("volume"));
        }
        return event;
    };

    for (std::uint64_t w = 0; w < frames; ++w) {
        const double D = fft->timeForFrame(double(w));
        if (w % 64 == 0)
            context->reportProgress(base + (1 - base) * double(w) / double(frames), QString());
        detections.clear();
        if (monophonic) {
            if (curve[w] > 0)
                detections.push_back({curve[w], estimator->amplitudeOfFundamental(curve[w], *fft, w)});
        } else if (loudest) {
            const unsigned found = TOTopBinsInFrame(*fft, w, K, bins.data(), magnitudes.data());
            for (unsigned b = 0; b < found; ++b)
                if (magnitudes[b] > 0.000001)
                    detections.push_back({fft->frequencyForBin(bins[b]), magnitudes[b]});
        } else {
            // The estimator is also told which pitches are sounding at this moment, taken from the
            // voices as the previous frame left them.
            std::vector<double> continuing;
            for (unsigned v = 0; v < K; ++v)
                if (voices[v].active && voices[v].currentFrequency > 0)
                    continuing.push_back(voices[v].currentFrequency);
            for (const double hz : estimator->fundamentalsInFFT(*fft, w, K, &continuing))
                if (hz > 0)
                    detections.push_back({hz, estimator->amplitudeOfFundamental(hz, *fft, w)});
        }

        struct Pair
        {
            double distance;
            unsigned voice;
            std::size_t detection;
        };
        // Lists each voice and detection that are at most 7 apart, then takes them from closest to
        // farthest, using each side once. Voices at 60 and 62 with detections at 61.8 and 60.5
        // pair as 62 with 61.8 and 60 with 60.5. The stable sort gives ties to the lower voice
        // number.
        std::vector<Pair> pairs;
        for (unsigned v = 0; v < K; ++v) {
            if (!voices[v].active)
                continue;
            const double current = pitchOf(voices[v].currentFrequency);
            for (std::size_t d = 0; d < detections.size(); ++d) {
                const double distance = std::fabs(pitchOf(detections[d].frequency) - current);
                if (distance <= 7)
                    pairs.push_back({distance, v, d});
            }
        }
        std::stable_sort(
            pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) { return a.distance < b.distance; });
        std::array<bool, kMaximumVoices> voiceTaken{};
        std::vector<bool> detectionTaken(detections.size(), false);
        for (const Pair &pair : pairs) {
            if (voiceTaken[pair.voice] || detectionTaken[pair.detection])
                continue;
            voiceTaken[pair.voice] = true;
            detectionTaken[pair.detection] = true;
            Voice &voice = voices[pair.voice];
            const double f = detections[pair.detection].frequency;
            const double a = detections[pair.detection].amplitude;
            const double G = pitchOf(f);
            const double reference
                = voice.historyCount > 0 ? voice.pitchSum / voice.historyCount : pitchOf(voice.startFrequency);
            // More than 0.7 from the note's mean suggests a new note, but it is held as pending
            // until it has lasted. With glissando on, pitch changes do not split a note.
            if (std::fabs(G - reference) > 0.7 && !glissando) {
                double pendingMean = 0;
                for (const double hz : voice.pending)
                    pendingMean += pitchOf(hz);
                if (!voice.pending.empty())
                    pendingMean /= double(voice.pending.size());
                // The run continues only while detections stay near its own mean; a jump elsewhere
                // starts a new run at this frame.
                if (!voice.pending.empty() && std::fabs(G - pendingMean) <= 0.7) {
                    voice.pending.push_back(f);
                } else {
                    voice.pending.assign(1, f);
                    voice.pendingStart = D;
                    voice.pendingFrequency = f;
                    voice.pendingAmplitude = a;
                }
                // The current frame counts in full. With a hop of 0.01 s and a limit of 0.04 s, a
                // run that began at 1.00 s is accepted in the frame at 1.03 s.
                if (D + hop - voice.pendingStart >= minGap) {
                    // Copies are needed because closeVoice() and startNote() both clear the
                    // pending list.
                    const std::vector<double> pending = voice.pending;
                    const double pendingStart = voice.pendingStart;
                    const double pendingFrequency = voice.pendingFrequency;
                    const double pendingAmplitude = voice.pendingAmplitude;
                    // The old note is cut back to where the run began and the new one starts
                    // there, so the waiting time belongs to the new note.
                    closeVoice(voice, glissando, notes, pendingStart);
                    startNote(voice, makeEvent(pendingStart, pendingFrequency, pendingAmplitude), pendingFrequency,
                        pendingAmplitude, pendingStart, hop);
                    // The run becomes the history of the new note, and sum and count are rebuilt
                    // to match it.
                    voice.history = pending;
                    voice.pitchSum = 0;
                    for (const double hz : pending)
                        voice.pitchSum += pitchOf(hz);
                    voice.historyCount = double(pending.size());
                    voice.peakAmplitude = std::max(voice.peakAmplitude, a);
                }
            } else {
                // The pitch came back before the run was accepted. Its frequencies join the
                // history and so the median, but not pitchSum, so a brief excursion does not shift
                // the reference.
                voice.history.insert(voice.history.end(), voice.pending.begin(), voice.pending.end());
                voice.pending.clear();
                bool attacked = false;
                if (voice.dipped) {
                    // A new attack needs twice the lowest level of the dip and a quarter of the
                    // peak. With a peak of 1.0 and a dip to 0.1, a level of 0.2 is not enough but
                    // 0.3 starts a new note.
                    if (a >= 2 * voice.dipMinimum && a >= 0.25 * voice.peakAmplitude) {
                        // Must be set before closing, so that the old note ends with its last
                        // strong frame and the faded part becomes a gap.
                        voice.endTime = voice.lastStrongTime;
                        closeVoice(voice, glissando, notes, D);
                        startNote(voice, makeEvent(D, f, a), f, a, D, hop);
                        attacked = true;
                    } else if (a < voice.dipMinimum) {
                        voice.dipMinimum = a;
                    }
                } else {
                    voice.peakAmplitude = std::max(voice.peakAmplitude, a);
                    if (a < 0.35 * voice.peakAmplitude) {
                        voice.dipped = true;
                        voice.dipMinimum = a;
                    } else {
                        voice.lastStrongTime = D + hop;
                    }
                }
                // After an attack startNote() has already entered this frequency, and adding it
                // again would count it twice.
                if (!attacked) {
                    voice.history.push_back(f);
                    voice.pitchSum += G;
                    voice.historyCount += 1;
                }
            }
            // Updated even while a run is pending, so matching in the next frame starts from the
            // latest pitch. It comes after the calls to closeVoice(), which need the previous one
            // for frequencyB.
            voice.currentFrequency = f;
            voice.endTime = D + hop;
            voice.misses = 0;
        }
        for (unsigned v = 0; v < K; ++v) {
            Voice &voice = voices[v];
            if (!voice.active || voiceTaken[v])
                continue;
            ++voice.misses;
            // Short gaps are bridged: with a hop of 0.015 s two missed frames make 0.03 s and are
            // tolerated, while the third makes 0.045 s and closes the voice.
            if (hop * voice.misses > 0.04)
                closeVoice(voice, glissando, notes, D);
        }
        // This follows the closing step, so a voice freed in this frame can be used again at once.
        // The lowest free voice is taken, and a detection that finds none is dropped.
        for (std::size_t d = 0; d < detections.size(); ++d) {
            if (detectionTaken[d])
                continue;
            for (unsigned v = 0; v < K; ++v) {
                if (voices[v].active)
                    continue;
                const Detection &detection = detections[d];
                startNote(voices[v], makeEvent(D, detection.frequency, detection.amplitude), detection.frequency,
                    detection.amplitude, D, hop);
                break;
            }
        }
    }
    // The time just after the last frame, which closes the voices still sounding.
    const double endTime = frames > 0 ? fft->timeForFrame(double(frames)) : 0;
    for (unsigned v = 0; v < K; ++v)
        closeVoice(voices[v], glissando, notes, endTime);

    std::vector<Note> kept;
    for (const Note &note : notes)
        if (minNote == 0 || TOReadReal(note.event->valueForKey("duration")) >= minNote)
            kept.push_back(note);
    // Holds only voices with notes that passed the filter, in order of voice number. The sequences
    // are created later, and only if more than one voice remains.
    std::map<unsigned, TesselObjectPtr> voiceSequences;
    for (const Note &note : kept)
        voiceSequences.emplace(note.voice, nullptr);
    if (TesselParamBool(*this, QStringLiteral("separateVoices")) && voiceSequences.size() > 1) {
        unsigned long running = 0;
        for (auto &[number, sequence] : voiceSequences) {
            sequence = context->makeObjectOfType(QStringLiteral("TesselObject"));
            if (!sequence)
                return;
            // Names count the voices that are left, so voices 0 and 3 become Voice 1 and Voice 2.
            sequence->setValueForKey(QStringLiteral("Voice %1").arg(++running), TCKey("name"));
            output->addSubObject(sequence, false);
        }
        for (const Note &note : kept)
            voiceSequences[note.voice]->addSubObject(note.event, false);
        // The sequences are updated once they have all their notes, and before the output that
        // contains them.
        for (auto &entry : voiceSequences)
            entry.second->update();
    } else {
        for (const Note &note : kept)
            output->addSubObject(note.event, false);
    }
    output->update();
    output->setValueForKey(TesselNamedAfter(QStringLiteral("%@_Seq"), *fft), TCKey("name"));
    setOutputObject(output);
    context->endProgress();
}
