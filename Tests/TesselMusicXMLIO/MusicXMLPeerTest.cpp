// Real peers: musicxml2ly --midi then lilypond turn each fixture into MIDI, and midicsv lists it.
// Pitches and starts counted in quarters must agree with our reading of the same fixture.
#include <TesselMusicXMLIO/TesselMusicXMLDecode.h>

#include "TesselTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using Onset = std::pair<long, double>; // pitch, start in quarters

struct PeerListing
{
    qint64 division = 0;
    std::map<qint64, std::uint32_t> tempoAtTick; // the last tempo at a tick wins
    QList<std::pair<long, qint64>> onsets; // pitch, tick
};

PeerListing parseMidicsv(const QByteArray &listing)
{
    PeerListing result;
    for (const QByteArray &line : listing.split('\n')) {
        const QList<QByteArray> f = line.split(',');
        if (f.size() < 4)
            continue;
        const QByteArray type = f[2].trimmed();
        const qint64 tick = f[1].trimmed().toLongLong();
        if (type == "Header" && f.size() >= 6)
            result.division = f[5].trimmed().toLongLong();
        else if (type == "Tempo")
            result.tempoAtTick[tick] = std::uint32_t(f[3].trimmed().toLongLong());
        else if (type == "Note_on_c" && f.size() >= 6 && f[5].trimmed().toLongLong() > 0)
            result.onsets.append({long(f[4].trimmed().toLongLong()), tick});
    }
    return result;
}

// Our reader answers seconds; the peer's own tempo map turns them back into quarters.
double quartersForSeconds(const PeerListing &peer, double seconds)
{
    double quarters = 0, at = 0, us = 500000;
    for (const auto &[tick, micros] : peer.tempoAtTick) {
        const double q = double(tick) / double(peer.division);
        const double end = at + (q - quarters) * us / 1e6;
        if (end > seconds + 1e-12)
            break;
        at = end;
        quarters = q;
        us = micros;
    }
    return quarters + (seconds - at) * 1e6 / us;
}

// musicxml2ly writes the MIDI score's staves in sequence ({ }) rather than together (<< >>), so
// every part would start after the one before it ends; the MIDI score is made simultaneous again.
bool makeStavesSimultaneous(const QString &lyPath)
{
    QFile file(lyPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    const QString opening = QStringLiteral("\\articulate {");
    const qsizetype start = text.indexOf(opening);
    const qsizetype midi = text.indexOf(QStringLiteral("\\midi"), start);
    const qsizetype closing = start < 0 || midi < 0 ? -1 : text.lastIndexOf('}', midi);
    if (closing < 0)
        return false;
    text.replace(closing, 1, QStringLiteral(">>"));
    text.replace(start, opening.size(), QStringLiteral("\\articulate <<"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text.toUtf8()) > 0;
}

TEST(MusicXMLPeers, LilyPondRenderingAgreesWithOurReading)
{
    if (!TesselTest::hasProgram("musicxml2ly") || !TesselTest::hasProgram("lilypond")
        || !TesselTest::hasProgram("midicsv"))
        GTEST_SKIP() << "musicxml2ly, lilypond or midicsv is not installed";
    const QDir fixtures(QStringLiteral(TESSEL_MUSICXML_FIXTURES_DIR));
    // score.musicxml gathers the reader's edge cases, and musicxml2ly reads several of them its own
    // way: grace notes steal time from their neighbours, <tie> without <tied> is not a tie, and a
    // quarter-tone becomes a pitch bend.
    const QStringList readDifferently{QStringLiteral("score.musicxml")};
    int compared = 0;
    QStringList refusedByPeer;
    for (const QString &name : fixtures.entryList({"*.musicxml"}, QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        TesselError error;
        const auto ours = TesselMusicXMLDecode::readSequenceAtPath(fixtures.filePath(name), &error);
        if (!ours || readDifferently.contains(name))
            continue;
        TesselTest::TemporaryFolder folder;
        const QString base = QFileInfo(name).completeBaseName();
        const auto converted = TesselTest::runProgram("musicxml2ly",
            {"--midi", "-o", folder.filePath(base + ".ly"), fixtures.filePath(name)}, {}, 120000, folder.path());
        if (!converted.succeeded()) {
            refusedByPeer.append(name);
            continue;
        }
        ASSERT_TRUE(makeStavesSimultaneous(folder.filePath(base + ".ly")));
        const auto rendered = TesselTest::runProgram("lilypond",
            {"--loglevel=ERROR", "-dno-print-pages", "-o", base, folder.filePath(base + ".ly")}, {}, 120000,
            folder.path());
        ASSERT_TRUE(rendered.succeeded()) << rendered.describe();
        const auto listing = TesselTest::runProgram("midicsv", {folder.filePath(base + ".midi")});
        ASSERT_TRUE(listing.succeeded()) << listing.describe();
        const PeerListing peer = parseMidicsv(listing.standardOutput);
        ASSERT_GT(peer.division, 0);

        QList<Onset> expected, actual;
        for (const auto &[pitch, tick] : peer.onsets)
            expected.append({pitch, double(tick) / double(peer.division)});
        for (const TesselMusicXMLDecodedNote &note : ours->notes)
            actual.append({std::lround(note.pitch), quartersForSeconds(peer, note.startSeconds)});
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        ASSERT_EQ(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].first, expected[i].first) << "note " << i;
            EXPECT_NEAR(actual[i].second, expected[i].second, 1e-6) << "note " << i;
        }
        ++compared;
    }
    if (!refusedByPeer.isEmpty())
        std::printf("musicxml2ly could not convert: %s\n", qPrintable(refusedByPeer.join(QStringLiteral(", "))));
    EXPECT_GE(compared, 1);
}

} // namespace
