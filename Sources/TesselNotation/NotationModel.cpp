/*
 * Turns timed events in seconds into a score of exact fractions. build() sorts the events, settles
 * what becomes of very short ones, then quantizes all that remain together, so that chords, voices
 * and the padded end are decided on one common result. After that it quantizes each voice on its
 * own and writes its notes and rests from left to right. The per-note vectors in between share one
 * index with the note list, which therefore keeps its size and order once the short events are
 * handled.
 */
#include "TesselNotation/NotationModel.h"

#include "TesselNotation/DynamicsMapper.h"
#include "TesselNotation/NotationDuration.h"
#include "TesselNotation/NotationPipelineError.h"
#include "TesselNotation/VoiceSeparator.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

// Copies the whole note before replacing two members, so a field added to the struct later is
// carried along without a change here.
NotationNote NotationNote::with(std::vector<QuantizedSegment> newSegments, std::optional<QString> newMarking) const
{
    NotationNote copy = *this;
    copy.segments = std::move(newSegments);
    copy.dynamicMarking = std::move(newMarking);
    return copy;
}

namespace NotationModel {

namespace {

// Used by both quantizing passes and by the grid choice for rest graces, so all of them snap
// alike.
constexpr double kSnapTolerance = 0.02;
// Thirteen semitones, the widest leap allowed between a very short event and the note it is
// attached to.
constexpr double kGraceWindowOctaves = 13.0 / 12.0;

// An ordinary note on its way into the score. It holds its own copy of the source because onset
// and duration may still change to take in graces.
struct Working
{
    SourceNote source;
    // Filled in step with graceSources: the pitches go onto the note, the sources are kept for
    // their dynamics.
    std::vector<NotatedPitch> gracePitches;
    std::vector<SourceNote> graceSources;
    // In seconds; empty while no grace is attached.
    std::optional<double> earliestGrace;
};

// A very short event that found no note to lean on. Its onset stays in seconds until all voices
// are written.
struct RestGraceSource
{
    double onsetSeconds = 0;
    NotatedPitch pitch;
};

// Event i of the result stands for notes[i]; build() reads the quantized events back by that
// index.
std::vector<Quantizer::RawEvent> rawEvents(const std::vector<const SourceNote *> &notes)
{
    std::vector<Quantizer::RawEvent> events;
    events.reserve(notes.size());
    for (const SourceNote *note : notes)
        events.push_back({note->onsetSeconds, note->durationSeconds});
    return events;
}

// Also the answer when nothing can be notated: the metre is set, but there are no voices.
Score emptyScore(const BuildSettings &settings)
{
    Score score;
    score.beatsPerMeasure = settings.beatsPerMeasure;
    score.beatUnit = settings.beatUnit;
    return score;
}

// Flattening has to come first, because merging joins plain pieces only: a whole-beat tuplet piece
// between two plain beats would otherwise break the rest into three. Callers check that from lies
// before to.
NotationRest restBetween(
    const Quantizer::Grid &grid, const Fraction &from, const Fraction &to, const BuildSettings &settings)
{
    return NotationRest{mergeContiguousPlainSegments(
        flattenFullBeatRestSegments(grid.segments(from, to), settings.beatUnit), settings.beatsPerMeasure)};
}

} // namespace

// A deviation of 13.6 gives "+14c"; -0.4 rounds to negative zero, which compares equal to 0 and
// gives no text.
std::optional<QString> centsAnnotation(const NotatedPitch &pitch, bool showCentDeviation)
{
    if (!showCentDeviation)
        return std::nullopt;
    const double rounded = std::round(pitch.centsDeviation);
    // NaN and infinity have to leave here, since converting them to an integer below is undefined.
    if (rounded == 0 || !std::isfinite(rounded))
        return std::nullopt;
    const QString digits = QString::number(static_cast<long long>(rounded));
    // Negative digits already carry their minus sign, so only the plus is added.
    return rounded > 0 ? u'+' + digits + u'c' : digits + u'c';
}

Score build(const std::vector<SourceNote> &input, const BuildSettings &settings)
{
    Score score = emptyScore(settings);
    if (input.empty())
        return score;

    std::vector<SourceNote> sorted = input;
    // The binary search for grace targets needs time order. Simultaneous events run from high to
    // low, so a grace lands on the highest of them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const SourceNote &a, const SourceNote &b) {
        if (a.onsetSeconds != b.onsetSeconds)
            return a.onsetSeconds < b.onsetSeconds;
        return a.frequencyHz > b.frequencyHz;
    });

    // At 120 BPM with a maxDivider of 4, a beat lasts 0.5 s, a grid step 0.125 s, and the short
    // threshold is half a step, 0.0625 s.
    const double secondsPerBeat = 60.0 / settings.tempoBPM;
    const double shortThreshold = secondsPerBeat / (2.0 * double(settings.maxDivider));
    const double gridStep = secondsPerBeat / double(settings.maxDivider);
    const auto spell = [&](double frequency) {
        return PitchSpelling::spell(frequency, settings.useQuarterTones, settings.referenceHz);
    };

    std::vector<Working> notes;
    std::vector<RestGraceSource> restGraceSources;
    if (settings.shortEventHandling == ShortEventHandling::keep) {
        for (const SourceNote &note : sorted)
            notes.push_back({note, {}, {}, std::nullopt});
    } else {
        std::vector<const SourceNote *> shortNotes;
        for (const SourceNote &note : sorted) {
            // An event exactly as long as the threshold stays ordinary.
            if (note.durationSeconds < shortThreshold)
                shortNotes.push_back(&note);
            else
                notes.push_back({note, {}, {}, std::nullopt});
        }
        // With nothing but very short events the score stays without voices, and none of them
        // becomes a rest grace either.
        if (notes.empty())
            return score;
        if (settings.shortEventHandling == ShortEventHandling::graceNote) {
            for (const SourceNote *shortNote : shortNotes) {
                // Finds the first ordinary note that starts with or after the short event. The
                // search relies on the onsets being untouched, which is why notes are pulled
                // forward only in a later loop, after every grace is placed.
                const auto candidate = std::partition_point(notes.begin(), notes.end(),
                    [&](const Working &ordinary) { return ordinary.source.onsetSeconds < shortNote->onsetSeconds; });
                bool attached = false;
                if (candidate != notes.end()) {
                    // Negative when the short event is still sounding at the note's onset, which
                    // also passes the test below. An event at 0.90 s lasting 0.04 s leaves a gap
                    // of 0.06 s to a note at 1.00 s, within the 0.125 s step of 120 BPM and
                    // maxDivider 4.
                    const double gap
                        = candidate->source.onsetSeconds - (shortNote->onsetSeconds + shortNote->durationSeconds);
                    const double distance
                        = std::fabs(std::log2(candidate->source.frequencyHz / shortNote->frequencyHz));
                    if (gap <= gridStep && distance <= kGraceWindowOctaves) {
                        candidate->gracePitches.push_back(spell(shortNote->frequencyHz));
                        candidate->graceSources.push_back(*shortNote);
                        candidate->earliestGrace = candidate->earliestGrace
                            ? std::min(*candidate->earliestGrace, shortNote->onsetSeconds)
                            : shortNote->onsetSeconds;
                        attached = true;
                    }
                }
                if (!attached)
                    restGraceSources.push_back({shortNote->onsetSeconds, spell(shortNote->frequencyHz)});
            }
            // Pulls a note forward over graces that start less than the threshold ahead of it.
            // Every entry before it in the list starts earlier than its graces, so the list stays
            // in onset order.
            for (Working &note : notes) {
                if (!note.earliestGrace)
                    continue;
                const double g = *note.earliestGrace;
                const double onset = note.source.onsetSeconds;
                if (!(onset - g < shortThreshold))
                    continue;
                // The pull stops at the latest end among notes that are over by this onset. Notes
                // still sounding then are ignored, as they overlap this one anyway.
                double latestEnd = 0;
                for (const Working &other : notes) {
                    const double end = other.source.onsetSeconds + other.source.durationSeconds;
                    if (end <= onset)
                        latestEnd = std::max(latestEnd, end);
                }
                const double w = std::max(g, latestEnd);
                if (w < onset) {
                    // The end of the note stays where it was. With a grace at 0.95 s, another note
                    // ending at 0.97 s and this one at 1.00 s lasting 0.50 s, w is 0.97 and the
                    // new duration 0.53 s.
                    note.source.durationSeconds = onset - w + note.source.durationSeconds;
                    note.source.onsetSeconds = w;
                }
            }
        }
    }

    const std::size_t count = notes.size();
    // These pointers lead into notes, so that vector must not grow or shrink from here on.
    std::vector<const SourceNote *> sources;
    sources.reserve(count);
    for (const Working &note : notes)
        sources.push_back(&note.source);
    const Quantizer::Result first = Quantizer::quantizeWithGrid(
        rawEvents(sources), settings.tempoBPM, settings.beatUnit, settings.maxDivider, kSnapTolerance);

    const std::vector<DynamicsMapper::Threshold> thresholds
        = DynamicsMapper::parseThresholds(settings.dynamicsThresholdsSpec);
    const auto dynamicOf = [&](const SourceNote &note) {
        return DynamicsMapper::marking(
            note.volumeDB, note.dynamicOverride, thresholds, settings.dynamicsFallback, settings.showDynamics);
    };

    std::vector<NotatedPitch> pitches(count);
    std::vector<std::optional<QString>> dynamics(count);
    std::vector<std::optional<QString>> cents(count);
    std::vector<std::optional<NotatedPitch>> glissandoTargets(count);
    std::vector<std::optional<QString>> glissandoCents(count);
    std::vector<double> frequencies(count);
    std::vector<std::vector<QuantizedSegment>> firstSegments(count);
    std::vector<bool> plain(count);
    for (std::size_t i = 0; i < count; ++i) {
        const SourceNote &note = notes[i].source;
        pitches[i] = spell(note.frequencyHz);
        dynamics[i] = dynamicOf(note);
        cents[i] = centsAnnotation(pitches[i], settings.showCentDeviation);
        if (settings.showGlissando && note.glissandoTargetFrequencyHz) {
            glissandoTargets[i] = spell(*note.glissandoTargetFrequencyHz);
            glissandoCents[i] = centsAnnotation(*glissandoTargets[i], settings.showCentDeviation);
        }
        frequencies[i] = note.frequencyHz;
        firstSegments[i] = first.events[i].segments;
        // Only a plain note may join a chord, because a chord has room for one annotation, one
        // glissando and one set of graces and cents, all taken from its root. Dynamics do not
        // count here; the chord shows the root's.
        plain[i] = !note.annotation && !glissandoTargets[i] && notes[i].gracePitches.empty() && !cents[i];
    }

    const std::map<std::size_t, ChordMembers> chords = chordMembers(firstSegments, pitches, frequencies, plain);
    std::vector<bool> isMember(count, false);
    for (const auto &[root, members] : chords) {
        for (const std::size_t i : members.shown)
            isMember[i] = true;
        for (const std::size_t i : members.absorbed)
            isMember[i] = true;
    }
    std::vector<std::size_t> roots;
    std::vector<VoiceSeparator::Span> spans;
    std::vector<double> rootFrequencies;
    // Chord members get no voice of their own: the root stands for them, with the same onset and
    // end.
    for (std::size_t i = 0; i < count; ++i) {
        if (isMember[i])
            continue;
        roots.push_back(i);
        spans.push_back({firstSegments[i].front().onset, firstSegments[i].back().end()});
        rootFrequencies.push_back(frequencies[i]);
    }
    const std::vector<int> voiceOfRoot = VoiceSeparator::assignVoices(spans, rootFrequencies);
    const int voiceCount = voiceOfRoot.empty() ? 0 : *std::max_element(voiceOfRoot.begin(), voiceOfRoot.end()) + 1;

    // Rounds the latest end up to whole measures. In 3/4 an end at 9/8 is 3/2 measures, floored to
    // 1, raised to 2, and so padded to 3/2 whole notes; an end exactly on a barline adds nothing.
    Fraction latestEnd;
    for (std::size_t i = 0; i < count; ++i)
        latestEnd = std::max(latestEnd, firstSegments[i].back().end());
    Fraction paddedEnd;
    if (latestEnd.isPositive()) {
        const Fraction measure = score.measureLength();
        const Fraction measures = latestEnd / measure;
        long long whole = NotationDuration::floorDivision(measures, Fraction(1));
        if (!measures.isInteger())
            ++whole;
        paddedEnd = Fraction(whole) * measure;
    }

    for (int voice = 0; voice < voiceCount; ++voice) {
        std::vector<std::size_t> members;
        for (std::size_t k = 0; k < roots.size(); ++k)
            if (voiceOfRoot[k] == voice)
                members.push_back(roots[k]);
        std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            return firstSegments[a].front().onset < firstSegments[b].front().onset;
        });
        std::vector<const SourceNote *> memberSources;
        for (const std::size_t i : members)
            memberSources.push_back(&notes[i].source);
        // Event k belongs to members[k]. Only this voice's notes take part, so positions need not
        // match the first pass, and neighbours may come to overlap.
        const Quantizer::Result second = Quantizer::quantizeWithGrid(
            rawEvents(memberSources), settings.tempoBPM, settings.beatUnit, settings.maxDivider, kSnapTolerance);

        NotationVoice notationVoice;
        std::vector<NotationItem> &items = notationVoice.items;
        // The end of what has been written so far in this voice; each item starts here or is
        // fitted to it.
        Fraction cursor;
        // Starts empty in each voice, so every voice shows its first dynamic itself.
        std::optional<QString> lastPrinted;
        for (std::size_t k = 0; k < members.size(); ++k) {
            const std::size_t i = members[k];
            std::vector<QuantizedSegment> segments = second.events[k].segments;
            Fraction start = segments.front().onset;
            const Fraction end = segments.back().end();
            // On an overlap the earlier note gives way and is cut at the new onset.
            if (start < cursor && !items.empty() && items.back().isNote()) {
                const NotationNote &previous = items.back().asNote();
                std::vector<QuantizedSegment> cut = segmentsEndingAt(previous.segments, start);
                if (!cut.empty()) {
                    // previous refers to the very slot being assigned; with() has finished its
                    // copy before that slot is overwritten.
                    items.back() = NotationItem::note(previous.with(std::move(cut), previous.dynamicMarking));
                } else {
                    // Nothing of the earlier note would be left, so the new one loses its head
                    // instead, and is dropped if it ends by the cursor.
                    segments = segmentsStartingAt(segments, cursor);
                    if (segments.empty())
                        continue;
                    start = segments.front().onset;
                }
            }
            if (cursor < start)
                items.push_back(NotationItem::rest(restBetween(second.grid, cursor, start, settings)));

            const std::optional<QString> &own = dynamics[i];
            std::vector<std::optional<QString>> graceMarkings;
            // A grace shows its dynamic only if it differs from both its note's and the last one
            // shown. After mf, a p grace on an mf note prints p, and the note then prints mf again
            // because lastPrinted has become p.
            for (const SourceNote &grace : notes[i].graceSources) {
                const std::optional<QString> g = dynamicOf(grace);
                const bool silent = !g || g == own || g == lastPrinted;
                graceMarkings.push_back(silent ? std::nullopt : g);
                if (g && g != own)
                    lastPrinted = g;
            }
            std::optional<QString> printed;
            if (own) {
                if (own != lastPrinted)
                    printed = own;
                // A note without a dynamic leaves lastPrinted alone, so the next equal marking
                // stays hidden.
                lastPrinted = own;
            }

            NotationNote note;
            note.pitch = pitches[i];
            note.segments = mergeContiguousPlainSegments(segments, settings.beatsPerMeasure);
            note.dynamicMarking = printed;
            note.annotation = notes[i].source.annotation;
            note.centsAnnotation = cents[i];
            note.graceNotes = notes[i].gracePitches;
            note.glissandoTargetPitch = glissandoTargets[i];
            note.glissandoTargetCentsAnnotation = glissandoCents[i];
            // Absorbed members are left out, as their written pitch is already in the chord.
            if (const auto chord = chords.find(i); chord != chords.end())
                for (const std::size_t member : chord->second.shown)
                    note.chordPitches.push_back(pitches[member]);
            // Adds one entry per grace, even an empty one, to keep this list in step with
            // graceNotes and graceDynamicMarkings.
            for (const NotatedPitch &grace : note.graceNotes)
                note.graceCentsAnnotations.push_back(centsAnnotation(grace, settings.showCentDeviation));
            note.graceDynamicMarkings = std::move(graceMarkings);
            items.push_back(NotationItem::note(std::move(note)));
            cursor = end;
        }
        // Voices that finish early are filled up too, so all end on the same barline.
        if (cursor < paddedEnd)
            items.push_back(NotationItem::rest(restBetween(second.grid, cursor, paddedEnd, settings)));
        score.voices.push_back(std::move(notationVoice));
    }

    for (const RestGraceSource &grace : restGraceSources) {
        // Each rest grace is placed by its own position within its beat. At 120 BPM an onset of
        // 1.25 s is beat 2.5; with a resolution of 2 that is one step, and with a beatUnit of 4
        // the onset becomes (2 + 1/2) / 4 = 5/8.
        const double b = grace.onsetSeconds * settings.tempoBPM / 60.0;
        const double k = std::floor(b);
        const double f = b - k;
        const long long r
            = Quantizer::chooseGrid({f}, settings.maxDivider, settings.beatUnit, kSnapTolerance).resolution;
        // May equal r, as when 0.99 on a resolution of 4 rounds to 4 steps; the sum below then
        // lands on the next beat.
        const auto steps = static_cast<long long>(std::round(f * double(r)));
        const Fraction onset = (Fraction(static_cast<long long>(k)) + Fraction(steps, r)) / Fraction(settings.beatUnit);
        score.restGraces.push_back({onset, grace.pitch, centsAnnotation(grace.pitch, settings.showCentDeviation)});
    }
    return score;
}

} // namespace NotationModel
