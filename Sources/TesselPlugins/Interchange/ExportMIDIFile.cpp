/*
 * Converts a sequence into MIDI tracks and writes them to a file the user chooses. perform() makes
 * one track per child that has children and gathers the remaining childless ones in a last track;
 * a source without such containers becomes a single track. TXMFEncodedTrack() sets the track's
 * name, program and channel, TXMFCollectLeaves() flattens the tree, and TXMFFillTrack() turns each
 * leaf into a note or a controller event, or skips it. The checks for content and length come
 * before the file request, so the user is not asked for a path in vain.
 */
#include "TesselPlugins/Interchange/ExportMIDIFile.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Interchange/TesselMIDIVelocity.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCFiles.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

qint64 nearestInteger(const TesselObject &object, const char *key, qint64 absent)
{
    const TCValue value = object.nearestValueForKey(key);
    return value.isNull() ? absent : TOReadInteger(value);
}

/// Rounds halves away from zero and clamps into lo ... hi; NaN takes lo.
qint64 roundedClamp(double value, qint64 lo, qint64 hi)
{
    const double r = std::round(value);
    // Both bounds are tested before the cast, since converting an out-of-range double to an
    // integer is undefined.
    if (!(r >= double(lo)))
        return lo;
    if (r >= double(hi))
        return hi;
    return qint64(r);
}

} // namespace

std::vector<TesselParameter> ExportMIDIFile::parameterSchema() const
{
    return {TesselParameter::parameterWithKey(
        QStringLiteral("tempo"), QStringLiteral("Tempo (BPM)"), TesselParameterKind::Number, 120.0)};
}

void TXMFCollectLeaves(const TesselObjectPtr &object, TesselObjectList &list)
{
    // Explicit stack: a deep tree cannot exhaust the thread's stack.
    std::vector<TesselObjectPtr> stack{object};
    while (!stack.empty()) {
        const TesselObjectPtr current = stack.back();
        stack.pop_back();
        const TesselObjectList &children = current->subObjects();
        // An object without children is its own leaf, so a childless root yields itself.
        if (children.empty()) {
            list.push_back(current);
            continue;
        }
        // Pushed in reverse so that the first child is popped first: for children A, B, C the
        // stack receives C, B, A and the leaves come out in tree order.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
}

void TXMFFillTrack(TesselMIDIEncodedTrack &track, const TesselObjectList &leaves, const TesselObject &reference)
{
    const TesselMIDIVelocityRange range = TesselMIDIVelocityRange::fromPreferences();
    // Times in the track are measured from the reference object's absolute start, so the reference
    // itself sits at second 0.
    const double origin = reference.absoluteStart();
    QList<TesselMIDIEncodedNote> notes;
    QList<TesselMIDIEncodedControl> controls;
    bool anyProgramChange = false;
    for (const TesselObjectPtr &leaf : leaves) {
        const double startSeconds = leaf->absoluteStart() - origin;
        const qint64 channel = nearestInteger(*leaf, "midiChannel", 0);
        const TCValue message = leaf->nearestValueForKey("midiMessage");
        qint64 kind = -1;
        if (message.isText()) {
            const QStringView text = message.textView();
            // The kind codes are 0 for "cc", 1 for "pb" and 2 for "pc"; -1 sends the leaf down the
            // note path.
            kind = text == u"cc" ? 0 : text == u"pb" ? 1 : text == u"pc" ? 2 : -1;
        }
        if (kind >= 0) {
            // This value is the name of another key, and the controller value is then read from
            // the leaf under that key.
            const TCValue valueSource = leaf->nearestValueForKey("midiValueSource");
            const TCValue v = valueSource.isText() && !valueSource.textView().isEmpty()
                ? leaf->valueForKey(valueSource.textView())
                : TCValue();
            const TCValue ctlId = leaf->nearestValueForKey("ctlId");
            // A controller leaf without a numeric value, or a "cc" without a numeric ctlId, does
            // not end here: it falls through and is tried as a note.
            if (v.isNumber() && (kind != 0 || ctlId.isNumber())) {
                TesselMIDIEncodedControl control;
                control.kind = kind;
                control.controller = kind == 0 ? std::clamp<qint64>(TOReadInteger(ctlId), 0, 127) : -1;
                const double raw = v.realValue();
                // Pitch bend maps -1 ... 1 onto 0 ... 16383. A value of 0 gives 8191.5, which
                // rounds up to 8192, the MIDI centre position. NaN is treated as -1.
                if (kind == 1)
                    control.value = roundedClamp(
                        (std::clamp(std::isnan(raw) ? -1.0 : raw, -1.0, 1.0) + 1) * 0.5 * 16383, 0, 16383);
                else
                    control.value = roundedClamp(raw, 0, 127);
                control.startSeconds = startSeconds;
                control.channel = channel;
                anyProgramChange = anyProgramChange || kind == 2;
                controls.push_back(control);
                continue;
            }
        }
        qint64 pitch = 0;
        const TCValue ownPitch = leaf->valueForKey("pitch");
        // An explicit pitch on the leaf wins over its frequency, and a fractional one is rounded:
        // 60.5 becomes 61.
        if (!ownPitch.isNull()) {
            pitch = roundedClamp(TOReadReal(ownPitch), -1000000, 1000000);
        } else {
            const double frequency = TOReadReal(leaf->valueForKey("frequency"));
            // The negated test also catches NaN; a leaf with neither a pitch nor a positive
            // frequency is left out of the track.
            if (!(frequency > 0))
                continue;
            // The nearest note: a tempered pitch's frequency converts to a hair either side of it.
            const double exact = TesselObject::fToMD(frequency);
            pitch = std::isfinite(exact) ? roundedClamp(exact, -1000000, 1000000) : 0;
        }
        TesselMIDIEncodedNote note;
        note.pitch = pitch;
        note.channel = channel;
        note.startSeconds = startSeconds;
        const double duration = TOReadReal(leaf->valueForKey("duration"));
        // Negative and NaN durations become 0.
        note.durationSeconds = duration > 0 ? duration : 0;
        const TCValue volume = leaf->nearestValueForKey("volume");
        // A missing volume counts as 0 decibels.
        note.velocity = range.velocityForDecibels(volume.isNull() ? 0.0 : TOReadReal(volume));
        notes.push_back(note);
    }
    track.notes = std::move(notes);
    track.controls = std::move(controls);
    // Overrides the program the caller put on the track with -1, the value also used when no
    // midiProgram is found. The caller must therefore set the program before calling this
    // function.
    if (anyProgramChange)
        track.program = -1;
}

TesselMIDIEncodedTrack TXMFEncodedTrack(const TesselObjectPtr &object, const QString &fallbackName)
{
    TesselMIDIEncodedTrack track;
    const QString name = TesselNameOf(*object);
    // An empty name and the placeholder "untitled" both give way to the fallback.
    track.name = name.isEmpty() || name == u"untitled" ? fallbackName : name;
    track.program = nearestInteger(*object, "midiProgram", -1);
    track.channel = nearestInteger(*object, "midiChannel", 0);
    TesselObjectList leaves;
    TXMFCollectLeaves(object, leaves);
    TXMFFillTrack(track, leaves, *object);
    return track;
}

void ExportMIDIFile::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source)
        return;
    TesselObjectList containers;
    TesselObjectList looseLeaves;
    // Having children is the sole criterion here, so a childless direct child goes to the loose
    // list whatever it holds.
    for (const TesselObjectPtr &child : source->subObjects())
        (child->subObjects().empty() ? looseLeaves : containers).push_back(child);

    QList<TesselMIDIEncodedTrack> tracks;
    if (!containers.empty()) {
        for (std::size_t n = 0; n < containers.size(); ++n)
            tracks.push_back(TXMFEncodedTrack(containers[n], QStringLiteral("Track %1").arg(n + 1)));
        if (!looseLeaves.empty()) {
            TesselMIDIEncodedTrack track;
            // Numbered after the containers: with two containers and some loose events, this is
            // Track 3. Program and channel come from the source, as there is no container to
            // supply them.
            track.name = QStringLiteral("Track %1").arg(containers.size() + 1);
            track.program = nearestInteger(*source, "midiProgram", -1);
            track.channel = nearestInteger(*source, "midiChannel", 0);
            TXMFFillTrack(track, looseLeaves, *source);
            tracks.push_back(track);
        }
    } else {
        const QString name = TesselNameOf(*source);
        tracks.push_back(TXMFEncodedTrack(source, name.isEmpty() ? QStringLiteral("untitled") : name));
    }
    // Controller events count as content too, so a track without notes can still be exported.
    const bool anyEvent = std::any_of(tracks.cbegin(), tracks.cend(),
        [](const TesselMIDIEncodedTrack &track) { return !track.notes.isEmpty() || !track.controls.isEmpty(); });
    if (!anyEvent) {
        TesselReportError(*this,
            QStringLiteral("no pitched events (with a \"pitch\" or \"frequency\" value) or MIDI controller events "
                           "to export"));
        return;
    }
    const double parameterTempo = TesselParamDouble(*this, QStringLiteral("tempo"));
    // Zero, negative and NaN tempos fall back to 120.
    const double tempo = parameterTempo > 0 ? parameterTempo : 120.0;
    // Delta-times hold 28 bits; a file that needs more could not be read back.
    const double latestTick = TMLatestTick(tracks, tempo);
    // The negated comparison also refuses a NaN tick.
    if (!(latestTick <= double(0x0FFFFFFF))) {
        TesselReportError(*this,
            QStringLiteral("at a tempo of %1 BPM the sequence is too long for a MIDI file (its last event would "
                           "fall at tick %2, past the largest delta-time of %3 ticks); choose a slower tempo")
                .arg(TesselValueText(TCValue(tempo)))
                .arg(latestTick, 0, 'f', 0)
                .arg(0x0FFFFFFF));
        return;
    }
    const auto ctx = context();
    if (!ctx)
        return;
    const std::optional<QString> path = ctx->requestOutputFileOfType(QStringLiteral("mid"));
    // No path means there is nowhere to write, so the export ends without an error.
    if (!path || path->isEmpty())
        return;
    const QByteArray bytes = TesselMIDIEncode::dataForTracks(tracks, tempo);
    TesselError error;
    // The bytes are complete before writing starts, and a failed write is reported with the reason
    // if there is one.
    if (!TCWriteFileAtomically(*path, bytes, &error)) {
        const QString reason = error.message();
        TesselReportError(*this,
            QStringLiteral("could not save — %1").arg(reason.isEmpty() ? QStringLiteral("unknown error") : reason));
        return;
    }
    ctx->reportNotice(QStringLiteral("Exported to %1").arg(QFileInfo(*path).fileName()));
}
