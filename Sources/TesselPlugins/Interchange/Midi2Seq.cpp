/*
 * Decodes a MIDI file and turns its notes and control messages into a tree of leaf objects.
 * perform drops the control kinds that are switched off, groups the events by track and hands each
 * group to addTrackEvents, which makes the leaves in time order. A single group fills the result
 * directly, while several get a child each. Channels and programs then move up the tree, first
 * from leaves to their container and later from the track children to the result, so the second
 * pass depends on the first being finished.
 */
#include "TesselPlugins/Interchange/Midi2Seq.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Interchange/TesselMIDIVelocity.h"

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QHash>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// Picks the marking whose level lies nearest to the velocity. Velocity 72 is 8 away from both 64
// and 80 and gives "mp", while 73 gives "mf". Values beyond the ends of the table take the first
// or last marking.
const char *dynamicForVelocity(qint64 velocity)
{
    static constexpr std::array<std::pair<qint64, const char *>, 8> levels{
        {{16, "ppp"}, {33, "pp"}, {49, "p"}, {64, "mp"}, {80, "mf"}, {96, "f"}, {112, "ff"}, {127, "fff"}}};
    const char *best = levels[0].second;
    qint64 bestDistance = std::llabs(velocity - levels[0].first);
    for (const auto &[level, name] : levels) {
        const qint64 distance = std::llabs(velocity - level);
        // Strictly nearer only: at equal distance the lower level stays.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = name;
        }
    }
    return best;
}

// The events of one track, in the order the decoder gave them.
struct TrackGroup
{
    qint64 trackIndex = 0;
    QList<TesselMIDIDecodedNote> notes;
    QList<TesselMIDIDecodedControl> controls;
};

/// Gives each object its program, -1 standing for none. The programs go up to the parent only when
/// every object has one: an object without would take the parent's, and its notes would be exported
/// with a program change that overrides the one its channel plays with.
void placePrograms(const TesselObjectPtr &parent, const TesselObjectList &objects, const std::vector<qint64> &programs)
{
    // programs runs parallel to objects. The hoist asks for values by object and not by index,
    // hence the lookup table keyed by pointer.
    if (std::all_of(programs.cbegin(), programs.cend(), [](qint64 program) { return program >= 0; })) {
        QHash<const TesselObject *, qint64> programOf;
        for (std::size_t i = 0; i < objects.size(); ++i)
            programOf.insert(objects[i].get(), programs[i]);
        TOHoistIntegerKey(parent, objects, QStringLiteral("midiProgram"),
            [&](const TesselObject &object) { return programOf.value(&object); });
        return;
    }
    // With programs 5, -1 and 5, the first and third objects get 5, the second gets no key, and
    // the parent stays untouched.
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (programs[i] >= 0)
            objects[i]->setValueForKey(TCValue(programs[i]), "midiProgram");
}

} // namespace

std::vector<TesselInputDescriptor> Midi2Seq::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("MIDIFile"))};
}

std::vector<TesselParameter> Midi2Seq::parameterSchema() const
{
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("importCC"), QStringLiteral("Import CC"), TesselParameterKind::Bool, true),
        TesselParameter::parameterWithKey(
            QStringLiteral("importPB"), QStringLiteral("Import Pitch Bend"), TesselParameterKind::Bool, true),
        TesselParameter::parameterWithKey(
            QStringLiteral("importPC"), QStringLiteral("Import Program Change"), TesselParameterKind::Bool, true),
    };
}

// Program 0 is a real program, so the test is for zero or more; a negative number means the
// decoder knew none.
bool Midi2Seq::anyNoteHasKnownProgram(const QList<TesselMIDIDecodedNote> &notes)
{
    for (const TesselMIDIDecodedNote &note : notes)
        if (note.program() >= 0)
            return true;
    return false;
}

// Returns null, with nothing added to the container, when there is no context or the object can't
// be made. The caller then has to skip the note in its own lists as well.
TesselObjectPtr Midi2Seq::addMidiLeafForNote(const TesselMIDIDecodedNote &note, const TesselObjectPtr &container)
{
    const auto ctx = context();
    const TesselObjectPtr leaf = ctx ? ctx->makeObjectOfType(QStringLiteral("TesselObject")) : nullptr;
    if (!leaf)
        return nullptr;
    leaf->setValueForKey(TCValue(note.pitch()), "pitch");
    leaf->setValueForKey(note.startSeconds(), "start");
    leaf->setValueForKey(note.durationSeconds(), "duration");
    // perform sets these members before the first leaf is made. With -80 and 0, velocity 64
    // becomes -80 + 63 / 126 * 80 = -40 dB.
    const TesselMIDIVelocityRange range{m_floorDB, m_ceilingDB};
    leaf->setValueForKey(range.decibelsForVelocity(double(note.velocity())), "volume");
    leaf->setValueForKey(dynamicForVelocity(note.velocity()), "dynExpr");
    container->addSubObject(leaf, false);
    return leaf;
}

// Makes a leaf of zero duration for one control message; null under the same conditions as for a
// note.
TesselObjectPtr Midi2Seq::addMidiLeafForControl(
    const TesselMIDIDecodedControl &control, const TesselObjectPtr &container)
{
    const auto ctx = context();
    const TesselObjectPtr leaf = ctx ? ctx->makeObjectOfType(QStringLiteral("TesselObject")) : nullptr;
    if (!leaf)
        return nullptr;
    leaf->setValueForKey(control.startSeconds(), "start");
    leaf->setValueForKey(0.0, "duration");
    static const std::array<const char *, 3> messages{"cc", "pb", "pc"};
    const qint64 kind = control.kind();
    // The position in the array is the kind number that perform filters by: 0, 1 and 2. The range
    // check keeps another number from reading outside the array.
    leaf->setValueForKey(kind >= 0 && kind < 3 ? messages[std::size_t(kind)] : "cc", "midiMessage");
    if (kind == TesselMIDIDecodedControl::ControlChange)
        leaf->setValueForKey(TCValue(control.controller()), "ctlId");
    // Maps 0 ... 16383 to -1 ... 1. The centre 8192 is handled apart because the formula would
    // give about 0.00006 for it, a slight bend instead of none. The other kinds keep their raw
    // integer.
    if (kind == TesselMIDIDecodedControl::PitchBend)
        leaf->setValueForKey(control.value() == 8192 ? 0.0 : double(control.value()) / 16383.0 * 2.0 - 1.0, "ctlValue");
    else
        leaf->setValueForKey(TCValue(control.value()), "ctlValue");
    container->addSubObject(leaf, false);
    return leaf;
}

// Merges the two lists into one run of leaves, which relies on both being in time order already.
// The result tells perform whether programs need placing on the level above.
bool Midi2Seq::addTrackEvents(const QList<TesselMIDIDecodedNote> &notes,
    const QList<TesselMIDIDecodedControl> &controls, const TesselObjectPtr &container,
    const std::function<void()> &eventMade)
{
    // channels matches leaves index by index, and programs matches noteLeaves. Each pair grows
    // only once a leaf exists, so a leaf that couldn't be made doesn't shift the later entries.
    TesselObjectList leaves;
    TesselObjectList noteLeaves;
    std::vector<qint64> channels;
    std::vector<qint64> programs;
    qsizetype n = 0;
    qsizetype c = 0;
    while (n < notes.size() || c < controls.size()) {
        // At equal start times the control goes first, so a program change at 2.0 s stands before
        // the note at 2.0 s that it applies to.
        const bool takeControl
            = c < controls.size() && (n >= notes.size() || controls[c].startSeconds() <= notes[n].startSeconds());
        if (takeControl) {
            const TesselMIDIDecodedControl &control = controls[c++];
            if (const TesselObjectPtr leaf = addMidiLeafForControl(control, container)) {
                leaves.push_back(leaf);
                channels.push_back(control.channel());
            }
        } else {
            const TesselMIDIDecodedNote &note = notes[n++];
            if (const TesselObjectPtr leaf = addMidiLeafForNote(note, container)) {
                leaves.push_back(leaf);
                noteLeaves.push_back(leaf);
                channels.push_back(note.channel());
                programs.push_back(note.program());
            }
        }
        // Called for a failed leaf too, so that the count still reaches the total.
        if (eventMade)
            eventMade();
    }
    QHash<const TesselObject *, qint64> channelOf;
    for (std::size_t i = 0; i < leaves.size(); ++i)
        channelOf.insert(leaves[i].get(), channels[i]);
    // Notes and controls vote together on the channel. With channels 0, 0 and 3 the container gets
    // 0 and only the third leaf keeps a value.
    TOHoistIntegerKey(container, leaves, QStringLiteral("midiChannel"),
        [&](const TesselObject &leaf) { return channelOf.value(&leaf); });
    // Only notes take part in program placement. When none has a known program, no midiProgram is
    // written at all, which leaves it open instead of claiming program 0.
    const bool known = anyNoteHasKnownProgram(notes);
    if (known)
        placePrograms(container, noteLeaves, programs);
    return known;
}

void Midi2Seq::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    const QString path = source ? TesselValueText(source->valueForKey(u"filePath")) : QString();
    // A missing source also ends up here with an empty path, so source is not null in the code
    // below.
    if (path.isEmpty()) {
        TesselReportError(*this, QStringLiteral("the source MIDI file has no path"));
        return;
    }
    const auto ctx = context();
    // Starts a progress display that each later return has to close with endProgress; a new early
    // return needs the same call.
    if (ctx)
        ctx->reportIndeterminateTask(QStringLiteral("Reading the MIDI file…"));
    TesselError error;
    const std::optional<TesselMIDIDecodedSequence> decoded = TesselMIDIDecode::readSequenceAtPath(path, &error);
    if (!decoded) {
        if (ctx)
            ctx->endProgress();
        const QString reason = error.message();
        TesselReportError(*this, reason.isEmpty() ? QStringLiteral("couldn't read the MIDI file") : reason);
        return;
    }
    const bool importCC = TesselParamBool(*this, QStringLiteral("importCC"), true);
    const bool importPB = TesselParamBool(*this, QStringLiteral("importPB"), true);
    const bool importPC = TesselParamBool(*this, QStringLiteral("importPC"), true);
    QList<TesselMIDIDecodedControl> controls;
    // Filtering comes before grouping, so a track that holds nothing but unwanted controls gets no
    // group and no child.
    for (const TesselMIDIDecodedControl &control : decoded->controls()) {
        const qint64 kind = control.kind();
        if ((kind == 0 && importCC) || (kind == 1 && importPB) || (kind == 2 && importPC))
            controls.push_back(control);
    }
    const QList<TesselMIDIDecodedNote> &notes = decoded->notes();
    if (notes.isEmpty() && controls.isEmpty()) {
        if (ctx)
            ctx->endProgress();
        // With all three switches off, the message speaks of notes alone, since controllers were
        // never asked for.
        TesselReportError(*this,
            importCC || importPB || importPC
                ? QStringLiteral("this MIDI file has no notes or controller messages to import")
                : QStringLiteral("this MIDI file has no notes to import"));
        return;
    }

    std::vector<TrackGroup> groups;
    QHash<qint64, std::size_t> groupOf;
    // Finds or creates the group of a track. The table holds indexes because the vector may move
    // its elements as it grows; for the same reason the returned reference is good only until the
    // next call.
    const auto groupFor = [&](qint64 track) -> TrackGroup & {
        const auto found = groupOf.constFind(track);
        if (found != groupOf.constEnd())
            return groups[*found];
        groupOf.insert(track, groups.size());
        groups.push_back({track, {}, {}});
        return groups.back();
    };
    // Groups stand in order of first appearance, and notes are placed first. A track with controls
    // only therefore comes after those with notes, whatever its index.
    for (const TesselMIDIDecodedNote &note : notes)
        groupFor(note.trackIndex()).notes.push_back(note);
    for (const TesselMIDIDecodedControl &control : controls)
        groupFor(control.trackIndex()).controls.push_back(control);

    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result) {
        if (ctx)
            ctx->endProgress();
        return;
    }
    // Read once per run, so that all notes share one scale, and before addTrackEvents, whose note
    // leaves take their volume from these members.
    const TesselMIDIVelocityRange range = TesselMIDIVelocityRange::fromPreferences();
    m_floorDB = range.floorDB;
    m_ceilingDB = range.ceilingDB;

    if (ctx)
        ctx->reportProgress(0, QStringLiteral("Creating events…"));
    // Not zero, because a file without events has returned above. After 10 of 40 events the
    // progress is 0.25.
    const double total = double(notes.size() + controls.size());
    qsizetype made = 0;
    const auto eventMade = [&] {
        ++made;
        if (ctx)
            ctx->reportProgress(double(made) / total, QString());
    };

    // At least one group exists here. A lone track needs no level of its own, and its name is not
    // used.
    if (groups.size() == 1) {
        addTrackEvents(groups.front().notes, groups.front().controls, result, eventMade);
    } else {
        QHash<qint64, QString> trackNames;
        for (const TesselMIDIDecodedTrack &track : decoded->tracks())
            if (track.name() && !track.name()->isEmpty())
                trackNames.insert(track.index(), *track.name());
        TesselObjectList children;
        bool anyKnownProgram = false;
        // Each child is filled before the keys are hoisted to the result. The call stands left of
        // the || because the other order would skip it, and so lose the track's events, once a
        // program was known.
        for (const TrackGroup &group : groups) {
            const TesselObjectPtr child = ctx ? ctx->makeObjectOfType(QStringLiteral("TesselObject")) : nullptr;
            if (!child)
                continue;
            const QString name = trackNames.value(group.trackIndex);
            child->setValueForKey(name.isEmpty() ? QStringLiteral("Track %1").arg(group.trackIndex + 1) : name, "name");
            result->addSubObject(child, false);
            anyKnownProgram = addTrackEvents(group.notes, group.controls, child, eventMade) || anyKnownProgram;
            child->update();
            children.push_back(child);
        }
        // Reads what the first hoist left on the child. After a tie among its leaves the child was
        // given no channel and counts as 0 here, while the leaves hold their own values.
        const auto ownInteger = [](const char *key) {
            return [key](const TesselObject &child) -> qint64 {
                const TCValue value = child.valueForKey(key);
                return value.isNull() ? 0 : value.integerValue();
            };
        };
        TOHoistIntegerKey(result, children, QStringLiteral("midiChannel"), ownInteger("midiChannel"));
        if (anyKnownProgram) {
            std::vector<qint64> programs;
            for (const TesselObjectPtr &child : children) {
                const TCValue value = child->valueForKey("midiProgram");
                // A child without a program of its own passes -1, which makes placePrograms leave
                // the programs on the children instead of moving one to the result.
                programs.push_back(value.isNull() ? -1 : value.integerValue());
            }
            placePrograms(result, children, programs);
        }
    }
    // Names the key under which the control leaves hold their amount; an import of notes alone
    // goes without it.
    if (!controls.isEmpty())
        result->setValueForKey("ctlValue", "midiValueSource");
    result->update();
    result->setValueForKey(TesselNameOf(*source) + QStringLiteral("_Seq"), "name");
    if (ctx)
        ctx->endProgress();
    setOutputObject(result);
}
