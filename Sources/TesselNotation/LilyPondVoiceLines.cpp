// One voice on one staff as a LilyPond line: tuplets, bar checks, clef and octave-sign changes,
// cross-staff jumps, grace notes, glissandi and the stop and restart of hidden staff stretches.

#include "TesselNotation/LilyPondSerializer.h"

#include <QtCore/QRegularExpression>

namespace LilyPondSerializer {

namespace {

// A finished piece of output text with the segment it came from. The segment later drives tuplet
// grouping, bar checks and the search for a bar's first token. stopStaffWrap is set only for rests
// of a non-primary voice that touch nothing but hidden bars.
struct Token
{
    QuantizedSegment segment;
    QString innerText;
    bool stopStaffWrap = false;
};

QString clefName(Clef clef)
{
    return clef == Clef::bass ? QStringLiteral("bass") : QStringLiteral("treble");
}

// The ottava counts octaves, so the two outer registers give 2 and -2. bassDown15 leaves the
// switch and reaches the last return.
ClefDirective fixedDirective(RegisterStaff staff)
{
    switch (staff) {
    case RegisterStaff::trebleUp15:
        return {Clef::treble, 2};
    case RegisterStaff::treble:
        return {Clef::treble, 0};
    case RegisterStaff::bass:
        return {Clef::bass, 0};
    case RegisterStaff::bassDown15:
        break;
    }
    return {Clef::bass, -2};
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

} // namespace

// The two outer names carry their own quotation marks, because LilyPond needs them around a clef
// name containing ^ or _ and digits. These names already hold the octave shift, so lilyPondLine
// writes no \ottava for a fixed register.
QString registerClefName(RegisterStaff staff)
{
    switch (staff) {
    case RegisterStaff::trebleUp15:
        return QStringLiteral("\"treble^15\"");
    case RegisterStaff::treble:
        return QStringLiteral("treble");
    case RegisterStaff::bass:
        return QStringLiteral("bass");
    case RegisterStaff::bassDown15:
        break;
    }
    return QStringLiteral("\"bass_15\"");
}

// Neighbouring rest items are first joined into one item, then segments inside each rest are
// merged. Notes pass through unchanged and in order, which lilyPondLine relies on when it counts
// notes against the clef plan.
std::vector<NotationItem> mergedRests(const std::vector<NotationItem> &items, long long beatsPerMeasure)
{
    std::vector<NotationItem> joined;
    for (const NotationItem &item : items) {
        if (item.isRest() && !joined.empty() && joined.back().isRest()) {
            auto &segments = joined.back().asRest().segments;
            segments.insert(segments.end(), item.segments().begin(), item.segments().end());
        } else {
            joined.push_back(item);
        }
    }
    for (NotationItem &item : joined) {
        if (!item.isRest())
            continue;
        const std::vector<QuantizedSegment> plain
            = NotationModel::mergeContiguousPlainSegments(item.segments(), beatsPerMeasure);
        std::vector<QuantizedSegment> merged;
        for (const QuantizedSegment &s : plain) {
            if (!merged.empty()) {
                QuantizedSegment &k = merged.back();
                // Tuplet rests merge only within one beat, with equal ratio and divider and no gap
                // between them. Two triplet eighth rests at 0 and 1/12 become one with real length
                // 1/6 and notated length 1/4; both lengths grow together so that the tuplet ratio
                // still holds.
                if (k.isTuplet() && s.tupletRatio == k.tupletRatio && s.divider == k.divider
                    && s.beatIndex == k.beatIndex && s.onset == k.end()) {
                    k.realLength += s.realLength;
                    k.notatedLength += s.notatedLength;
                    continue;
                }
            }
            merged.push_back(s);
        }
        item.asRest().segments = std::move(merged);
    }
    return joined;
}

// Walks back from the bar to the nearest one in the set and compares the number of bars skipped
// with the limit. For bar 5 with bar 2 as the nearest, bars 4 and 3 are skipped, so the clef
// repeats if the limit is 2 or less. Bar 0, and a bar with nothing before it in the set, get true
// at once.
bool shouldRepeatClef(long long bar, const std::set<long long> &soundingBars, long long repeatAfterHiddenBars)
{
    if (bar == 0)
        return true;
    long long hidden = 0;
    for (long long b = bar - 1; b >= 0; --b) {
        if (soundingBars.contains(b))
            return hidden >= repeatAfterHiddenBars;
        ++hidden;
    }
    return true;
}

// Works in two passes over the finished line, starting from the home staff. With home "up", the
// text "to low, a, to up, to low, b, to up" first loses the inner "to up", because another change
// follows it directly; the second "to low" then names the current staff and goes too. Without a
// home staff the text is returned as it is.
QString withoutRedundantStaffChanges(const QString &text, const std::optional<QString> &staff)
{
    static const QString marker = QStringLiteral("\\change Staff");
    if (!staff || !text.contains(marker))
        return text;
    // The lookahead leaves the following change unconsumed, so a run of several changes shrinks to
    // its last one. A bar check between two changes keeps both.
    static const QRegularExpression overridden(QStringLiteral("\\\\change Staff = \"[^\"]*\" (?=\\\\change Staff = )"));
    static const QRegularExpression change(QStringLiteral("\\\\change Staff = \"([^\"]*)\" "));
    QString reduced = text;
    reduced.replace(overridden, QString());
    QString out;
    QString current = *staff;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = change.globalMatch(reduced);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Text between matches is copied unchanged, and a change is copied only if it leaves the
        // current staff. The match includes the trailing space, so dropping a change leaves no
        // double space.
        out += QStringView(reduced).mid(copied, match.capturedStart() - copied);
        const QString name = match.captured(1);
        if (name != current) {
            out += match.captured(0);
            current = name;
        }
        copied = match.capturedEnd();
    }
    out += QStringView(reduced).mid(copied);
    return out;
}

QString lilyPondLine(const NotationVoice &voice, const Score &score, const VoiceLineOptions &options)
{
    if (voice.items.empty())
        return QString();
    const Fraction ml = score.measureLength();
    const Fraction beat = score.beatLength();
    BeamPieces beams(beat, ml);
    // One memory serves the whole voice, so pitch names have to be requested in written order:
    // grace notes, then the chord, then a glissando target.
    AccidentalMemory memory;

    // Holds one directive per note, in note order, and stays empty for a fixed clef or percussion.
    std::vector<ClefDirective> plan;
    if (!options.fixedClef) {
        if (!options.isPercussion) {
            std::vector<NotatedPitch> pitches;
            for (const NotationItem &item : voice.items)
                if (item.isNote())
                    pitches.push_back(item.asNote().pitch);
            plan = ClefPlanner::plan(pitches);
        }
    }
    const bool hasFixedClef = options.fixedClef.has_value();
    const ClefDirective fixed = hasFixedClef ? fixedDirective(*options.fixedClef) : ClefDirective{};
    // These two track what has been written so far. A fixed register starts with its own values,
    // so no clef or ottava change is ever due for it.
    Clef currentClef = fixed.clef;
    int currentOttava = fixed.ottava;

    std::map<long long, bool> crossAboveByBeat;
    // If several entries fall in one beat, the last one visited decides the side for that beat.
    for (const auto &[onset, above] : options.crossStaffAbove)
        crossAboveByBeat[NotationDuration::floorDivision(onset, beat)] = above;

    std::set<long long> sounding = barsContainingNotes(voice.items, ml);
    for (const Span &span : options.hiddenRests) {
        const long long first = NotationDuration::floorDivision(span.first, ml);
        // The small subtraction keeps a span that ends on a bar line out of the next bar: with a
        // measure of 1, the span from 1 to 2 marks bar 1 only. The maximum keeps a zero-length
        // span at its first bar.
        const long long last = std::max(first, NotationDuration::floorDivision(span.second - Fraction(1, 1000000), ml));
        for (long long bar = first; bar <= last; ++bar)
            sounding.insert(bar);
    }
    for (const RestGrace &grace : options.restGraces)
        sounding.insert(NotationDuration::floorDivision(grace.onset, ml));
    const long long bars = barCount(voice.items, ml);
    const std::set<long long> visible = visibleBars(sounding, bars, score.minimumHiddenBars);
    // Bars are dense from 0, so lookups per segment go through a flat table.
    std::vector<char> visibleTable(static_cast<std::size_t>(std::max<long long>(bars, 0)), 0);
    for (const long long bar : visible)
        if (bar >= 0 && bar < bars)
            visibleTable[static_cast<std::size_t>(bar)] = 1;
    const auto isVisible = [&](long long bar) {
        return bar >= 0 && bar < bars ? visibleTable[static_cast<std::size_t>(bar)] != 0 : visible.contains(bar);
    };
    std::set<long long> repeatedClefBars;

    // A grace adds a zero-length span at its onset, so that a long rest can be divided where the
    // grace has to stand.
    std::vector<Span> restCuts;
    for (const RestGrace &grace : options.restGraces)
        restCuts.emplace_back(grace.onset, grace.onset);
    restCuts.insert(restCuts.end(), options.hiddenRests.begin(), options.hiddenRests.end());

    const std::vector<NotationItem> merged = mergedRests(voice.items, score.beatsPerMeasure);
    std::vector<Token> tokens;
    std::size_t noteCounter = 0;
    for (std::size_t index = 0; index < merged.size(); ++index) {
        const NotationItem &item = merged[index];
        if (item.isRest()) {
            // Rests are placed on the middle line, B4 in treble and D3 in bass, shifted by the
            // ottava in force when the rest is reached.
            const NotatedPitch middle = currentClef == Clef::treble ? NotatedPitch{6, 0, 4 + currentOttava, 0}
                                                                    : NotatedPitch{1, 0, 3 + currentOttava, 0};
            const QString middleName = pitchName(middle);
            for (const QuantizedSegment &s : segmentsSplitAt(item.segments(), restCuts)) {
                const Fraction end = s.end();
                bool allHidden = false;
                // A single visible bar is enough to keep the staff drawn. Tuplet rests and the
                // primary voice never stop it.
                if (!options.isPrimaryVoice && !s.isTuplet()) {
                    allHidden = true;
                    for (auto [bar, last] = barRange(s, ml); bar <= last; ++bar)
                        if (isVisible(bar))
                            allHidden = false;
                }
                std::vector<const RestGrace *> graces;
                for (const RestGrace &grace : options.restGraces)
                    if (grace.onset >= s.onset && grace.onset < end)
                        graces.push_back(&grace);
                bool hidden = false;
                // The rest must fill exactly one bar and start on a bar line. On a sole staff
                // without graces it becomes a full-bar rest, R1 for a measure of 1 or R1*3/4 for
                // 3/4; otherwise it is marked hidden.
                if (!s.isTuplet() && s.realLength == ml && (s.onset / ml).isInteger()) {
                    if (options.soleStaff && graces.empty()) {
                        const QString whole = ml == Fraction(1)
                            ? QStringLiteral("R1")
                            : QStringLiteral("R1*%1/%2").arg(ml.numerator()).arg(ml.denominator());
                        tokens.push_back({s, whole, false});
                        continue;
                    }
                    hidden = true;
                } else {
                    for (const Span &span : options.hiddenRests)
                        if (span.first < end && s.onset < span.second)
                            hidden = true;
                }
                // A grace overrides hiding, so the rest it leads into is printed rather than
                // replaced by a spacer.
                const bool invisible = (allHidden || hidden) && graces.empty();
                std::vector<SegmentText> texts = innerTexts({s}, invisible ? TokenKind::spacer() : TokenKind::rest(),
                    std::nullopt, std::nullopt, std::nullopt, false, false, false, &beams, middleName);
                if (!graces.empty() && !texts.empty()) {
                    QStringList graceList;
                    for (const RestGrace *grace : graces)
                        graceList << restGraceText(*grace, memory, currentClef, currentOttava);
                    texts.front().innerText = QStringLiteral("\\grace { ") + graceList.join(u' ')
                        + QStringLiteral(" } ") + texts.front().innerText;
                }
                for (SegmentText &text : texts)
                    tokens.push_back({text.segment, std::move(text.innerText), allHidden});
            }
            continue;
        }

        const NotationNote &note = item.asNote();
        std::optional<Clef> clef;
        int ottava = 0;
        if (hasFixedClef) {
            clef = fixed.clef;
            ottava = fixed.ottava;
        } else if (!options.isPercussion && noteCounter < plan.size()) {
            clef = plan[noteCounter].clef;
            ottava = plan[noteCounter].ottava;
        }
        // Counted for every note, even when no plan is used, so that the index stays in step with
        // the plan.
        ++noteCounter;
        const std::optional<Fraction> firstOnset
            = note.segments.empty() ? std::nullopt : std::optional<Fraction>(note.segments.front().onset);

        std::optional<bool> above;
        if (firstOnset) {
            const auto byBeat = crossAboveByBeat.find(NotationDuration::floorDivision(*firstOnset, beat));
            // In a beat with a staff jump, the notes that jump take the recorded side and the
            // notes that stay take the opposite one. Outside such beats the side stays unset,
            // dynamics go below and cents marks follow the pitch.
            if (byBeat != crossAboveByBeat.end())
                above = options.crossStaffNames.contains(*firstOnset) ? byBeat->second : !byBeat->second;
        }
        QStringList graceNames;
        for (const NotatedPitch &grace : note.graceNotes)
            graceNames << memory.name(grace);
        const QString pitchText = chordName(note, memory);
        const bool dynamicAbove = above.value_or(false);
        const bool centsAbove = above ? *above : liesAboveMiddleLine(note.pitch, clef, ottava);
        std::vector<SegmentText> texts = innerTexts(note.segments, TokenKind::note(pitchText), note.dynamicMarking,
            note.annotation, note.centsAnnotation, centsAbove, dynamicAbove, note.glissandoTargetPitch.has_value(),
            &beams, QStringLiteral("b'"));

        if (options.staffName && firstOnset && !texts.empty()) {
            const auto target = options.crossStaffNames.find(*firstOnset);
            if (target != options.crossStaffNames.end()) {
                // The change goes before the first piece and the return after the last, so a tied
                // note stays on the other staff for its full length. Grace notes and clef changes
                // are put in front of this later and so still belong to the home staff.
                texts.front().innerText
                    = QStringLiteral("\\change Staff = ") + quoted(target->second) + u' ' + texts.front().innerText;
                texts.back().innerText += QStringLiteral(" \\change Staff = ") + quoted(*options.staffName);
            }
        }
        if (!graceNames.isEmpty() && !texts.empty())
            texts.front().innerText = QStringLiteral("\\grace { ")
                + graceTexts(note, graceNames, clef, ottava, above).join(u' ') + QStringLiteral(" } ")
                + texts.front().innerText;
        if (note.glissandoTargetPitch && !texts.empty()) {
            QString &last = texts.back().innerText;
            // The marker may already be in the first piece, so it is checked to avoid writing it
            // twice.
            const bool hasGliss = texts.front().innerText.contains(QStringLiteral("\\glissando"));
            const bool nextIsNote = index + 1 < merged.size() && merged[index + 1].isNote();
            if (nextIsNote) {
                if (!hasGliss)
                    last += QStringLiteral(" \\glissando");
            } else {
                // With no note following, the glissando line has nothing to end on. An added
                // sixteenth after the main note, with its stem made transparent, gives it a
                // target.
                QString target = memory.name(*note.glissandoTargetPitch) + QStringLiteral("16");
                if (note.glissandoTargetCentsAnnotation)
                    target += centsMarkup(*note.glissandoTargetCentsAnnotation,
                        liesAboveMiddleLine(*note.glissandoTargetPitch, clef, ottava));
                last = QStringLiteral("\\afterGrace { ") + last
                    + (hasGliss ? QString() : QStringLiteral(" \\glissando"))
                    + QStringLiteral(" } { \\once \\override Stem.transparent = ##t ") + target + QStringLiteral(" }");
            }
        }
        if (!options.isPercussion && !texts.empty() && clef) {
            const long long t = note.segments.empty() ? 0 : barRange(note.segments.front(), ml).first;
            const QString clefText = QStringLiteral("\\clef ")
                + (options.fixedClef ? registerClefName(*options.fixedClef) : clefName(*clef)) + u' ';
            QString prefix;
            bool repeatGap = false;
            bool previousHidden = false;
            // A fixed register skips the repeat in bar 0. Any other non-primary voice gets true
            // from shouldRepeatClef there.
            if (!options.isPrimaryVoice && !(options.fixedClef && t == 0)) {
                repeatGap = shouldRepeatClef(t, visible, score.clefRepeatAfterHiddenBars);
                previousHidden = t >= 1 && !isVisible(t - 1);
            }
            if (repeatGap || previousHidden) {
                // A clef that really changes is written at the note itself, and the override
                // suppresses its copy at the end of the preceding line.
                if (*clef != currentClef) {
                    prefix += QStringLiteral("\\once \\override Staff.Clef.break-visibility = #end-of-line-invisible ")
                        + clefText;
                    currentClef = *clef;
                } else if (repeatedClefBars.insert(t).second) {
                    const QString repeat
                        = (repeatGap ? QString()
                                     : QStringLiteral("\\once \\override Staff.Clef.after-line-breaking "
                                                      "= #tessel-clef-at-return "))
                        + (t == 0 ? QString()
                                  : QStringLiteral(
                                      "\\once \\override Staff.Clef.break-visibility = #end-of-line-invisible "))
                        + QStringLiteral("\\set Staff.forceClef = ##t ") + clefText;
                    // The reminder belongs at the start of the visible stretch, so it goes before
                    // the first drawn token of the bar, often a rest ahead of this note. Moving it
                    // earlier is harmless to the notes between because the clef is the same. The
                    // current note has no token yet, hence the fallback to its prefix.
                    const auto holder = std::find_if(tokens.begin(), tokens.end(), [&](const Token &token) {
                        return !token.stopStaffWrap && barRange(token.segment, ml).first == t;
                    });
                    if (holder != tokens.end())
                        holder->innerText.prepend(repeat);
                    else
                        prefix += repeat;
                }
            } else if (*clef != currentClef) {
                prefix += clefText;
                currentClef = *clef;
            }
            if (ottava != currentOttava) {
                prefix += QStringLiteral("\\ottava #") + QString::number(ottava) + u' ';
                currentOttava = ottava;
            }
            if (!prefix.isEmpty())
                texts.front().innerText.prepend(prefix);
        }
        for (SegmentText &text : texts)
            tokens.push_back({text.segment, std::move(text.innerText), false});
    }

    std::vector<QuantizedSegment> tokenSegments;
    tokenSegments.reserve(tokens.size());
    for (const Token &token : tokens)
        tokenSegments.push_back(token.segment);
    QStringList output;
    bool stopped = false;
    Fraction nextBar = ml;
    // Each range is half-open and is either a single plain token or a tuplet. The head token
    // decides for the whole group whether the staff is drawn, and commands are written only when
    // that state flips.
    for (const auto &[first, end] : TupletGrouping::groups(tokenSegments)) {
        const Token &head = tokens[first];
        if (head.stopStaffWrap && !stopped)
            output << QStringLiteral("\\stopStaff \\override Staff.Clef.transparent = ##t \\override "
                                     "Staff.TimeSignature.transparent = ##t");
        else if (!head.stopStaffWrap && stopped)
            output << QStringLiteral("\\startStaff \\override Staff.Clef.transparent = ##f \\override "
                                     "Staff.TimeSignature.transparent = ##f");
        stopped = head.stopStaffWrap;
        if (!head.segment.isTuplet()) {
            output << head.innerText;
        } else {
            QStringList inner;
            for (std::size_t k = first; k < end; ++k)
                inner << tokens[k].innerText;
            // The second number is the largest power of two not above the divider, giving 3/2, 5/4
            // or 6/4.
            output << QStringLiteral("\\tuplet %1/%2 { ")
                          .arg(head.segment.divider)
                          .arg(Quantizer::largestPowerOfTwoAtMost(head.segment.divider))
                    + inner.join(u' ') + QStringLiteral(" }");
        }
        const Fraction groupEnd = tokens[end - 1].segment.end();
        // Checks are written only after a complete group. A group reaching past several bar lines
        // gets one check for each, which keeps nextBar ahead of the music.
        while (groupEnd >= nextBar) {
            output << QStringLiteral("|");
            nextBar += ml;
        }
    }
    // A fixed register is left out because its shift comes from the clef name and no \ottava was
    // opened.
    if (!options.fixedClef && currentOttava != 0)
        output << QStringLiteral("\\ottava #0");

    QString text;
    for (qsizetype i = 0; i < output.size(); ++i) {
        if (i > 0)
            text += output[i - 1] == u"|" ? u'\n' : u' ';
        text += output[i];
    }
    // Beams are resolved once on the joined text, since the same collector was handed to every
    // piece of the voice. Redundant staff changes are removed last, when changes from neighbouring
    // notes stand side by side.
    return withoutRedundantStaffChanges(beams.resolve(text), options.staffName);
}

} // namespace LilyPondSerializer
