/*
 * Flattens the voices of a score into printable pieces and arranges them as parts and staves.
 * singleStaffParts gives each voice a part of its own, while byRangeParts groups pooled staves
 * through splitIntoParts and works out which notes are printed on another staff of the same part.
 * Both pass each voice to piecesForVoice, which walks its items in order and expands them with
 * piecesForSegments and gracePieces. Clef, octave shift and an open glissando are carried from one
 * item to the next, so the items cannot be handled out of order or independently.
 */
#include "TesselNotation/LilyPondSerializer.h"
#include "TesselNotation/MusicXMLSerializer.h"

namespace MusicXMLSerializer {

std::vector<Piece> piecesForSegments(const std::vector<QuantizedSegment> &segments,
    const std::optional<NotatedPitch> &pitch, const std::optional<QString> &dynamicMarking,
    const std::optional<QString> &annotation, const std::optional<QString> &centsAnnotation)
{
    // A first pass decomposes every segment, because a piece can only know whether a tie leaves it
    // once the total is known. With two values in one segment and one in the next, the three
    // pieces get start, stop and start, and stop. The stored pointers refer to the caller's
    // vector, which stays unchanged meanwhile.
    std::vector<std::pair<const QuantizedSegment *, std::vector<SimpleDuration>>> values;
    std::size_t total = 0;
    for (const QuantizedSegment &segment : segments) {
        values.emplace_back(&segment, NotationDuration::decompose(segment.notatedLength));
        total += values.back().second.size();
    }
    std::vector<Piece> result;
    result.reserve(total);
    std::size_t k = 0;
    for (const auto &[segment, durations] : values)
        for (const SimpleDuration &value : durations) {
            Piece piece;
            piece.duration = value;
            // The printed value stays as it is and only the time taken is scaled: an eighth with a
            // ratio of 2/3 lasts 1/12 of a whole note.
            piece.realLength = value.length() * segment->tupletRatio;
            // A missing pitch is what makes the pieces rests, and it also switches off both ties,
            // so the values of a long rest stand unconnected.
            piece.isRest = !pitch;
            piece.pitch = pitch;
            // Ties chain every piece of one note, across its segments.
            piece.tieStart = pitch && k + 1 < total;
            piece.tieStop = pitch && k > 0;
            // Markings go on the first piece only; otherwise a note written as several tied values
            // would repeat them at each value.
            if (k == 0) {
                piece.dynamicMarking = dynamicMarking;
                piece.annotation = annotation;
                piece.centsAnnotation = centsAnnotation;
            }
            piece.segment = *segment;
            result.push_back(std::move(piece));
            ++k;
        }
    return result;
}

std::vector<Piece> gracePieces(const std::vector<NotatedPitch> &pitches, const QuantizedSegment &anchorSegment,
    const std::vector<std::optional<QString>> &dynamics)
{
    std::vector<Piece> result;
    result.reserve(pitches.size());
    for (std::size_t i = 0; i < pitches.size(); ++i) {
        Piece piece;
        piece.duration = SimpleDuration{16, 0};
        piece.pitch = pitches[i];
        // The list of dynamics may be shorter than the pitches; graces beyond its end have no
        // marking.
        if (i < dynamics.size())
            piece.dynamicMarking = dynamics[i];
        // The grace takes the onset and beat of its anchor but none of its length, and a tuplet
        // ratio of 1, so noteElement writes no time modification for it even when the anchor lies
        // in a tuplet.
        piece.segment
            = QuantizedSegment{anchorSegment.onset, Fraction(), Fraction(), Fraction(1), 1, anchorSegment.beatIndex};
        piece.isGrace = true;
        result.push_back(std::move(piece));
    }
    return result;
}

std::vector<Piece> piecesForVoice(const NotationVoice &voice, bool isPercussion, std::optional<RegisterStaff> fixedClef,
    const std::map<Fraction, int> &crossStaff, const std::vector<Span> &hiddenRests,
    const std::vector<RestGrace> &restGraces)
{
    // Holds directives for note items in their order; rests have none. Percussion leaves the list
    // empty and reports neither clef nor octave changes.
    std::vector<ClefDirective> directives;
    Clef currentClef = Clef::treble;
    if (!isPercussion) {
        if (fixedClef) {
            const Clef fixed = *fixedClef == RegisterStaff::trebleUp15 || *fixedClef == RegisterStaff::treble
                ? Clef::treble
                : Clef::bass;
            // Starting from the fixed clef means that no note on this staff differs from it, so no
            // clef change is reported. Without a fixed clef the walk starts from treble, and a
            // first note planned in bass does report one.
            currentClef = fixed;
            for (const NotationItem &item : voice.items)
                if (item.isNote())
                    directives.push_back(ClefDirective{fixed, 0});
        } else {
            std::vector<NotatedPitch> pitches;
            for (const NotationItem &item : voice.items)
                if (item.isNote())
                    pitches.push_back(item.asNote().pitch);
            directives = ClefPlanner::plan(pitches);
        }
    }
    int currentOttava = 0;
    bool pendingGlissandoStop = false;
    std::size_t nextDirective = 0;

    std::vector<Span> restCuts;
    // Each grace adds a span of zero length, so its onset serves as a cut inside a rest just as
    // the ends of the hidden spans do.
    for (const RestGrace &grace : restGraces)
        restCuts.emplace_back(grace.onset, grace.onset);
    restCuts.insert(restCuts.end(), hiddenRests.begin(), hiddenRests.end());

    std::vector<Piece> result;
    for (std::size_t index = 0; index < voice.items.size(); ++index) {
        const NotationItem &item = voice.items[index];
        if (item.isRest()) {
            for (const QuantizedSegment &s : LilyPondSerializer::segmentsSplitAt(item.asRest().segments, restCuts)) {
                const Fraction end = s.end();
                // The interval is half open, so a grace on a boundary belongs to one segment only.
                // With rests over 0 to 1/4 and 1/4 to 1/2, a grace at 1/4 is printed before the
                // second rest and not twice.
                for (const RestGrace &grace : restGraces)
                    if (s.onset <= grace.onset && grace.onset < end) {
                        std::vector<Piece> graces = gracePieces({grace.pitch}, s, {});
                        graces.front().centsAnnotation = grace.centsAnnotation;
                        result.insert(result.end(), graces.begin(), graces.end());
                    }
                std::vector<Piece> rests
                    = piecesForSegments({s}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
                // A span that only touches the segment leaves it visible.
                const bool hidden = std::any_of(hiddenRests.begin(), hiddenRests.end(),
                    [&](const Span &span) { return span.first < end && s.onset < span.second; });
                for (Piece &rest : rests)
                    rest.isHidden = hidden;
                result.insert(result.end(), rests.begin(), rests.end());
            }
            // A rest breaks the link between neighbouring notes, so a glissando end is not carried
            // over it.
            pendingGlissandoStop = false;
            continue;
        }

        const NotationNote &note = item.asNote();
        std::optional<int> cross;
        if (!note.segments.empty()) {
            // The cross-staff map is keyed by the onset of a note's first segment, the same key
            // byRangeParts uses when it checks for the note.
            if (const auto found = crossStaff.find(note.segments.front().onset); found != crossStaff.end())
                cross = found->second;
            if (!note.graceNotes.empty()) {
                std::vector<Piece> graces
                    = gracePieces(note.graceNotes, note.segments.front(), note.graceDynamicMarkings);
                for (Piece &grace : graces)
                    grace.staffOverride = cross;
                result.insert(result.end(), graces.begin(), graces.end());
            }
        }
        ClefDirective directive;
        // A directive is consumed even for a note that yields no pieces, which keeps the list in
        // step with the notes that follow.
        if (!isPercussion && nextDirective < directives.size())
            directive = directives[nextDirective++];

        // Pitches are written as they sound; the octave-shift direction carries the displacement.
        std::vector<Piece> pieces
            = piecesForSegments(note.segments, note.pitch, note.dynamicMarking, note.annotation, note.centsAnnotation);
        // The current clef and shift advance only when there is a piece to carry the change. After
        // a note without pieces the difference remains, and the next note that has pieces reports
        // it if its own directive still differs.
        if (!isPercussion && !pieces.empty()) {
            if (directive.clef != currentClef) {
                pieces.front().clefChangeTo = directive.clef;
                currentClef = directive.clef;
            }
            if (directive.ottava != currentOttava) {
                pieces.front().ottavaChangeTo = directive.ottava;
                currentOttava = directive.ottava;
            }
        }
        if (!note.chordPitches.empty())
            for (Piece &piece : pieces)
                piece.chordPitches = note.chordPitches;
        // The end goes on the first piece of the main note, not on the graces already appended
        // before it. It stays pending across a note that yields no pieces.
        if (pendingGlissandoStop && !pieces.empty()) {
            pieces.front().glissandoStop = true;
            pendingGlissandoStop = false;
        }
        if (note.glissandoTargetPitch && !pieces.empty()) {
            // The line leaves from the last value of the tied chain. If a note follows directly,
            // that note receives the end; otherwise a grace at the target pitch is added after
            // this note so that the line has somewhere to stop.
            pieces.back().glissandoStart = true;
            const bool nextIsNote = index + 1 < voice.items.size() && voice.items[index + 1].isNote();
            if (nextIsNote)
                pendingGlissandoStop = true;
            else if (!note.segments.empty()) {
                std::vector<Piece> target = gracePieces({*note.glissandoTargetPitch}, note.segments.back(), {});
                target.front().glissandoStop = true;
                target.front().centsAnnotation = note.glissandoTargetCentsAnnotation;
                pieces.insert(pieces.end(), target.begin(), target.end());
            }
        }
        // This runs after the target grace is added, so that grace moves to the other staff with
        // its note. The leading graces were given the same staff above.
        if (cross)
            for (Piece &piece : pieces)
                piece.staffOverride = cross;
        result.insert(result.end(), pieces.begin(), pieces.end());
    }
    return result;
}

std::vector<Part> singleStaffParts(const Score &score, bool isPercussion)
{
    std::map<int, std::vector<RestGrace>> graces;
    // A lone voice takes all the rest graces; with several voices they are first shared out by
    // voice index. Percussion gets none.
    if (!isPercussion) {
        if (score.voices.size() == 1)
            graces[0] = score.restGraces;
        else
            graces = LilyPondSerializer::restGracesByVoice(score);
    }
    std::vector<Part> parts;
    for (std::size_t i = 0; i < score.voices.size(); ++i) {
        const auto found = graces.find(static_cast<int>(i));
        parts.push_back({StaffEntry{std::nullopt,
            piecesForVoice(score.voices[i], isPercussion, std::nullopt, {}, {},
                found == graces.end() ? std::vector<RestGrace>{} : found->second)}});
    }
    return parts;
}

std::vector<std::vector<std::size_t>> splitIntoParts(
    std::size_t count, const std::function<std::optional<RegisterStaff>(std::size_t)> &registerOf)
{
    std::vector<std::vector<std::size_t>> parts;
    // Up to four staves form one part whatever their registers. A count of 0 gives one empty part,
    // not an empty list.
    if (count < 5) {
        std::vector<std::size_t> all(count);
        for (std::size_t i = 0; i < count; ++i)
            all[i] = i;
        parts.push_back(std::move(all));
        return parts;
    }
    std::vector<std::size_t> current;
    std::size_t start = 0;
    while (start < count) {
        std::size_t end = start + 1;
        while (end < count && registerOf(end) == registerOf(start))
            ++end;
        std::vector<std::size_t> run;
        for (std::size_t i = start; i < end; ++i)
            run.push_back(i);
        // A run of equal registers is kept whole if it can be. For runs of 3, 2 and 2 staves, the
        // second would make five, so the first three become a part; the other two runs then share
        // the next part of four.
        if (!current.empty() && current.size() + run.size() > 4) {
            parts.push_back(std::move(current));
            current.clear();
        }
        std::size_t taken = 0;
        // This loop only runs when current is empty, since the step above has closed any part the
        // run would overfill. A run of six gives a part of four and leaves two in current, where a
        // following run may join them.
        while (current.size() + (run.size() - taken) > 4) {
            parts.emplace_back(run.begin() + std::ptrdiff_t(taken), run.begin() + std::ptrdiff_t(taken + 4));
            taken += 4;
        }
        current.insert(current.end(), run.begin() + std::ptrdiff_t(taken), run.end());
        start = end;
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}

std::vector<Part> byRangeParts(const std::vector<StaffRegisters::PooledStaff> &pooled)
{
    const auto groups = splitIntoParts(pooled.size(), [&](std::size_t i) { return pooled[i].staff; });
    struct Place
    {
        std::size_t part = 0;
        int staff = 0;
    };
    // Maps each pooled index to its part and its staff number there, which starts at 1 as MusicXML
    // requires.
    std::vector<Place> places(pooled.size());
    for (std::size_t p = 0; p < groups.size(); ++p)
        for (std::size_t q = 0; q < groups[p].size(); ++q)
            places[groups[p][q]] = Place{p, static_cast<int>(q + 1)};

    // The cross map belongs to the staff a note comes from, the hidden spans to the staff it is
    // printed on. Both are filled for all staves before any pieces are built, because a staff may
    // receive notes from one later in the list.
    std::vector<std::map<Fraction, int>> crossMaps(pooled.size());
    std::vector<std::vector<Span>> hidden(pooled.size());
    for (std::size_t x = 0; x < pooled.size(); ++x)
        for (const auto &[onset, target] : pooled[x].crossTargets) {
            // A target in another part, or no pooled staff at all, leaves the note at home.
            if (target < 0 || std::size_t(target) >= pooled.size()
                || places[std::size_t(target)].part != places[x].part)
                continue;
            crossMaps[x][onset] = places[std::size_t(target)].staff;
            for (const NotationItem &item : pooled[x].voice.items)
                if (item.isNote() && !item.asNote().segments.empty() && item.asNote().segments.front().onset == onset) {
                    // The span runs from the note's onset to the end of its last segment, so the
                    // target staff hides the rests that would otherwise be printed across the
                    // visiting note.
                    hidden[std::size_t(target)].emplace_back(onset, item.asNote().segments.back().end());
                    break;
                }
        }

    std::vector<Part> parts;
    for (const auto &group : groups) {
        Part part;
        for (std::size_t i : group)
            part.push_back(StaffEntry{pooled[i].staff,
                piecesForVoice(
                    pooled[i].voice, false, pooled[i].staff, crossMaps[i], hidden[i], pooled[i].restGraces)});
        parts.push_back(std::move(part));
    }
    return parts;
}

} // namespace MusicXMLSerializer
