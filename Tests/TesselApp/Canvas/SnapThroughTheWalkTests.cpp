/*
 * Checks how events snap to a strip's grid after a move or a resize. A test calls showOn and keeps
 * the id pair it returns in `shown`, sets the grid for that pair, and then runs the snap between
 * beginGesture and endGesture on the canvas, as a real edit would. Results are read back from the
 * events, and refused writes also through notice().
 */
#include "GestureTestSupport.h"

#include "TesselApp/Strips/DocumentStrips.h"

#include <gtest/gtest.h>

namespace {

using namespace GestureTesting;

/// Snapping as the timeline pane runs it: after a gesture, over the edited sequence's children.
class SnapThroughTheWalk : public GestureTest
{
public:
    // The x step is in milliseconds: 250 takes a start of 1.13 s to 1.25 s. On a pitch strip the y
    // step is in cents, so 100 means whole semitones.
    void setSnap(bool x, double xStep, bool y, double yStep)
    {
        doc.strips().setSnap(shown.first, shown.second, x, xStep, y, yStep);
    }
    void snapMove(const QSet<QString> &ids)
    {
        canvas().beginGesture();
        doc.strips().applySnapAfterMove(shown.first, shown.second, ids);
        canvas().endGesture(QStringLiteral("Move"));
    }
    void snapResize(const QSet<QString> &ids)
    {
        canvas().beginGesture();
        doc.strips().applySnapAfterResize(shown.first, shown.second, ids);
        canvas().endGesture(QStringLiteral("Resize"));
    }

    // The id pair from showOn. Each test must set it before calling a helper above, since they all
    // pass it on.
    std::pair<QString, QString> shown;
};

const QString E1 = QStringLiteral("E1");
const QString E2 = QStringLiteral("E2");

TEST_F(SnapThroughTheWalk, ResizeSnapsTheEndAndKeepsTheFloor)
{
    struct Case
    {
        const char *what;
        bool x;
        double step;
        double duration;
        double expected;
    };
    // The event starts at 1 s. A length of 1.13 ends at 2.13, which snaps to 2.25 and leaves 1.25.
    // A length of 0.05 ends at 1.05, which snaps back to the start, so the floor of 0.001 s
    // applies.
    const Case cases[] = {
        {"the end snaps to the grid", true, 250, 1.13, 1.25},
        {"an end on or before the start keeps 1 ms", true, 250, 0.05, 0.001},
        {"time snap off", false, 250, 1.13, 1.13},
        {"a step of 0", true, 0, 1.13, 1.13},
        {"a negative step", true, -250, 1.13, 1.13},
    };
    shown = showOn(QStringLiteral("Volume"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        put(event(E1), "duration", TCValue(c.duration));
        setSnap(c.x, c.step, true, 1);
        snapResize({E1});
        EXPECT_DOUBLE_EQ(number(E1, "duration"), c.expected);
        // A resize moves the end only, so the start must stay in every case.
        EXPECT_DOUBLE_EQ(number(E1, "start"), 1);
    }
}

TEST_F(SnapThroughTheWalk, PitchStripsSnapTheirValueInSemitones)
{
    shown = showOn(QStringLiteral("Pitch"));
    setSnap(false, 250, true, 100);
    // The halves pin down the rounding: 60.5 and 59.5 both go up, to 61 and 60.
    for (const auto &[written, snapped] : {std::pair{60.4, 60.0}, {60.5, 61.0}, {59.5, 60.0}}) {
        event(E1)->setValueForKey(TCValue(written), TCKey("pitchF"));
        snapMove({E1});
        EXPECT_DOUBLE_EQ(number(E1, "pitchF"), snapped) << written;
    }
}

TEST_F(SnapThroughTheWalk, LocksAreHonouredAsByEveryCanvasEdit)
{
    shown = showOn(QStringLiteral("Pitch"));
    setSnap(true, 250, true, 100);
    put(event(E1), "start", TCValue(1.13));
    event(E1)->setValueForKey(TCValue(60.4), TCKey("pitchF"));
    put(event(E2), "start", TCValue(2.13));

    // A diagonal snap with the pitch locked still snaps the start, and keeps the pitch.
    lockKeys(event(E1), {QStringLiteral("pitch")});
    snapMove({E1});
    EXPECT_DOUBLE_EQ(number(E1, "start"), 1.25);
    EXPECT_DOUBLE_EQ(number(E1, "pitchF"), 60.4);
    EXPECT_EQ(notice(), QStringLiteral("pitchF is locked on \"One\"."));

    // A locked event is left alone, and the user is told.
    put(event(E2), "locked", TCValue(true));
    // Read after the lock was set, as that is a write too. An equal revision later shows that the
    // snap wrote nothing, not even the same value.
    const std::uint64_t revision = event(E2)->valueRevision();
    snapMove({E2});
    EXPECT_DOUBLE_EQ(number(E2, "start"), 2.13);
    EXPECT_EQ(event(E2)->valueRevision(), revision);
    EXPECT_EQ(notice(), QStringLiteral("\"Two\" is locked."));

    // A resize with the length locked writes nothing either.
    lockKeys(event(E1), {QStringLiteral("duration")});
    // The start is 1.25 by now, so the end at 2.38 would snap to 2.5 and make the length 1.25.
    // Staying at 1.13 is therefore the lock's doing.
    put(event(E1), "duration", TCValue(1.13));
    snapResize({E1});
    EXPECT_DOUBLE_EQ(number(E1, "duration"), 1.13);
    EXPECT_EQ(notice(), QStringLiteral("duration is locked on \"One\"."));
}

TEST_F(SnapThroughTheWalk, OnlyTheEditedSequencesChildrenAreSnapped)
{
    // A grandchild with a selected id is not among the children the canvas shows.
    const TesselObjectPtr inner = adopt(event(E1), make(QStringLiteral("INNER"), 0.13, 0.5));
    doc.resetObjectIndex();
    shown = showOn(QStringLiteral("Volume"));
    setSnap(true, 250, false, 1);
    // A start of 0.13 would go to 0.25 if the grandchild were reached, so an unchanged value
    // proves it was skipped.
    snapMove({QStringLiteral("INNER")});
    EXPECT_DOUBLE_EQ(inner->valueForKey(u"start").realValue(), 0.13);
}

} // namespace
