#include "TesselMIDIDecode.h"

#include <TesselCore/TCFiles.h>

#include <QtCore/QStringDecoder>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <tuple>

QString TesselMIDIIOErrorDomain()
{
    return QStringLiteral("TesselMIDIIOErrorDomain");
}

TesselError TMError(long long code, const QString &message)
{
    return TesselError(TesselMIDIIOErrorDomain(), code, message);
}

namespace {

void fail(TesselError *out, long long code, const QString &message)
{
    if (out)
        *out = TMError(code, message);
}

std::uint32_t be32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint32_t be16(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 8) | p[1];
}

/// A variable-length quantity of at most four bytes; false when malformed or cut off by `end`.
bool readQuantity(const unsigned char *&p, const unsigned char *end, std::uint32_t *value)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end)
            return false;
        const unsigned char byte = *p++;
        v = (v << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

// Sixteen bytes: a large file holds millions of these, and their size sets how much memory a read touches.
struct RawNote
{
    std::uint32_t startTick, endTick;
    std::int32_t trackIndex;
    std::uint8_t channel, pitch, velocity;
    std::int8_t program;
};
static_assert(sizeof(RawNote) == 16);

struct RawControl
{
    qint64 trackIndex, channel, kind, controller, value;
    std::uint32_t tick;
};

QString cleanName(const unsigned char *p, std::uint32_t length)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(p), qsizetype(length));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7F;
    });
    return text;
}

/// Open notes per channel and pitch (channel * 256 + pitch), each a first-in-first-out list.
/// Indexed directly: a hash lookup for every note-on and note-off dominated reading large files.
/// One set serves all the tracks of a read, emptied after each, as a file may hold tens of
/// thousands of small tracks.
struct OpenNotes
{
    static constexpr int keyCount = 16 * 256;
    std::vector<std::vector<RawNote>> lists = std::vector<std::vector<RawNote>>(keyCount);
    std::vector<std::size_t> heads = std::vector<std::size_t>(keyCount, 0);
    /// The keys given a note since the last emptying, each once.
    std::vector<int> used;
    std::vector<bool> isUsed = std::vector<bool>(keyCount, false);
};

bool readTrack(const unsigned char *p, const unsigned char *end, qint64 trackIndex, std::vector<RawNote> &notes,
    std::vector<RawControl> &controls, std::vector<std::pair<std::uint32_t, std::uint32_t>> &tempos,
    std::optional<QString> *name, OpenNotes &openNotes, TesselError *error)
{
    std::uint32_t tick = 0;
    int runningStatus = -1;
    std::int8_t programs[16];
    std::fill(std::begin(programs), std::end(programs), std::int8_t(-1));
    std::vector<std::vector<RawNote>> &open = openNotes.lists;
    std::vector<std::size_t> &openHead = openNotes.heads;

    while (p < end) {
        std::uint32_t delta = 0;
        if (!readQuantity(p, end, &delta)) {
            fail(error, 10, QStringLiteral("a track's delta-time is malformed or runs past its own chunk"));
            return false;
        }
        if (p >= end) {
            fail(error, 11, QStringLiteral("a track ends mid-event (missing a status byte)"));
            return false;
        }
        int status;
        if (*p & 0x80) {
            status = *p++;
            if (status != 0xF0 && status != 0xF7 && status != 0xFF)
                runningStatus = status;
        } else if (runningStatus < 0) {
            fail(error, 12, QStringLiteral("a track's first event relies on running status with none set yet"));
            return false;
        } else {
            status = runningStatus;
        }
        tick += delta; // wraps, as the tick counter of the file format does

        if (status == 0xF0 || status == 0xF7) {
            std::uint32_t length = 0;
            if (!readQuantity(p, end, &length)) {
                fail(error, 16, QStringLiteral("a SysEx event's own length is malformed"));
                return false;
            }
            if (length > std::uint32_t(end - p)) {
                fail(error, 17, QStringLiteral("a SysEx event's own payload overruns its track"));
                return false;
            }
            p += length;
            continue;
        }
        if (status == 0xFF) {
            if (p >= end) {
                fail(error, 13, QStringLiteral("a meta-event is missing its own type byte"));
                return false;
            }
            const int type = *p++;
            std::uint32_t length = 0;
            if (!readQuantity(p, end, &length)) {
                fail(error, 14, QStringLiteral("a meta-event's own length is malformed"));
                return false;
            }
            if (length > std::uint32_t(end - p)) {
                fail(error, 15, QStringLiteral("a meta-event's own payload overruns its track"));
                return false;
            }
            if (type == 0x51 && length == 3)
                tempos.emplace_back(tick, (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
            else if (type == 3 && length > 0 && !name->has_value())
                *name = cleanName(p, length);
            p += length;
            continue;
        }

        const int high = status & 0xF0;
        const int dataBytes = (high == 0xC0 || high == 0xD0) ? 1 : 2;
        if (dataBytes > end - p) {
            fail(error, 18, QStringLiteral("a channel event's own data bytes run past its track"));
            return false;
        }
        const qint64 channel = status & 0x0F;
        // A data byte with its top bit set is malformed; keeping seven bits holds the records to their
        // ranges. A velocity is clipped instead, as other readers do, so a loud note stays loud rather
        // than wrapping round to a soft one or to a note-off.
        const int d1 = p[0] & 0x7F;
        const int d2 = dataBytes != 2 ? 0 : high == 0x90 || high == 0x80 ? std::min(int(p[1]), 127) : p[1] & 0x7F;
        p += dataBytes;
        if (status >= 0xF0)
            continue;
        const int key = int(channel) * 256 + d1;
        if (high == 0x80 || (high == 0x90 && d2 == 0)) {
            std::vector<RawNote> &list = open[std::size_t(key)];
            std::size_t &head = openHead[std::size_t(key)];
            if (head < list.size()) {
                RawNote note = list[head++];
                note.endTick = tick;
                notes.push_back(note);
                if (head == list.size()) {
                    list.clear();
                    head = 0;
                }
            }
        } else if (high == 0x90) {
            std::vector<RawNote> &list = open[std::size_t(key)];
            if (!openNotes.isUsed[std::size_t(key)]) {
                openNotes.isUsed[std::size_t(key)] = true;
                openNotes.used.push_back(key);
            }
            list.push_back(RawNote{tick, tick, std::int32_t(trackIndex), std::uint8_t(channel), std::uint8_t(d1),
                std::uint8_t(d2), programs[channel]});
        } else if (high == 0xB0) {
            controls.push_back(RawControl{trackIndex, channel, 0, d1, d2, tick});
        } else if (high == 0xC0) {
            programs[channel] = std::int8_t(d1);
            controls.push_back(RawControl{trackIndex, channel, 2, -1, d1, tick});
        } else if (high == 0xE0) {
            controls.push_back(RawControl{trackIndex, channel, 1, -1, d1 + 128 * d2, tick});
        }
    }
    // Notes never released end with the track, in key order so the result does not depend on hashing.
    std::sort(openNotes.used.begin(), openNotes.used.end());
    for (const int key : openNotes.used) {
        openNotes.isUsed[std::size_t(key)] = false;
        auto &list = open[std::size_t(key)];
        for (std::size_t i = openHead[std::size_t(key)]; i < list.size(); ++i) {
            RawNote note = list[i];
            note.endTick = tick;
            notes.push_back(note);
        }
        list.clear();
        openHead[std::size_t(key)] = 0;
    }
    openNotes.used.clear();
    return true;
}

/// The seconds at `tick` from `point`, the last breakpoint at or before it.
double secondsAtBreakpoint(const TMTempoBreakpoint &point, std::uint32_t tick, qint64 division)
{
    return point.cumulativeSeconds
        + (double(tick) - double(point.tick)) / double(division) * point.microsPerQuarter / 1000000.0;
}

/// The last breakpoint at or before `tick`, searching from `from` (itself at or before `tick`):
/// a few steps first, as the next note mostly falls under the same tempo or the one after.
const TMTempoBreakpoint *breakpointFrom(const TMTempoBreakpoint *from, const TMTempoBreakpoint *end, std::uint32_t tick)
{
    for (int step = 0; step < 8; ++step) {
        if (from + 1 == end || from[1].tick > tick)
            return from;
        ++from;
    }
    return std::upper_bound(from, end, tick, [](std::uint32_t t, const TMTempoBreakpoint &b) { return t < b.tick; })
        - 1;
}

/// Calls `visit` with each note's index by (start tick, track, channel, pitch), equal ones in
/// reading order. Seconds grow with ticks in one tempo map, so this is the order of start times.
/// Each note becomes one integer, its fields in just the bits they need above its index; a radix
/// sort on the tick bits, then a sort of each run of one tick, spares most of the comparisons that
/// took a large part of reading a large file.
template <typename Visit> void visitNotesInOrder(const std::vector<RawNote> &notes, Visit visit)
{
    const std::size_t count = notes.size();
    if (count == 0)
        return;
    std::uint32_t lastTick = 0;
    std::uint32_t lastTrack = 0;
    for (const RawNote &note : notes) {
        lastTick = std::max(lastTick, note.startTick);
        lastTrack = std::max(lastTrack, std::uint32_t(note.trackIndex));
    }
    const int indexBits = std::bit_width(count);
    const int tieBits = std::bit_width(lastTrack) + 11; // then 4 bits of channel and 7 of pitch
    const int tickBits = std::bit_width(lastTick);
    if (indexBits + tieBits + tickBits > 64) {
        std::vector<std::uint32_t> order(count);
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&notes](std::uint32_t a, std::uint32_t b) {
            const RawNote &x = notes[a];
            const RawNote &y = notes[b];
            return std::tie(x.startTick, x.trackIndex, x.channel, x.pitch)
                < std::tie(y.startTick, y.trackIndex, y.channel, y.pitch);
        });
        for (const std::uint32_t index : order)
            visit(std::size_t(index));
        return;
    }
    const int tickShift = tieBits + indexBits;
    std::vector<std::uint64_t> keys(count);
    for (std::size_t i = 0; i < count; ++i) {
        const RawNote &note = notes[i];
        keys[i] = (std::uint64_t(note.startTick) << tickShift) | (std::uint64_t(note.trackIndex) << (11 + indexBits))
            | (std::uint64_t(note.channel) << (7 + indexBits)) | (std::uint64_t(note.pitch) << indexBits)
            | std::uint64_t(i);
    }
    if (tickBits > 0) {
        // Digits of at most 11 bits keep each pass's buckets in cache; passes share the bits evenly.
        const int passes = (tickBits + 10) / 11;
        const int digitBits = (tickBits + passes - 1) / passes;
        const std::size_t buckets = std::size_t(1) << digitBits;
        const std::uint64_t digitMask = buckets - 1;
        std::vector<std::uint32_t> counts(std::size_t(passes) * buckets, 0);
        for (const std::uint64_t key : keys)
            for (int pass = 0; pass < passes; ++pass)
                ++counts[std::size_t(pass) * buckets + ((key >> (tickShift + pass * digitBits)) & digitMask)];
        std::vector<std::uint64_t> sorted(count);
        for (int pass = 0; pass < passes; ++pass) {
            std::uint32_t *const bucketStart = counts.data() + std::size_t(pass) * buckets;
            const int shift = tickShift + pass * digitBits;
            // A digit every note shares leaves the order as it is.
            if (bucketStart[(keys[0] >> shift) & digitMask] == count)
                continue;
            std::uint32_t next = 0;
            for (std::size_t b = 0; b < buckets; ++b)
                next += std::exchange(bucketStart[b], next);
            for (const std::uint64_t key : keys)
                sorted[bucketStart[(key >> shift) & digitMask]++] = key;
            keys.swap(sorted);
        }
    }
    // Notes starting on one tick are few but for chords; the index bits make every key distinct.
    for (std::size_t first = 0; first < count;) {
        const std::uint64_t tick = keys[first] >> tickShift;
        std::size_t last = first + 1;
        while (last < count && (keys[last] >> tickShift) == tick)
            ++last;
        if (last - first > 1)
            std::sort(keys.begin() + std::ptrdiff_t(first), keys.begin() + std::ptrdiff_t(last));
        first = last;
    }
    // The notes are read through their indices in an order the hardware cannot foresee.
    constexpr std::size_t lookAhead = 16;
    const std::uint64_t indexMask = (std::uint64_t(1) << indexBits) - 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + lookAhead < count)
            __builtin_prefetch(&notes[std::size_t(keys[i + lookAhead] & indexMask)]);
        visit(std::size_t(keys[i] & indexMask));
    }
}

/// Whether every event falls within the time a document can hold; seconds grow with ticks, so the
/// latest tick decides.
bool allPlaceable(const std::vector<RawNote> &notes, const std::vector<RawControl> &controls,
    const std::vector<TMTempoBreakpoint> &map, qint64 division, TesselError *error)
{
    std::uint32_t latest = 0;
    qint64 track = 0;
    const auto consider = [&](std::uint32_t tick, qint64 trackIndex) {
        if (tick > latest) {
            latest = tick;
            track = trackIndex;
        }
    };
    for (const RawNote &note : notes)
        consider(std::max(note.startTick, note.endTick), note.trackIndex);
    for (const RawControl &control : controls)
        consider(control.tick, control.trackIndex);
    const double seconds = TMTicksToSeconds(latest, map, division);
    if (seconds <= TMMaximumSeconds)
        return true;
    fail(error, 22,
        QStringLiteral("track %1 has an event at %2 s, beyond the %3 s a document can hold")
            .arg(track + 1)
            .arg(QString::number(seconds, 'g', 6), QString::number(TMMaximumSeconds, 'g', 6)));
    return false;
}

std::optional<TesselMIDIDecodedSequence> decode(QByteArrayView bytes, TesselError *error)
{
    qint64 format = 0, trackCount = 0, division = 0;
    QStringList types;
    QList<TMChunkRange> ranges;
    if (!TMValidateBytes(bytes, &format, &trackCount, &division, &types, &ranges, error))
        return std::nullopt;
    if (division & 0x8000) {
        fail(
            error, 9, QStringLiteral("SMPTE-style timing division isn't supported \u2014 only ticks-per-quarter-note"));
        return std::nullopt;
    }
    if (division == 0) {
        fail(error, 19, QStringLiteral("division is zero \u2014 can't convert ticks to time"));
        return std::nullopt;
    }
    const auto *base = reinterpret_cast<const unsigned char *>(bytes.data());
    std::vector<RawNote> rawNotes;
    // A note takes at least six bytes (two running-status events with one-byte deltas), so this
    // bound spares the growth copies of a large file without reserving much for small ones.
    rawNotes.reserve(std::size_t(bytes.size() / 6));
    std::vector<RawControl> rawControls;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tempos;
    QList<TesselMIDIDecodedTrack> tracks;
    OpenNotes openNotes;
    for (qsizetype i = 0; i < types.size(); ++i) {
        if (types[i] != QLatin1String("MTrk"))
            continue;
        const qint64 index = tracks.size();
        std::optional<QString> name;
        const unsigned char *start = base + ranges[i].first;
        if (!readTrack(start, start + ranges[i].second, index, rawNotes, rawControls, tempos, &name, openNotes, error))
            return std::nullopt;
        tracks.append(TesselMIDIDecodedTrack(index, std::move(name)));
    }
    const std::vector<TMTempoBreakpoint> map = TMBuildTempoMap(std::move(tempos), division);
    if (!allPlaceable(rawNotes, rawControls, map, division, error))
        return std::nullopt;

    QList<TesselMIDIDecodedNote> notes;
    notes.reserve(qsizetype(rawNotes.size()));
    // The notes come in order of start tick, so the breakpoint of each start is at or after the last one's.
    const TMTempoBreakpoint *const mapEnd = map.data() + map.size();
    const TMTempoBreakpoint *startPoint = map.data();
    visitNotesInOrder(rawNotes, [&](std::size_t index) {
        const RawNote &raw = rawNotes[index];
        startPoint = breakpointFrom(startPoint, mapEnd, raw.startTick);
        // An end before its start has wrapped round the tick counter.
        const TMTempoBreakpoint *endPoint
            = breakpointFrom(raw.endTick >= raw.startTick ? startPoint : map.data(), mapEnd, raw.endTick);
        const double start = secondsAtBreakpoint(*startPoint, raw.startTick, division);
        const double end = secondsAtBreakpoint(*endPoint, raw.endTick, division);
        notes.append(TesselMIDIDecodedNote(
            raw.trackIndex, raw.channel, raw.pitch, raw.velocity, raw.program, start, std::max(end - start, 0.0)));
    });
    QList<TesselMIDIDecodedControl> controls;
    controls.reserve(qsizetype(rawControls.size()));
    for (const RawControl &raw : rawControls)
        controls.append(TesselMIDIDecodedControl(raw.trackIndex, raw.channel, raw.kind, raw.controller, raw.value,
            TMTicksToSeconds(raw.tick, map, division)));
    std::stable_sort(
        controls.begin(), controls.end(), [](const TesselMIDIDecodedControl &a, const TesselMIDIDecodedControl &b) {
            if (a.startSeconds() != b.startSeconds())
                return a.startSeconds() < b.startSeconds();
            return a.trackIndex() < b.trackIndex();
        });
    return TesselMIDIDecodedSequence(
        TesselMIDIFileHeader(format, trackCount, division), std::move(tracks), std::move(notes), std::move(controls));
}

std::optional<QByteArray> load(const QString &path, TesselError *error)
{
    QByteArray bytes;
    TesselError readError;
    if (TCReadRegularFile(path, TMMaximumFileBytes, &bytes, &readError))
        return bytes;
    switch (readError.code()) {
    case EFBIG:
        fail(error, 21, QStringLiteral("larger than 256 MiB \u2014 too large to read"));
        break;
    case EINVAL:
    case EISDIR:
        fail(error, 20, QStringLiteral("not a regular file"));
        break;
    case ENOENT:
    case EACCES:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EPERM: {
        QString reason = QString::fromLocal8Bit(std::strerror(int(readError.code())));
        if (reason.isEmpty())
            reason = QStringLiteral("unknown reason");
        fail(error, 1, QStringLiteral("file not reachable (is the volume it's on connected?) \u2014 %1").arg(reason));
        break;
    }
    default:
        if (error)
            *error = readError;
    }
    return std::nullopt;
}

} // namespace

bool TMValidateBytes(QByteArrayView bytes, qint64 *formatOut, qint64 *trackCountOut, qint64 *divisionOut,
    QStringList *chunkTypes, QList<TMChunkRange> *chunkRanges, TesselError *errorOut)
{
    const qsizetype size = bytes.size();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    if (size <= 13) {
        fail(errorOut, 2, QStringLiteral("too short to be a MIDI file"));
        return false;
    }
    if (std::memcmp(p, "MThd", 4) != 0) {
        fail(errorOut, 3, QStringLiteral("missing \"MThd\" header chunk \u2014 not a Standard MIDI File"));
        return false;
    }
    const qint64 headerLength = be32(p + 4);
    if (headerLength <= 5) {
        fail(errorOut, 4, QStringLiteral("MThd header chunk is too short"));
        return false;
    }
    if (headerLength > size - 8) {
        fail(errorOut, 5, QStringLiteral("MThd header chunk overruns the file"));
        return false;
    }
    const qint64 format = be16(p + 8);
    if (format >= 3) {
        fail(errorOut, 6, QStringLiteral("unrecognized MIDI format %1 (must be 0, 1, or 2)").arg(format));
        return false;
    }
    if (formatOut)
        *formatOut = format;
    if (trackCountOut)
        *trackCountOut = be16(p + 10);
    if (divisionOut)
        *divisionOut = be16(p + 12);
    qint64 offset = 8 + headerLength;
    while (offset < size) {
        const qint64 left = size - offset;
        if (left < 8) {
            fail(errorOut, 7, QStringLiteral("a chunk header near the end of the file is truncated"));
            return false;
        }
        const qint64 length = be32(p + offset + 4);
        if (length > left - 8) {
            fail(errorOut, 8, QStringLiteral("a chunk's declared length overruns the file"));
            return false;
        }
        if (chunkTypes && chunkRanges) {
            const char *type = reinterpret_cast<const char *>(p + offset);
            const bool ascii = std::all_of(type, type + 4, [](char c) { return (unsigned char)c < 0x80; });
            chunkTypes->append(ascii ? QString::fromLatin1(type, 4) : QString());
            chunkRanges->append(TMChunkRange(offset + 8, length));
        }
        offset += 8 + length;
    }
    return true;
}

std::optional<QByteArray> TMLoadAndValidate(const QString &path, qint64 *formatOut, qint64 *trackCountOut,
    qint64 *divisionOut, QStringList *chunkTypes, QList<TMChunkRange> *chunkRanges, TesselError *errorOut)
{
    std::optional<QByteArray> bytes = load(path, errorOut);
    if (!bytes)
        return std::nullopt;
    if (!TMValidateBytes(*bytes, formatOut, trackCountOut, divisionOut, chunkTypes, chunkRanges, errorOut))
        return std::nullopt;
    return bytes;
}

std::vector<TMTempoBreakpoint> TMBuildTempoMap(
    std::vector<std::pair<std::uint32_t, std::uint32_t>> events, qint64 division)
{
    std::stable_sort(events.begin(), events.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<TMTempoBreakpoint> map{TMTempoBreakpoint{0, 500000, 0}};
    for (const auto &[tick, micros] : events) {
        if (tick == map.back().tick) {
            map.back().microsPerQuarter = micros;
        } else {
            const TMTempoBreakpoint &last = map.back();
            const double seconds = last.cumulativeSeconds
                + double(tick - last.tick) / double(division) * last.microsPerQuarter / 1000000.0;
            map.push_back(TMTempoBreakpoint{tick, micros, seconds});
        }
    }
    return map;
}

double TMTicksToSeconds(std::uint32_t tick, const std::vector<TMTempoBreakpoint> &tempoMap, qint64 division)
{
    auto after = std::upper_bound(
        tempoMap.begin(), tempoMap.end(), tick, [](std::uint32_t t, const TMTempoBreakpoint &b) { return t < b.tick; });
    const TMTempoBreakpoint &point = after == tempoMap.begin() ? tempoMap.front() : *(after - 1);
    return secondsAtBreakpoint(point, tick, division);
}

std::optional<TesselMIDIDecodedSequence> TesselMIDIDecode::readSequenceAtPath(const QString &path, TesselError *error)
{
    std::optional<QByteArray> bytes = load(path, error);
    if (!bytes)
        return std::nullopt;
    return decode(*bytes, error);
}

std::optional<TesselMIDIDecodedSequence> TesselMIDIDecode::readSequenceFromBytes(
    QByteArrayView bytes, TesselError *error)
{
    return decode(bytes, error);
}

std::optional<TesselMIDIFileHeader> TesselMIDIDecode::readHeaderAtPath(const QString &path, TesselError *error)
{
    qint64 format = 0, trackCount = 0, division = 0;
    if (!TMLoadAndValidate(path, &format, &trackCount, &division, nullptr, nullptr, error))
        return std::nullopt;
    return TesselMIDIFileHeader(format, trackCount, division);
}
