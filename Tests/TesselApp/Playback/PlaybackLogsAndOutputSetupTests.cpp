/*
 * Checks how playback judges log lines, names the layer an event comes from, and stores the output
 * set-up. The log checks need no document and call static functions; the others use the shared
 * fixture. The set-up test applies a series of set-ups through one undo manager, so its steps
 * depend on their order: each starts from the set-up the one before it left.
 */
#include "DocumentPlaybackTestSupport.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/TCUndoManager.h>

using namespace EventCardsTesting;
using namespace PlaybackTesting;

namespace {

class PlaybackLogsTest : public PlaybackTest
{ };

TEST(PlaybackLogs, CountsAndShellProblems)
{
    EXPECT_EQ(DocumentPlayback::playbackLogCounts({QStringLiteral("WARNING a"), QStringLiteral("SKIPPED b"),
                  QStringLiteral("SKIPPED c"), QStringLiteral("WARNINGd")}),
        (DocumentPlayback::LogCounts{3, 1}));
    // A "] ! " marks a problem even without an opening bracket. After "exit", a whole number other
    // than zero does, with a sign and surrounding blanks allowed: "  +3\t" counts, while "00" is
    // zero and "code 2" is no number.
    const struct
    {
        const char *line;
        bool problem;
    } rows[] = {{"[id] ! oops", true}, {"x] ! y", true}, {"[id] exit 2", true}, {"[id] exit -1", true},
        {"[id] exit  +3\t", true}, {"[id] exit 0", false}, {"[id] exit ", false}, {"[id] exit code 2", false},
        {"[id] exit 00", false}, {"[id] hello", false}};
    for (const auto &row : rows)
        EXPECT_EQ(DocumentPlayback::shellLineIsAProblem(QString::fromUtf8(row.line)), row.problem) << row.line;
    EXPECT_FALSE(DocumentPlayback::logsContainProblems({}, {QStringLiteral("[id] exit 0")}));
    EXPECT_TRUE(DocumentPlayback::logsContainProblems({QStringLiteral("WARNING x")}, {}));
    EXPECT_TRUE(DocumentPlayback::logsContainProblems({}, {QStringLiteral("[id] exit 1")}));
}

TEST_F(PlaybackLogsTest, LayerLabels)
{
    sequence(QStringLiteral("seq"), 1);
    sequence(QStringLiteral("out"), 1);
    addStrip(QStringLiteral("Volume"), QStringLiteral("out"));
    const QString strip = addStrip(QStringLiteral("TimeGrid"), std::nullopt).first;
    addLayer(strip, QStringLiteral("Volume"), QStringLiteral("seq"));
    const auto label = [&](const QString &objectID, const QString &stripID) {
        return playback().playbackLayerLabel(PlayableEvent::eventWithObjectID(objectID, stripID, 0, 0, {}));
    };
    // The first 2 is the strip's place in the document, the second the layer's place on the strip,
    // both counted from one.
    EXPECT_EQ(label(QStringLiteral("seq1"), strip), QStringLiteral("layer2.2"));
    EXPECT_EQ(label(QStringLiteral("out1"), strip), QStringLiteral("layer2.2")) << "the one playback layer";
    EXPECT_EQ(label(QStringLiteral("seq1"), QStringLiteral("gone")), QStringLiteral("layer?"));
    addLayer(strip, QStringLiteral("Volume"), QStringLiteral("out"));
    // Two playback layers are now possible and x is on neither, so the label stops at the strip.
    EXPECT_EQ(label(QStringLiteral("x"), strip), QStringLiteral("layer2"));
}

TEST_F(PlaybackLogsTest, OutputSetupNormalFormUndoAndValueWindows)
{
    TCUndoManager undo;
    // Without grouping by event, the groups opened in set are the undo steps, so the single undo
    // further down takes back exactly one set-up.
    undo.setGroupsByEvent(false);
    doc.undoManager = &undo;
    const QString panning = addStrip(QStringLiteral("Panning"), std::nullopt).first;
    updateStrip(panning, [](Strip &s) { s.valueWindow = Strip::ValueRange{1, 2}; });
    const auto set = [&](const OutputSetup &setup) {
        undo.beginUndoGrouping();
        playback().setOutputSetup(setup);
        undo.endUndoGrouping();
    };

    set(OutputSetup(4, true, QList<qint64>{1, 2, 3, 4}));
    // Routing each of the 4 channels to itself is the default, so it is stored as no routing.
    EXPECT_EQ(doc.viewState().outputSetup(), OutputSetup(4, true));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Output Setup"));
    EXPECT_FALSE(doc.strips().strip(panning)->valueWindow) << "the layout changed";
    const int steps = undo.changeCount();
    set(OutputSetup(4, true, QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(undo.changeCount(), steps) << "unchanged: no step";

    updateStrip(panning, [](Strip &s) { s.valueWindow = Strip::ValueRange{1, 2}; });
    const qint64 structure = doc.pool().structureRevision();
    set(OutputSetup(4, true, QList<qint64>{1, 2, 0, 3}));
    // The 0 in third place becomes 3, that channel's own number; the 3 in fourth place stays, so
    // two channels may share an output.
    EXPECT_EQ(doc.viewState().outputSetup().routing, (QList<qint64>{1, 2, 3, 3}));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Output Routing"));
    EXPECT_TRUE(doc.strips().strip(panning)->valueWindow);
    EXPECT_EQ(doc.pool().structureRevision(), structure + 1);

    OutputSetup none;
    none.channels = 0;
    set(none);
    EXPECT_EQ(doc.viewState().outputSetup().channels, 1);
    set(OutputSetup(2, true));
    set(OutputSetup(2, false));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Output Routing")) << "two channels: the ring is no layout";
    undo.undo();
    EXPECT_TRUE(doc.viewState().outputSetup().ring);
    // The undo manager is local and goes away before the fixture's document, which must not keep a
    // pointer to it.
    doc.undoManager = nullptr;
}

} // namespace
