#include "TesselMIDIEncode.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

/// Clamps before converting, so no conversion leaves its range; NaN takes the low end.
qint64 clampToInteger(double value, qint64 low, qint64 high)
{
    if (!(value >= double(low)))
        return low;
    if (value >= double(high))
        return high;
    return qint64(value);
}

qint64 clamp(qint64 value, qint64 low, qint64 high)
{
    return std::min(std::max(value, low), high);
}

void appendQuantity(QByteArray &out, std::uint32_t value)
{
    char groups[5];
    int count = 0;
    do {
        groups[count++] = char(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.append(char(groups[--count] | 0x80));
    out.append(groups[0]);
}

void appendBigEndian(QByteArray &out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

double nonNegative(double seconds)
{
    return seconds > 0 ? seconds : 0; // NaN counts as 0 as well
}

double ticksPerSecond(double bpm)
{
    return TMEffectiveTempo(bpm) * TMTicksPerQuarter / 60.0;
}

std::uint32_t tickFor(double exactTick)
{
    return std::uint32_t(clampToInteger(std::round(exactTick), 0, 0xFFFFFFFFLL));
}

struct TickedNote
{
    std::uint32_t startTick, endTick;
    int channel, pitch, velocity;
    /// The note's place in the track, which orders events of one tick.
    std::size_t order;
};

std::uint32_t tickAfter(std::uint32_t tick)
{
    return tick == 0xFFFFFFFFu ? tick : tick + 1;
}

/// Notes of one pitch on one channel that overlap cannot be told apart by a reader: whichever
/// note-off comes first ends whichever note the reader pairs it with, and a synthesiser's key stops
/// at it. So the key is held from the first start to the latest end and struck again at each later
/// start: the note sounding then ends there, its note-off written before the new note-on, and the
/// new note holds to the latest end so far. Every note keeps its own note-on, so none is lost, and
/// each note-off closes the one open note of its key, which every pairing agrees on. Notes starting
/// on one tick are struck one tick apart: at one tick, a note-off between two note-ons makes the
/// first a note of no length, which lilypond's reader takes for a chord of both and mido for a note
/// of none; two note-ons there give one note to lilypond and the key's first note-off ends both.
std::vector<TickedNote> strikingAgainAtOverlaps(std::vector<TickedNote> notes)
{
    std::stable_sort(notes.begin(), notes.end(), [](const TickedNote &a, const TickedNote &b) {
        return std::tie(a.channel, a.pitch, a.startTick) < std::tie(b.channel, b.pitch, b.startTick);
    });
    for (std::size_t i = 1; i < notes.size(); ++i) {
        TickedNote &previous = notes[i - 1];
        TickedNote &note = notes[i];
        // The previous note's end is the key's: the latest end of the notes before it on the key.
        if (previous.channel != note.channel || previous.pitch != note.pitch || note.startTick >= previous.endTick)
            continue;
        const std::uint32_t strike = std::max(note.startTick, tickAfter(previous.startTick));
        note.endTick = std::max(note.endTick, previous.endTick);
        previous.endTick = strike;
        note.startTick = strike;
        if (note.endTick <= note.startTick)
            note.endTick = tickAfter(note.startTick);
    }
    std::sort(notes.begin(), notes.end(), [](const TickedNote &a, const TickedNote &b) { return a.order < b.order; });
    return notes;
}

} // namespace

double TMEffectiveTempo(double bpm)
{
    return bpm >= TMSlowestTempoBPM ? bpm : TMSlowestTempoBPM;
}

std::uint32_t TMSecondsToTick(double seconds, double bpm)
{
    return tickFor(ticksPerSecond(bpm) * nonNegative(seconds));
}

double TMLatestTick(const QList<TesselMIDIEncodedTrack> &tracks, double bpm)
{
    const double rate = ticksPerSecond(bpm);
    double latest = 0;
    for (const TesselMIDIEncodedTrack &track : tracks) {
        for (const TesselMIDIEncodedNote &note : track.notes) {
            const double start = std::round(rate * nonNegative(note.startSeconds));
            const double end = std::round(rate * (nonNegative(note.startSeconds) + nonNegative(note.durationSeconds)));
            latest = std::max({latest, start, end > start ? end : start + 1});
        }
        for (const TesselMIDIEncodedControl &control : track.controls)
            latest = std::max(latest, std::round(rate * nonNegative(control.startSeconds)));
    }
    return latest;
}

TMRawEvent TMMakeEvent(std::uint32_t tick, qint64 sortPriority, std::initializer_list<int> byteValues)
{
    TMRawEvent event;
    event.tick = tick;
    event.sortPriority = sortPriority;
    event.bytes.reserve(qsizetype(byteValues.size()));
    for (const int value : byteValues)
        event.bytes.append(char(static_cast<unsigned char>(value)));
    return event;
}

QByteArray TMEncodeTrackBody(const TesselMIDIEncodedTrack &track, bool withTempo, double bpm)
{
    std::vector<TMRawEvent> events;
    events.reserve(std::size_t(3 + 2 * track.notes.size() + track.controls.size()));
    if (!track.name.isEmpty()) {
        const QByteArray name = track.name.toUtf8();
        TMRawEvent event = TMMakeEvent(0, 0, {0xFF, 0x03});
        appendQuantity(event.bytes, std::uint32_t(name.size()));
        event.bytes.append(name);
        events.push_back(std::move(event));
    }
    const double tempo = TMEffectiveTempo(bpm);
    if (withTempo) {
        const auto micros = std::uint32_t(clampToInteger(std::round(60000000.0 / tempo), 1, 0xFFFFFF));
        events.push_back(TMMakeEvent(0, 0, {0xFF, 0x51, 0x03, int(micros >> 16), int(micros >> 8), int(micros)}));
    }
    if (track.program >= 0)
        events.push_back(TMMakeEvent(0, 0, {0xC0 + int(track.channel & 0x0F), int(track.program & 0x7F)}));

    const double rate = tempo * TMTicksPerQuarter / 60.0;
    std::vector<TickedNote> ticked;
    ticked.reserve(std::size_t(track.notes.size()));
    for (const TesselMIDIEncodedNote &note : track.notes) {
        const double start = nonNegative(note.startSeconds);
        const std::uint32_t startTick = tickFor(rate * start);
        std::uint32_t endTick = tickFor(rate * (start + nonNegative(note.durationSeconds)));
        if (endTick <= startTick)
            endTick = tickAfter(startTick);
        ticked.push_back(TickedNote{startTick, endTick, int(note.channel & 0x0F), int(clamp(note.pitch, 0, 127)),
            int(clamp(note.velocity, 1, 127)), ticked.size()});
    }
    for (const TickedNote &note : strikingAgainAtOverlaps(std::move(ticked))) {
        const int status = 0x90 + note.channel;
        events.push_back(TMMakeEvent(note.startTick, 2, {status, note.pitch, note.velocity}));
        events.push_back(TMMakeEvent(note.endTick, 0, {status, note.pitch, 0}));
    }
    for (const TesselMIDIEncodedControl &control : track.controls) {
        const std::uint32_t tick = tickFor(rate * nonNegative(control.startSeconds));
        const int channel = int(control.channel & 0x0F);
        switch (control.kind) {
        case TesselMIDIEncodedControl::ProgramChange:
            events.push_back(TMMakeEvent(tick, 1, {0xC0 + channel, int(clamp(control.value, 0, 127))}));
            break;
        case TesselMIDIEncodedControl::PitchBend: {
            const int value = int(clamp(control.value, 0, 16383));
            events.push_back(TMMakeEvent(tick, 1, {0xE0 + channel, value & 0x7F, value >> 7}));
            break;
        }
        case TesselMIDIEncodedControl::ControlChange:
            events.push_back(TMMakeEvent(
                tick, 1, {0xB0 + channel, int(clamp(control.controller, 0, 127)), int(clamp(control.value, 0, 127))}));
            break;
        default:
            break;
        }
    }
    for (std::size_t i = 0; i < events.size(); ++i)
        events[i].order = i;
    std::sort(events.begin(), events.end(), [](const TMRawEvent &a, const TMRawEvent &b) {
        if (a.tick != b.tick)
            return a.tick < b.tick;
        if (a.sortPriority != b.sortPriority)
            return a.sortPriority < b.sortPriority;
        return a.order < b.order;
    });

    QByteArray body;
    body.reserve(qsizetype(events.size() * 5 + 4));
    std::uint32_t previous = 0;
    for (const TMRawEvent &event : events) {
        appendQuantity(body, event.tick - previous);
        previous = event.tick;
        body.append(event.bytes);
    }
    body.append("\x00\xFF\x2F\x00", 4);
    return body;
}

QByteArray TesselMIDIEncode::dataForTracks(const QList<TesselMIDIEncodedTrack> &tracks, double tempoBPM)
{
    const bool multi = tracks.size() >= 2;
    QByteArray out("MThd\x00\x00\x00\x06", 8);
    appendBigEndian(out, multi ? 1 : 0, 2);
    appendBigEndian(out, multi ? std::uint32_t(tracks.size() + 1) : 1, 2);
    appendBigEndian(out, TMTicksPerQuarter, 2);

    auto appendChunk = [&out](const QByteArray &body) {
        out.append("MTrk", 4);
        appendBigEndian(out, std::uint32_t(body.size()), 4);
        out.append(body);
    };
    TesselMIDIEncodedTrack empty;
    empty.program = -1;
    if (!multi) {
        appendChunk(TMEncodeTrackBody(tracks.isEmpty() ? empty : tracks.front(), true, tempoBPM));
        return out;
    }
    appendChunk(TMEncodeTrackBody(empty, true, tempoBPM));
    for (const TesselMIDIEncodedTrack &track : tracks)
        appendChunk(TMEncodeTrackBody(track, false, tempoBPM));
    return out;
}
