// Real peers: lilypond renders the .ly fixtures to MIDI, and midicsv's listing of each file is the
// reference our reader's notes must match.
#include <TesselMIDIIO/TesselMIDIDecode.h>

#include "TesselTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <deque>
#include <map>
#include <tuple>

namespace {

using NoteRow = std::tuple<qint64, qint64, qint64, qint64, qint64, double, double>;

// midicsv numbers tracks from 1; programs follow each track's own program changes.
QList<NoteRow> midicsvNotes(const QByteArray &listing)
{
    qint64 division = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tempos;
    // A program change travels in the same struct as the notes: `program` is true, `pitch` holds
    // the program number and `velocity` is 0.
    struct Event
    {
        qint64 track, tick, channel, pitch, velocity;
        bool program;
    };
    std::vector<Event> events;
    for (const QByteArray &line : listing.split('\n')) {
        // Text rows may hold commas inside their quotes and split into odd pieces. That does no
        // harm, since the fields used come from the numeric row types matched below.
        const QList<QByteArray> f = line.split(',');
        if (f.size() < 3)
            continue;
        // midicsv puts a space after each comma, so fields have to be trimmed before they are
        // compared or converted.
        const QByteArray type = f[2].trimmed();
        const qint64 track = f[0].trimmed().toLongLong();
        const qint64 tick = f[1].trimmed().toLongLong();
        if (type == "Header" && f.size() >= 6)
            division = f[5].trimmed().toLongLong();
        else if (type == "Tempo" && f.size() >= 4)
            tempos.emplace_back(std::uint32_t(tick), std::uint32_t(f[3].trimmed().toLongLong()));
        else if ((type == "Note_on_c" || type == "Note_off_c") && f.size() >= 6)
            events.push_back({track, tick, f[3].trimmed().toLongLong(), f[4].trimmed().toLongLong(),
                type == "Note_off_c" ? 0 : f[5].trimmed().toLongLong(), false});
        else if (type == "Program_c" && f.size() >= 5)
            events.push_back({track, tick, f[3].trimmed().toLongLong(), f[4].trimmed().toLongLong(), 0, true});
    }
    // The sort is stable so that tempos on one tick keep their listing order, and the map below
    // then retains the last of them.
    std::stable_sort(tempos.begin(), tempos.end(), [](auto a, auto b) { return a.first < b.first; });
    std::map<std::uint32_t, std::uint32_t> lastAtTick;
    for (auto [tick, us] : tempos)
        lastAtTick[tick] = us;
    // Adds up the stretches between tempo changes, starting from MIDI's default of 500000
    // microseconds per quarter. With division 480 and a tempo of 1000000 at tick 480, tick 960 is
    // 0.5 s for the first quarter plus 1 s for the second, 1.5 s.
    auto seconds = [&](qint64 tick) {
        double total = 0, us = 500000;
        qint64 at = 0;
        for (auto [t, u] : lastAtTick) {
            if (qint64(t) > tick)
                break;
            total += double(t - at) / double(division) * us / 1e6;
            at = t;
            us = u;
        }
        return total + double(tick - at) / double(division) * us / 1e6;
    };
    QList<NoteRow> rows;
    // Keyed by track and by channel * 256 + pitch, which can't collide as pitches stay below 128.
    // The queue makes a release close the oldest note on its key.
    std::map<std::pair<qint64, qint64>, std::deque<std::pair<qint64, qint64>>> open;
    std::map<std::pair<qint64, qint64>, qint64> programs;
    std::map<std::tuple<qint64, qint64>, qint64> startProgram;
    std::map<std::pair<qint64, qint64>, std::deque<qint64>> openPrograms;
    for (const Event &e : events) {
        const auto channelKey = std::make_pair(e.track, e.channel);
        // Events are walked in listing order, so a note gets the program in force at its note-on,
        // whatever changes before its release.
        if (e.program) {
            programs[channelKey] = e.pitch;
            continue;
        }
        const auto key = std::make_pair(e.track, e.channel * 256 + e.pitch);
        if (e.velocity > 0) {
            open[key].emplace_back(e.tick, e.velocity);
            // Pushed in step with `open`, so the fronts of both queues belong to the same note. -1
            // stands for a channel without a program change on this track so far.
            openPrograms[key].push_back(programs.count(channelKey) ? programs[channelKey] : -1);
        } else if (!open[key].empty()) {
            const auto [start, velocity] = open[key].front();
            open[key].pop_front();
            const qint64 program = openPrograms[key].front();
            openPrograms[key].pop_front();
            rows.append(
                {e.track - 1, e.channel, e.pitch, velocity, program, seconds(start), seconds(e.tick) - seconds(start)});
        }
    }
    // Rows sort by track, channel, pitch, velocity and program before the times. ourNotes sorts
    // the same way, which is what lets the test compare the lists index by index.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The fields have to be in the order midicsvNotes uses, since the tuple carries no names to catch
// a swap.
QList<NoteRow> ourNotes(const TesselMIDIDecodedSequence &sequence)
{
    QList<NoteRow> rows;
    for (const TesselMIDIDecodedNote &n : sequence.notes())
        rows.append(
            {n.trackIndex(), n.channel(), n.pitch(), n.velocity(), n.program(), n.startSeconds(), n.durationSeconds()});
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(MIDIPeers, LilyPondFilesReadAsMidicsvListsThem)
{
    if (!TesselTest::hasProgram("lilypond") || !TesselTest::hasProgram("midicsv"))
        GTEST_SKIP() << "lilypond or midicsv is not installed";
    const QStringList fixtures = QDir(QStringLiteral(TESSEL_MIDI_FIXTURES_DIR)).entryList({"*.ly"}, QDir::Files);
    // An empty or wrong fixture folder would otherwise let the loop run zero times and pass.
    ASSERT_GE(fixtures.size(), 2);
    for (const QString &fixture : fixtures) {
        SCOPED_TRACE(fixture.toStdString());
        TesselTest::TemporaryFolder folder;
        const QString base = QFileInfo(fixture).completeBaseName();
        // The output name is relative and the program runs in the temporary folder, so the
        // rendered file lands there and not beside the fixtures.
        const auto rendered = TesselTest::runProgram("lilypond",
            {"--loglevel=ERROR", "-dno-print-pages", "-o", base,
                QStringLiteral(TESSEL_MIDI_FIXTURES_DIR "/") + fixture},
            {}, 120000, folder.path());
        ASSERT_TRUE(rendered.succeeded()) << rendered.describe();
        // LilyPond's MIDI extension isn't the same on all setups, so both are tried.
        QString mid = folder.filePath(base + ".midi");
        if (!QFileInfo::exists(mid))
            mid = folder.filePath(base + ".mid");
        ASSERT_TRUE(QFileInfo::exists(mid));

        const auto listing = TesselTest::runProgram("midicsv", {mid});
        ASSERT_TRUE(listing.succeeded()) << listing.describe();
        const QList<NoteRow> expected = midicsvNotes(listing.standardOutput);
        // Two empty lists would compare equal, so a listing from which no notes were read has to
        // fail here.
        ASSERT_FALSE(expected.isEmpty());

        TesselError error;
        const auto sequence = TesselMIDIDecode::readSequenceAtPath(mid, &error);
        ASSERT_TRUE(sequence) << error.description().toStdString();
        const QList<NoteRow> ours = ourNotes(*sequence);
        // Must stop the test on a mismatch, as the loop indexes `expected` by the size of `ours`.
        ASSERT_EQ(ours.size(), expected.size());
        for (qsizetype i = 0; i < ours.size(); ++i) {
            const auto &[t, c, p, v, g, s, d] = ours[i];
            const auto &[et, ec, ep, ev, eg, es, ed] = expected[i];
            // Whole numbers have to agree exactly. The times are computed by two separate pieces
            // of code and may differ in rounding, hence the tolerance of a nanosecond.
            EXPECT_EQ(std::tie(t, c, p, v, g), std::tie(et, ec, ep, ev, eg)) << "note " << i;
            EXPECT_NEAR(s, es, 1e-9) << "note " << i;
            EXPECT_NEAR(d, ed, 1e-9) << "note " << i;
        }
    }
}

} // namespace
