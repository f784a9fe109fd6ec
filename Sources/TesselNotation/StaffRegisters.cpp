/*
 * Redistributes the notes of all voices over up to four register staves, each holding one or more
 * lines called slots. pooled drives the work: it cuts each voice into one-beat phrases, chooses
 * their staves, packs the phrases of a staff into slots where they do not clash, and rebuilds each
 * slot as a continuous voice padded with rests. Three passes over the finished lines follow in
 * fixed order: cross-staff notes get a target line, dynamics are restated to suit where notes are
 * drawn, and rest graces are attached to a free line.
 */
#include "TesselNotation/StaffRegisters.h"

#include "TesselNotation/ClefPlanner.h"
#include "TesselNotation/LilyPondSerializer.h"
#include "TesselNotation/NotationDuration.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace StaffRegisters {

namespace {

// The note must have at least one segment, since back() on an empty list is undefined; the callers
// skip notes without segments first.
Fraction noteEnd(const NotationNote &note)
{
    return note.segments.back().end();
}

// Counts lines above and below the staff alike. The outer staves are measured through an ordinary
// treble or bass clef after moving the pitch two octaves, so a C7 on the top staff counts like a
// C5 on treble. The pitch is a copy, so the caller's stays as it was.
int ledgerLinesOn(NotatedPitch pitch, RegisterStaff staff)
{
    Clef clef = Clef::treble;
    switch (staff) {
    case RegisterStaff::trebleUp15:
        pitch.octave -= 2;
        break;
    case RegisterStaff::treble:
        break;
    case RegisterStaff::bass:
        clef = Clef::bass;
        break;
    case RegisterStaff::bassDown15:
        clef = Clef::bass;
        pitch.octave += 2;
        break;
    }
    return std::abs(ClefPlanner::signedLedgerLines(pitch, clef));
}

// The notes of one voice that start in one beat and go to one staff, the unit that is packed into
// slots. start and end bound the beat, while reach is the latest end of its notes and never lies
// before end.
struct Phrase
{
    long long voice = 0;
    NotationVoice staffVoice;
    Fraction start;
    Fraction end;
    Fraction reach;
    std::vector<std::pair<Fraction, Fraction>> spans;
    std::map<long long, std::pair<Fraction, long long>> grids;

    Phrase(long long voice, NotationVoice notes, Fraction start, Fraction end)
        : voice(voice)
        , staffVoice(std::move(notes))
        , start(start)
        , end(end)
        , reach(end)
    {
        for (const NotationItem &item : staffVoice.items) {
            const NotationNote &note = item.asNote();
            const Fraction onset = note.segments.front().onset;
            if (!(start <= onset && onset < end))
                continue;
            spans.emplace_back(onset, noteEnd(note));
            reach = std::max(reach, noteEnd(note));
            for (const QuantizedSegment &segment : note.segments)
                grids[segment.beatIndex] = {segment.tupletRatio, segment.divider};
        }
    }

    // Compares with reach rather than end, so a phrase in beat 0 whose note is held into beat 1
    // overlaps a phrase starting there. Phrases that merely touch do not overlap.
    bool overlaps(const Phrase &other) const { return other.start < reach && start < other.reach; }
};

// Two phrases can share a slot if no notes sound together and every beat they both touch is
// written alike. Plain beats agree whatever their dividers, but a tuplet needs the same ratio and
// divider: 3 and 6 both have the ratio 2/3 and still conflict.
bool compatible(const Phrase &q, const Phrase &p)
{
    for (const auto &a : q.spans)
        for (const auto &b : p.spans)
            if (a.first < b.second && b.first < a.second)
                return false;
    for (const auto &[beat, grid] : q.grids) {
        const auto found = p.grids.find(beat);
        if (found == p.grids.end())
            continue;
        const bool bothPlain = grid.first == Fraction(1) && found->second.first == Fraction(1);
        if (!bothPlain && grid != found->second)
            return false;
    }
    return true;
}

std::pair<long long, long long> barsOf(const Phrase &p, const Fraction &measure)
{
    const long long first = NotationDuration::floorDivision(p.start, measure);
    // The end is exclusive, so a tiny amount is taken off: a phrase from 3/4 to 1 in a measure of
    // 1 stays in bar 0 and does not claim bar 1.
    const long long last = NotationDuration::floorDivision(p.reach - Fraction(1, 1000000), measure);
    return {first, std::max(first, last)};
}

// Each slot's phrases arrive in start order, so the phrases near a time are found by walking back
// from the end until no phrase can reach that far.
struct Slot
{
    std::vector<const Phrase *> phrases;
};

// Stops at the first phrase that starts before from, which is only right while the slot is in
// start order. The caller must already have taken the longest phrase length off the time it asks
// about.
template <typename Visit> void walkBack(const Slot &slot, const Fraction &from, const Visit &visit)
{
    for (auto it = slot.phrases.rbegin(); it != slot.phrases.rend(); ++it) {
        if ((*it)->start < from)
            break;
        visit(**it);
    }
}

// Places the phrases greedily in start order, each into the best existing slot that can take it,
// or into a new slot at the end when none can. Earlier choices are not revisited. longest must be
// at least the span from start to reach of every phrase. The result points into phrases, which
// must stay in place while it is used.
std::vector<std::vector<const Phrase *>> assignSlots(
    const std::vector<Phrase> &phrases, const Fraction &measure, const Fraction &longest)
{
    std::vector<const Phrase *> order;
    for (const Phrase &p : phrases)
        order.push_back(&p);
    std::stable_sort(order.begin(), order.end(), [](const Phrase *a, const Phrase *b) {
        const double sa = a->start.toDouble();
        const double sb = b->start.toDouble();
        return sa != sb ? sa < sb : a->voice < b->voice;
    });
    std::vector<Slot> slotList;
    std::map<long long, std::size_t> lastSlotOfVoice;
    for (const Phrase *p : order) {
        const Fraction earliest = p->start - longest;
        std::vector<std::size_t> candidates;
        std::vector<std::vector<long long>> overlappingVoices(slotList.size());
        for (std::size_t i = 0; i < slotList.size(); ++i) {
            bool takes = true;
            // The walk goes on after a clash, because the voices overlapping in an unusable slot
            // still count in the disorder below.
            walkBack(slotList[i], earliest, [&](const Phrase &q) {
                if (!q.overlaps(*p))
                    return;
                overlappingVoices[i].push_back(q.voice);
                if (takes && !compatible(q, *p))
                    takes = false;
            });
            if (takes)
                candidates.push_back(i);
        }
        std::size_t chosen = slotList.size();
        if (candidates.empty()) {
            slotList.emplace_back();
        } else {
            const auto [firstBar, lastBar] = barsOf(*p, measure);
            const Fraction barStart = Fraction(firstBar) * measure - longest;
            // Compared field by field from the top, the smallest key winning: first a slot already
            // used in these bars, then the one this voice used last, then the least voice
            // disorder, then the lowest index. Reordering the fields changes the priorities.
            struct Key
            {
                int idle;
                int notLast;
                long long disorder;
                std::size_t slot;
                auto operator<=>(const Key &) const = default;
            };
            std::optional<Key> best;
            for (std::size_t c : candidates) {
                bool busy = false;
                walkBack(slotList[c], std::min(barStart, earliest), [&](const Phrase &q) {
                    const auto [qFirst, qLast] = barsOf(q, measure);
                    if (qFirst <= lastBar && firstBar <= qLast)
                        busy = true;
                });
                // Counts overlapping voices that would end up on the wrong side, since lower voice
                // numbers are wanted in lower-numbered slots. If voice 1 tries slot 0 while voice
                // 0 overlaps in slot 1, that adds one; trying slot 2 would add none.
                long long disorder = 0;
                for (std::size_t i = 0; i < slotList.size(); ++i)
                    if (i != c)
                        for (long long voice : overlappingVoices[i])
                            if ((i > c) == (p->voice >= voice))
                                ++disorder;
                const auto last = lastSlotOfVoice.find(p->voice);
                const Key key{busy ? 0 : 1, last != lastSlotOfVoice.end() && last->second == c ? 0 : 1, disorder, c};
                if (!best || key < *best)
                    best = key;
            }
            chosen = best->slot;
        }
        slotList[chosen].phrases.push_back(p);
        lastSlotOfVoice[p->voice] = chosen;
    }
    std::vector<std::vector<const Phrase *>> result;
    for (const Slot &slot : slotList)
        result.push_back(slot.phrases);
    return result;
}

} // namespace

std::set<RegisterStaff> staves(const std::vector<NotationVoice> &voices)
{
    std::set<RegisterStaff> present;
    for (const NotationVoice &voice : voices)
        for (const NotationItem &item : voice.items)
            if (item.isNote())
                present.insert(naturalStaff(item.asNote().pitch));
    return present;
}

// Returns one entry per item, empty for rests, so the indices match voice.items; pooled relies on
// that.
std::vector<std::optional<RegisterStaff>> naturalStaves(
    const NotationVoice &voice, const std::set<RegisterStaff> &present)
{
    std::vector<std::optional<RegisterStaff>> result;
    const NotationNote *previous = nullptr;
    RegisterStaff previousStaff = RegisterStaff::treble;
    for (const NotationItem &item : voice.items) {
        if (item.isRest()) {
            result.emplace_back();
            previous = nullptr;
            continue;
        }
        const NotationNote &note = item.asNote();
        const long long h = diatonicNumber(note.pitch);
        RegisterStaff j = naturalStaff(h);
        // E6 and F6 (44, 45) normally belong to treble, G1 and A1 (11, 12) to bass. They move to
        // the outer staff only if some note already requires it, so a borderline note never opens
        // one.
        if (h == 44 || h == 45)
            j = present.contains(RegisterStaff::trebleUp15) ? RegisterStaff::trebleUp15 : RegisterStaff::treble;
        else if (h == 11 || h == 12)
            j = present.contains(RegisterStaff::bassDown15) ? RegisterStaff::bassDown15 : RegisterStaff::bass;
        // A note that the previous one slides to stays on that note's staff while it needs three
        // ledger lines or fewer there, so B3 gliding to C4 remains on bass. Only treble and bass
        // hold on to a note this way, and a rest in between ends the link.
        if (previous && previousStaff != j && previous->glissandoTargetPitch
            && previous->glissandoTargetPitch->sameWrittenPitch(note.pitch)
            && (previousStaff == RegisterStaff::treble || previousStaff == RegisterStaff::bass)
            && ledgerLinesOn(note.pitch, previousStaff) <= 3)
            j = previousStaff;
        result.emplace_back(j);
        previous = &note;
        previousStaff = j;
    }
    return result;
}

// Rebuilds one slot as a single voice: the notes in onset order, the gaps between them filled with
// rests, and a closing rest up to pieceEnd. It expects entries whose notes do not sound together,
// which the slot assignment ensures.
NotationVoice staffVoice(const std::vector<SlotEntry> &entries, const Fraction &pieceEnd, const Score &score)
{
    struct Collected
    {
        const NotationNote *note;
        Fraction onset;
        bool opensPhrase;
        const std::map<Fraction, QString> *inForce;
    };
    std::vector<Collected> collected;
    for (const SlotEntry &entry : entries) {
        bool first = true;
        for (const NotationItem &item : entry.voice.items) {
            if (!item.isNote() || item.asNote().segments.empty())
                continue;
            const Fraction onset = item.asNote().segments.front().onset;
            if (!(entry.start <= onset && onset < entry.end))
                continue;
            collected.push_back({&item.asNote(), onset, first, entry.inForce});
            first = false;
        }
    }
    std::stable_sort(
        collected.begin(), collected.end(), [](const Collected &a, const Collected &b) { return a.onset < b.onset; });
    // Rests in a beat that holds tuplet notes are written in the same ratio, so these beats must
    // be known before any rest is made.
    std::map<long long, QuantizedSegment> tupletBeats;
    for (const Collected &c : collected)
        for (const QuantizedSegment &segment : c.note->segments)
            if (segment.tupletRatio != Fraction(1))
                tupletBeats[segment.beatIndex] = segment;

    const Fraction beat = score.beatLength();
    Fraction cursor;
    NotationVoice voice;
    std::vector<QuantizedSegment> pending;
    std::optional<QString> lastShown;
    // Cuts the gap at beat boundaries: with a beat of 1/4, a gap from 1/8 to 1/2 becomes 1/8 and
    // 1/4. In a triplet beat a real length of 1/12 is written as 1/8. A cursor already at or past
    // the target adds nothing.
    const auto restUntil = [&](const Fraction &target) {
        while (cursor < target) {
            const long long i = NotationDuration::floorDivision(cursor, beat);
            const Fraction length = std::min(target - cursor, Fraction(i + 1) * beat - cursor);
            if (const auto found = tupletBeats.find(i); found != tupletBeats.end())
                pending.push_back({cursor, length, length / found->second.tupletRatio, found->second.tupletRatio,
                    found->second.divider, i});
            else
                pending.push_back({cursor, length, length, Fraction(1), 1, i});
            cursor += length;
        }
    };
    const auto flushRests = [&] {
        if (pending.empty())
            return;
        voice.items.push_back(NotationItem::rest(
            NotationRest{NotationModel::mergeContiguousPlainSegments(pending, score.beatsPerMeasure)}));
        pending.clear();
    };
    for (const Collected &c : collected) {
        restUntil(c.onset);
        flushRests();
        std::optional<QString> marking;
        // A note's own marking is shown even if it repeats. Otherwise only the first note of a
        // phrase may restate one: after another voice's p in this slot, a voice still under f gets
        // its f again.
        if (c.note->dynamicMarking) {
            marking = c.note->dynamicMarking;
            lastShown = marking;
        } else if (c.opensPhrase && c.inForce) {
            if (const auto found = c.inForce->find(c.onset);
                found != c.inForce->end() && (!lastShown || *lastShown != found->second)) {
                marking = found->second;
                lastShown = marking;
            }
        }
        voice.items.push_back(NotationItem::note(c.note->with(c.note->segments, marking)));
        // The maximum keeps a short note from pulling the cursor back behind an earlier, longer
        // one.
        cursor = std::max(cursor, noteEnd(*c.note));
    }
    restUntil(pieceEnd);
    flushRests();
    return voice;
}

// Works on copies of the notes and returns the lines from the top staff down, slot by slot within
// a staff. Later passes refer to lines by their index in this list, so the order must not change
// between them.
std::vector<PooledStaff> pooled(const Score &score)
{
    Fraction pieceEnd;
    for (const NotationVoice &voice : score.voices)
        if (!voice.items.empty() && !voice.items.back().segments().empty())
            pieceEnd = std::max(pieceEnd, voice.items.back().segments().back().end());
    const std::set<RegisterStaff> present = staves(score.voices);
    const Fraction beat = score.beatLength();

    std::array<std::vector<Phrase>, 4> phrases;
    std::array<long long, 4> counts{};
    // Sized once here, because the slot entries keep pointers to these maps.
    std::vector<std::map<Fraction, QString>> inForce(score.voices.size());
    for (std::size_t v = 0; v < score.voices.size(); ++v) {
        const NotationVoice &voice = score.voices[v];
        std::optional<QString> current;
        for (const NotationItem &item : voice.items)
            if (item.isNote() && !item.asNote().segments.empty()) {
                if (item.asNote().dynamicMarking)
                    current = item.asNote().dynamicMarking;
                if (current)
                    inForce[v][item.asNote().segments.front().onset] = *current;
            }
        const std::vector<std::optional<RegisterStaff>> natural = naturalStaves(voice, present);

        std::vector<std::pair<long long, std::vector<std::size_t>>> groups;
        for (std::size_t i = 0; i < voice.items.size(); ++i) {
            const NotationItem &item = voice.items[i];
            if (!item.isNote() || item.asNote().segments.empty())
                continue;
            // Notes of one voice join a group while they start in the same beat; a rest between
            // them does not split it. Items have to be in time order, as only the last group is
            // compared.
            const long long b
                = static_cast<long long>(std::floor((item.asNote().segments.front().onset / beat).toDouble()));
            if (!groups.empty() && groups.back().first == b)
                groups.back().second.push_back(i);
            else
                groups.push_back({b, {i}});
        }

        for (const auto &[b, indices] : groups) {
            std::set<RegisterStaff> candidates;
            for (std::size_t i : indices)
                candidates.insert(*natural[i]);
            std::optional<RegisterStaff> groupStaff;
            if (candidates.size() == 1) {
                groupStaff = *candidates.begin();
            } else {
                // The beat's notes fall on different staves, so the whole group is tried on each
                // and the fewest ledger lines win. One pitch needing more than three lines rules a
                // staff out, chord and grace pitches included.
                std::optional<long long> bestCost;
                for (RegisterStaff c : candidates) {
                    long long cost = 0;
                    bool rejected = false;
                    for (std::size_t i : indices) {
                        const NotationNote &note = voice.items[i].asNote();
                        std::vector<NotatedPitch> pitches{note.pitch};
                        pitches.insert(pitches.end(), note.chordPitches.begin(), note.chordPitches.end());
                        pitches.insert(pitches.end(), note.graceNotes.begin(), note.graceNotes.end());
                        for (const NotatedPitch &pitch : pitches) {
                            const int lines = ledgerLinesOn(pitch, c);
                            if (lines > 3)
                                rejected = true;
                            cost += lines;
                        }
                    }
                    // Ascending candidates: a strict improvement keeps the higher staff on ties.
                    if (!rejected && (!bestCost || cost < *bestCost)) {
                        bestCost = cost;
                        groupStaff = c;
                    }
                }
            }
            std::map<RegisterStaff, NotationVoice> byStaff;
            for (std::size_t i : indices) {
                NotationNote note = voice.items[i].asNote();
                // With every candidate ruled out, each note keeps its natural staff, and the group
                // splits into a phrase for each staff.
                const RegisterStaff target = groupStaff.value_or(*natural[i]);
                // Remembers where a moved note belongs, so a later pass can draw it there; a note
                // that starts a glissando gets no such mark.
                if (target != *natural[i] && !note.glissandoTargetPitch)
                    note.crossStaff = *natural[i];
                byStaff[target].items.push_back(NotationItem::note(std::move(note)));
            }
            const Fraction start = Fraction(b) * beat;
            for (auto &[staff, notes] : byStaff) {
                counts[static_cast<std::size_t>(staff)] += static_cast<long long>(notes.items.size());
                phrases[static_cast<std::size_t>(staff)].emplace_back(
                    static_cast<long long>(v), std::move(notes), start, start + beat);
            }
        }
    }

    // The staff with the most notes becomes the main one. Only a larger count replaces an earlier
    // choice, so at ten notes each treble stays ahead of bass.
    std::optional<RegisterStaff> main;
    for (RegisterStaff staff :
        {RegisterStaff::treble, RegisterStaff::bass, RegisterStaff::trebleUp15, RegisterStaff::bassDown15}) {
        const long long count = counts[static_cast<std::size_t>(staff)];
        if (count > 0 && (!main || count > counts[static_cast<std::size_t>(*main)]))
            main = staff;
    }

    std::vector<PooledStaff> result;
    for (RegisterStaff staff : allRegisterStaves) {
        const std::vector<Phrase> &list = phrases[static_cast<std::size_t>(staff)];
        if (list.empty())
            continue;
        Fraction longest;
        for (const Phrase &p : list)
            longest = std::max(longest, p.reach - p.start);
        const auto slotList = assignSlots(list, score.measureLength(), longest);
        for (std::size_t k = 0; k < slotList.size(); ++k) {
            std::vector<const Phrase *> ordered = slotList[k];
            std::stable_sort(
                ordered.begin(), ordered.end(), [](const Phrase *a, const Phrase *b) { return a->start < b->start; });
            std::vector<SlotEntry> entries;
            for (const Phrase *p : ordered)
                entries.push_back({p->staffVoice, p->start, p->end, &inForce[static_cast<std::size_t>(p->voice)]});
            PooledStaff line;
            line.staff = staff;
            line.slot = static_cast<long long>(k);
            line.voice = staffVoice(entries, pieceEnd, score);
            line.isMain = k == 0 && main == staff;
            result.push_back(std::move(line));
        }
    }
    // No note had a segment to place, so the first voice goes out as it stands, or an empty line
    // if there are no voices.
    if (result.empty()) {
        PooledStaff fallback;
        fallback.isMain = true;
        if (!score.voices.empty())
            fallback.voice = score.voices.front();
        result.push_back(std::move(fallback));
        return result;
    }
    // The order matters: the dynamics follow the cross targets set here, and the rest graces avoid
    // the hidden rests recorded with them.
    result = resolveCrossStaffNotes(std::move(result), score.measureLength(), beat, score.minimumHiddenBars);
    result = restatedDynamics(std::move(result));
    return placeRestGraces(std::move(result), score.restGraces, score.measureLength());
}

// For each note marked with crossStaff, looks for a line of that staff whose beats are free. A
// note for which no line qualifies keeps its mark but gets no target. Lines are handled from the
// first on, and each success takes up beats that notes of other lines can no longer use.
std::vector<PooledStaff> resolveCrossStaffNotes(std::vector<PooledStaff> lines, const Fraction &measureLength,
    const Fraction &beatLength, long long minimumHiddenBars)
{
    // Entries by first beat, with the longest entry of the staff, so that the ones overlapping a
    // range of beats are found without walking the whole staff.
    struct Occupancy
    {
        // Maps a first beat to the last beat, inclusive, and the line the entry crossed over from;
        // no value means the line's own note.
        std::multimap<long long, std::pair<long long, std::optional<std::size_t>>> byFirst;
        long long longest = 0;

        void add(long long first, long long last, std::optional<std::size_t> from)
        {
            byFirst.emplace(first, std::pair{last, from});
            longest = std::max(longest, last - first);
        }
    };
    const auto beatsOf = [&](const NotationNote &note) {
        const long long first = NotationDuration::floorDivision(note.segments.front().onset, beatLength);
        const long long last = NotationDuration::floorDivision(noteEnd(note) - Fraction(1, 1000000), beatLength);
        return std::pair{first, std::max(first, last)};
    };
    std::vector<Occupancy> occupancy(lines.size());
    std::vector<std::set<long long>> visible(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::vector<NotationItem> &items = lines[k].voice.items;
        for (const NotationItem &item : items)
            if (item.isNote() && !item.asNote().segments.empty()) {
                const auto [first, last] = beatsOf(item.asNote());
                occupancy[k].add(first, last, std::nullopt);
            }
        visible[k] = LilyPondSerializer::visibleBars(LilyPondSerializer::barsContainingNotes(items, measureLength),
            LilyPondSerializer::barCount(items, measureLength), minimumHiddenBars);
    }
    // Looks for an entry sharing a beat with the range, ignoring what line l itself has put there,
    // so notes of one line can cross together. With longest 2 and first 10 the search starts at 8,
    // since an earlier entry ends before 10.
    const auto blocks = [&](std::size_t staff, std::size_t l, long long first, long long last) {
        const Occupancy &o = occupancy[staff];
        for (auto it = o.byFirst.lower_bound(first - o.longest); it != o.byFirst.end() && it->first <= last; ++it)
            if (first <= it->second.first && it->second.second != l)
                return true;
        return false;
    };
    for (std::size_t l = 0; l < lines.size(); ++l)
        for (const NotationItem &item : lines[l].voice.items) {
            if (!item.isNote() || item.asNote().segments.empty() || !item.asNote().crossStaff)
                continue;
            const NotationNote &note = item.asNote();
            const auto [first, last] = beatsOf(note);
            std::set<long long> bars;
            for (const QuantizedSegment *segment : {&note.segments.front(), &note.segments.back()})
                for (long long bar : LilyPondSerializer::barsSpanned(*segment, measureLength))
                    bars.insert(bar);
            std::vector<std::size_t> candidates;
            for (std::size_t m = 0; m < lines.size(); ++m)
                if (lines[m].staff == *note.crossStaff
                    && (lines[m].isMain || std::all_of(bars.begin(), bars.end(), [&](long long bar) {
                           return visible[m].contains(bar);
                       })))
                    candidates.push_back(m);
            const auto distance = [l](std::size_t m) { return m > l ? m - l : l - m; };
            std::stable_sort(candidates.begin(), candidates.end(),
                [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
            for (std::size_t target : candidates) {
                bool blocked = false;
                for (std::size_t s = std::min(l, target) + 1; s < std::max(l, target) && !blocked; ++s)
                    blocked = blocks(s, l, first, last);
                if (blocked || blocks(target, l, first, last))
                    continue;
                const Fraction onset = note.segments.front().onset;
                // These records belong together: the note's line learns the target, the target
                // keeps the span as hidden, and the beats become taken for other lines.
                lines[l].crossTargets[onset] = static_cast<long long>(target);
                lines[target].hiddenRests.emplace_back(onset, noteEnd(note));
                occupancy[target].add(first, last, l);
                break;
            }
        }
    return lines;
}

// Adapts the dynamics to each line as drawn, after notes have crossed over. A marking is added
// where a note's running dynamic differs from the last one shown on the line it appears on.
// Without cross targets nothing changes.
std::vector<PooledStaff> restatedDynamics(std::vector<PooledStaff> lines)
{
    if (std::all_of(lines.begin(), lines.end(), [](const PooledStaff &p) { return p.crossTargets.empty(); }))
        return lines;
    struct Placed
    {
        std::size_t line;
        std::size_t item;
        Fraction onset;
        std::size_t drawnOn;
        std::optional<QString> at;
        std::optional<QString> printed;
    };
    std::vector<Placed> placed;
    for (std::size_t j = 0; j < lines.size(); ++j) {
        std::optional<QString> running;
        const std::vector<NotationItem> &items = lines[j].voice.items;
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (!items[k].isNote() || items[k].asNote().segments.empty())
                continue;
            const NotationNote &note = items[k].asNote();
            if (note.dynamicMarking)
                running = note.dynamicMarking;
            const Fraction onset = note.segments.front().onset;
            const auto target = lines[j].crossTargets.find(onset);
            const std::size_t drawnOn
                = target == lines[j].crossTargets.end() ? j : static_cast<std::size_t>(target->second);
            placed.push_back({j, k, onset, drawnOn, running, note.dynamicMarking});
        }
    }
    // The records hold the values from before the pass, so changes go to the lines directly.
    for (std::size_t d = 0; d < lines.size(); ++d) {
        std::vector<const Placed *> drawn;
        for (const Placed &p : placed)
            if (p.drawnOn == d)
                drawn.push_back(&p);
        std::stable_sort(
            drawn.begin(), drawn.end(), [](const Placed *a, const Placed *b) { return a->onset < b->onset; });
        std::optional<QString> lastShown;
        for (const Placed *p : drawn) {
            if (p->printed) {
                lastShown = p->printed;
            } else if (p->at && (!lastShown || *lastShown != *p->at)) {
                lines[p->line].voice.items[p->item].asNote().dynamicMarking = p->at;
                lastShown = p->at;
            }
        }
    }
    return lines;
}

// Gives each grace to one line that has neither a note nor a hidden rest over its onset,
// preferring the staff nearest its natural one. When all lines are covered the grace is left out.
std::vector<PooledStaff> placeRestGraces(
    std::vector<PooledStaff> lines, const std::vector<RestGrace> &graces, const Fraction &measureLength)
{
    std::vector<std::set<long long>> sounding;
    if (!graces.empty())
        for (const PooledStaff &line : lines)
            sounding.push_back(LilyPondSerializer::barsContainingNotes(line.voice.items, measureLength));
    for (const RestGrace &grace : graces) {
        const int natural = static_cast<int>(naturalStaff(grace.pitch));
        const long long bar = NotationDuration::floorDivision(grace.onset, measureLength);
        std::optional<std::size_t> best;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const PooledStaff &line = lines[k];
            const bool coveredByNote = std::any_of(
                line.voice.items.begin(), line.voice.items.end(), [&](const NotationItem &item) {
                    return item.isNote() && !item.asNote().segments.empty()
                        && item.asNote().segments.front().onset <= grace.onset && grace.onset < noteEnd(item.asNote());
                });
            const bool coveredByHidden = std::any_of(line.hiddenRests.begin(), line.hiddenRests.end(),
                [&](const auto &span) { return span.first <= grace.onset && grace.onset < span.second; });
            if (coveredByNote || coveredByHidden)
                continue;
            if (!best) {
                best = k;
                continue;
            }
            const auto distance = [&](std::size_t i) { return std::abs(static_cast<int>(lines[i].staff) - natural); };
            const auto sounds = [&](std::size_t i) { return lines[i].isMain || sounding[i].contains(bar); };
            // On equal distance a line that is main or has notes in this bar replaces one that is
            // neither; otherwise the earlier line stays.
            if (distance(k) < distance(*best) || (distance(k) == distance(*best) && sounds(k) && !sounds(*best)))
                best = k;
        }
        if (best)
            lines[*best].restGraces.push_back(grace);
    }
    return lines;
}

} // namespace StaffRegisters
