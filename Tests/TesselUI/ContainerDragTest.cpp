// The pointer machine of the container canvas, driven without a widget: gesture traces from the
// press over moves with modifier keys to the release, read back as the callbacks they gave.
#include "Container/ContainerDrag.h"
#include "ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Mods = ContainerModifiers;
// The flags are set by position: shift first, option third, command fourth, while fn sets the
// second and fifth together. The trace names below call option Alt and fn Meta.
const Mods none{};
const Mods shift{true, false, false, false, false};
const Mods option{false, false, true, false, false};
const Mods command{false, false, false, true, false};
const Mods shiftCommand{true, false, false, true, false};
const Mods fn{false, true, false, false, true};
const Mods fnShift{true, true, false, false, true};
const Mods optionShift{true, false, true, false, false};

/// a: 1 … 2 s at 50, its card 100 … 200 × 91 … 100 (bar 8 + 1). r: a range 3 … 4 s from 20 up to 60,
/// 300 … 400 × 80 … 160. f: folded at 6 s.
ContainerEvents traceEvents()
{
    ContainerEvent range = containerEvent("r", 3, 1, 20);
    // The second value is what makes this a range, with a body and two draggable value edges.
    range.secondValue = 60;
    ContainerEvent folded = containerEvent("f", 6, 1, 50);
    // Folded events react differently to Command: a click leaves them unchanged, and a press shows
    // ghosts.
    folded.isFolded = true;
    folded.childCount = 3;
    return {containerEvent("a", 1, 1, 50), range, folded};
}

ContainerConfig traceConfig()
{
    // Snapping, text lines and guides stay at their defaults; a test that needs them sets them on
    // its own copy.
    ContainerConfig config;
    config.barHeight = 8;
    return config;
}

ContainerInputs traceInputs()
{
    // For tests that feed the machine by hand instead of through run(); nothing is selected.
    ContainerInputs inputs;
    inputs.events = traceEvents();
    inputs.geometry = containerTestGeometry();
    inputs.config = traceConfig();
    return inputs;
}

// One pointer move. The keys belong to the step, so a modifier may appear or vanish in the middle
// of a gesture.
struct Step
{
    QPointF at;
    Mods mods;

    Step(QPointF at, Mods mods = {})
        : at(at)
        , mods(mods)
    { }
};

// A whole gesture with the callbacks it must give. The constructor leaves config and events at the
// shared defaults; tests change those two fields afterwards, before run() reads them.
struct Trace
{
    const char *name;
    QPointF press;
    Mods pressMods;
    std::vector<Step> moves;
    Mods releaseMods;
    QStringList expected;
    ContainerIDs selection;
    ContainerConfig config = traceConfig();
    ContainerEvents events = traceEvents();

    Trace(const char *name, QPointF press, Mods pressMods, std::vector<Step> moves, Mods releaseMods,
        QStringList expected, ContainerIDs selection = {})
        : name(name)
        , press(press)
        , pressMods(pressMods)
        , moves(std::move(moves))
        , releaseMods(releaseMods)
        , expected(std::move(expected))
        , selection(std::move(selection))
    { }
};

/// Runs one trace; the selection the application hands back follows every `onSelect`.
QStringList run(const Trace &trace, ContainerRecorder &recorder, ContainerDrag &drag)
{
    ContainerInputs inputs;
    inputs.events = trace.events;
    inputs.selection = trace.selection;
    inputs.geometry = containerTestGeometry();
    inputs.config = trace.config;
    ContainerCallbacks callbacks = recorder.callbacks();
    const auto log = callbacks.onSelect;
    // Holds the drag by reference and feeds it new inputs from inside its own callback. The drag
    // therefore has to cope with a selection that changes during a press, and must outlive the
    // callbacks.
    callbacks.onSelect = [&drag, log](const ContainerIDs &ids) {
        log(ids);
        ContainerInputs next = drag.inputs();
        next.selection = ids;
        drag.setInputs(next, drag.callbacks());
    };
    drag.setInputs(inputs, callbacks);
    // A change whose start and position are equal is the press. Later ones repeat the start, so
    // the machine can measure each move from it.
    drag.change(trace.press, trace.press, trace.pressMods);
    QPointF last = trace.press;
    for (const Step &step : trace.moves) {
        drag.change(trace.press, step.at, step.mods);
        last = step.at;
    }
    // The release comes at the last position moved to, or at the press if there were no moves.
    drag.end(last, trace.releaseMods);
    // Guide lines are not part of edits(); the guide test reads the raw log for them.
    return recorder.edits();
}

TEST(ContainerDrag, GestureTraces)
{
    // One second is 100 points wide and one unit of value 2 points high, upwards. The move that
    // crosses the 3-point limit only opens the gesture; the next one reports the total from the
    // press: 150 to 163.1 gives 0.131, and 6 points down give -3. Panning by 20 points likewise
    // reads 10. That is why most drags here have two moves. A press on an event that is already
    // selected reports no selection, so those traces start with "began" or the toggle.
    const Trace traces[] = {
        {"3 points is a click", {150, 96}, none, {{{153, 96}}}, none, {"select {a}", "select {a}"}},
        {"just over 3 points starts the drag, the delta comes next", {150, 96}, none, {{{153.1, 96}}, {{163.1, 96}}},
            none, {"select {a}", "began", "move {a} 0.131 0", "ended Move"}},
        {"Shift at (5, 5) locks horizontally", {150, 96}, shift, {{{155, 101}, shift}, {{155, 101}, shift}}, shift,
            {"began", "move {a} 0.05 0", "ended Move"}, {"a"}},
        {"Shift at (3, 6) locks vertically", {150, 96}, none, {{{153, 102}, shift}, {{153, 102}, shift}}, none,
            {"select {a}", "began", "move {a} 0 -3", "ended Move"}},
        {"Shift within 4 points does not lock", {150, 96}, none, {{{154, 96}, shift}, {{154, 99}, shift}}, none,
            {"select {a}", "began", "move {a} 0.04 -1.5", "ended Move"}},
        {"Command-Shift never locks", {150, 96}, none, {{{160, 106}, shiftCommand}, {{160, 106}, shiftCommand}}, none,
            {"select {a}", "began", "move {a} 0.1 -5", "ended Move"}},
        {"Alt duplicates and moves the copies", {150, 96}, option, {{{160, 96}, option}, {{170, 96}, option}}, none,
            {"select {a}", "began", "duplicate {a}", "move {copy} 0.2 0", "ended Duplicate"}},
        {"Meta resizes the end", {150, 96}, fn, {{{160, 96}, fn}, {{170, 96}, fn}}, none,
            {"select {a}", "began", "resize {a} 0.2", "ended Resize"}},
        {"the right edge resizes", {197, 96}, none, {{{207, 96}}, {{217, 96}}}, none,
            {"select {a}", "began", "resize {a} 0.2", "ended Resize"}},
        {"Meta+Shift trims the start", {150, 96}, fnShift, {{{140, 96}, fnShift}, {{130, 96}, fnShift}}, none,
            {"select {a}", "began", "trim {a} -0.2", "ended Trim Start"}},
        {"a range body moves with its range", {350, 120}, none, {{{360, 120}}, {{370, 120}}}, none,
            {"select {r}", "began", "moveRange {r} 0.2 0", "ended Move"}},
        {"Alt+Shift moves a range plainly", {350, 120}, optionShift,
            {{{360, 120}, optionShift}, {{370, 120}, optionShift}}, none,
            {"select {r}", "began", "move {r} 0.2 0", "ended Move"}},
        {"the top edge of a range", {350, 82}, none, {{{350, 72}}, {{350, 62}}}, none,
            {"select {r}", "began", "beginRange {r} upper", "second {r} 10", "ended Resize Range"}},
        {"the bottom edge of a range", {350, 158}, none, {{{350, 168}}, {{350, 178}}}, none,
            {"select {r}", "began", "beginRange {r} lower", "second {r} -10", "ended Resize Range"}},
        {"Alt on a range edge duplicates", {350, 82}, none, {{{350, 72}, option}, {{350, 62}, option}}, none,
            {"select {r}", "began", "duplicate {r}", "moveRange {copy} 0 10", "ended Duplicate"}},
        {"a band replaces the selection whatever the keys", {50, 50}, none, {{{250, 150}, shift}, {{250, 150}, shift}},
            shift, {"select {a}"}, {"r"}},
        {"a band over nothing clears", {50, 20}, none, {{{80, 40}}}, none, {"select {}"}, {"a"}},
        {"Alt on empty space pans by the total", {50, 50}, option, {{{50, 60}, option}, {{50, 70}, option}}, none,
            {"pan 10", "panEnded"}},
        {"Command-click flips", {150, 96}, command, {}, command,
            {"select {a}", "began", "commandClick a", "ended Flip Direction"}},
        {"Shift-Command-click removes the glissando", {350, 120}, shiftCommand, {}, shiftCommand,
            {"began", "shiftCommandClick r", "ended Remove Glissando"}},
        {"Command-click on a folded event does nothing", {650, 94}, command, {}, command, {"select {f}"}},
        {"Shift-click toggles", {150, 96}, shift, {}, shift, {"select {}"}, {"a"}},
    };
    for (const Trace &trace : traces) {
        // New for each trace, so no open gesture or earlier click time carries over.
        ContainerRecorder recorder;
        ContainerDrag drag;
        EXPECT_EQ(run(trace, recorder, drag), trace.expected) << trace.name;
        // Whatever the gesture was, the release must leave the machine idle; a kind left over
        // would turn the next press into a continuation.
        EXPECT_EQ(drag.kind(), ContainerDrag::Kind::none) << trace.name;
    }
}

TEST(ContainerDrag, AnnotationBoxEdgesReportPointsUpwardsUnsnapped)
{
    // The press at 92 meets the upper edge of a's box. The total from 92 to 79 is 13 points,
    // reported as 13 and not as 6.5 units of value.
    Trace trace{"box top", {150, 92}, none, {{{150, 82}}, {{150, 79}}}, none,
        {"select {a}", "began", "second {a} 13", "ended Resize Annotation"}};
    trace.config.textLines = 2;
    // Present to show that it has no effect: snapping to 5 would have turned 13 into 15.
    trace.config.snapYStep = 5;
    ContainerRecorder recorder;
    ContainerDrag drag;
    EXPECT_EQ(run(trace, recorder, drag), trace.expected);
}

TEST(ContainerDrag, SnapsThePressedEdgeToTheGrid)
{
    Trace fromOff{"1.1 jumps to 1.0", {120, 96}, none, {{{124, 96}}, {{124.0001, 96}}}, none,
        {"select {a}", "began", "move {a} -0.1 0", "ended Move"}};
    // Snapping applies to the resulting start, not to the distance: 1.1 + 0.040001 is nearest to
    // 1.0, so a drag to the right gives -0.1. Snapping the distance would give 0 and leave the
    // event off the grid.
    fromOff.events[0].start = 1.1;
    fromOff.config.snapXStep = 0.5;
    Trace halfway{"1.25 rounds away to 1.5", {150, 96}, none, {{{154, 96}}, {{170, 96}}, {{175, 96}}}, none,
        {"select {a}", "began", "move {a} 0 0", "move {a} 0.5 0", "ended Move"}};
    // At 170 the start would be 1.2, nearest to 1.0, so the move is 0. At 175 it is 1.25, exactly
    // between two lines, and goes up to 1.5.
    halfway.config.snapXStep = 0.5;
    Trace lockedValue{"a horizontal lock still snaps the value", {150, 96}, shift,
        {{{160, 97}, shift}, {{161, 97}, shift}}, none, {"began", "move {a} 0.11 -2", "ended Move"}, {"a"}};
    // The lock removes the vertical distance, but 52 still goes to the nearest ten, 50, hence -2.
    // Time has no step here and keeps its raw 0.11.
    lockedValue.events[0].value = 52;
    lockedValue.config.snapYStep = 10;
    Trace zeroStep{"a step of 0 does not snap", {150, 96}, none, {{{154, 96}}, {{156, 96}}}, none,
        {"select {a}", "began", "move {a} 0.06 0", "ended Move"}};
    // A step of 0 must be treated as no grid, since dividing by it has no useful result; the 6
    // points pass through as 0.06.
    zeroStep.config.snapXStep = 0;
    for (const Trace &trace : {fromOff, halfway, lockedValue, zeroStep}) {
        ContainerRecorder recorder;
        ContainerDrag drag;
        EXPECT_EQ(run(trace, recorder, drag), trace.expected) << trace.name;
    }
}

TEST(ContainerDrag, GuidesFollowTheUnlockedEditedEvents)
{
    ContainerEvents events{containerEvent("x", 1, 1, 40), containerEvent("y", 3, 1, 60)};
    // Spans 0.5 to 5.5 s, wider than x and y together, so counting it would move the guides to 50
    // and 550.
    ContainerEvent locked = containerEvent("z", 0.5, 5, 10);
    locked.locked = true;
    events << locked;
    // Pressed on x, whose card ends at 120 for the value 40. There are no moves: the press alone
    // brings the guides and the release takes them away.
    Trace trace{"guide", {150, 118}, none, {}, none, {}, {"x", "y", "z"}};
    trace.events = events;
    trace.config.showGuides = true;
    ContainerRecorder recorder;
    ContainerDrag drag;
    run(trace, recorder, drag);
    // Needed before first() and last(), which require a non-empty log.
    ASSERT_GE(recorder.log.size(), 1);
    // From the start of x at 1 s to the end of y at 4 s, in points.
    EXPECT_EQ(recorder.log.first(), "guide 100 400");
    EXPECT_EQ(recorder.log.last(), "guide - -") << "non-sticky guides clear at the release";

    trace.config.showGuides = false;
    ContainerRecorder hidden;
    ContainerDrag again;
    run(trace, hidden, again);
    // Switched off, the guides are still reported, but as absent, so a receiver can drop any it
    // still shows.
    EXPECT_EQ(hidden.log.first(), "guide - -");
}

TEST(ContainerDrag, EmptyClicksWithinTheIntervalClearOnce)
{
    // The gap between two releases, and how many clears they should give with an interval of 400
    // ms: 100 falls within it, 1000 does not.
    for (const auto &[gap, clears] : {std::pair{100, 1}, std::pair{1000, 2}}) {
        ContainerRecorder recorder;
        ContainerDrag drag;
        const ContainerInputs inputs = traceInputs();
        drag.setInputs(inputs, recorder.callbacks());
        // Times and interval are passed in, so the test neither sleeps nor depends on the
        // desktop's double-click setting.
        const auto t0 = ContainerDrag::Clock::now();
        const std::chrono::milliseconds interval(400);
        drag.change({50, 20}, {50, 20}, none);
        drag.end({50, 20}, none, t0, interval);
        // One point further on, as a real second click seldom lands on exactly the same spot.
        drag.change({51, 20}, {51, 20}, none);
        drag.end({51, 20}, none, t0 + std::chrono::milliseconds(gap), interval);
        EXPECT_EQ(recorder.edits().count("select {}"), clears) << gap;
    }
}

// An automation lane with no point yet: a drag brings the first point out at the press and carries
// it, one gesture under the creation's name; once the lane has a point the same drag is a band, as
// it is on every other canvas.
TEST(ContainerDrag, ADragOnAnEmptyLaneThatDragsOutBringsOutItsFirstEvent)
{
    // The same movement with and without events; only the empty lane may create.
    for (const bool empty : {true, false}) {
        ContainerRecorder recorder;
        ContainerDrag drag;
        ContainerInputs inputs = traceInputs();
        // Without events the flag makes a drag create; with events, as the second pass shows, it
        // changes nothing.
        inputs.config.dragOutCreates = true;
        if (empty)
            inputs.events.clear();
        ContainerCallbacks callbacks = recorder.callbacks();
        const auto log = callbacks.onCreate;
        // The application makes the point and hands it back selected, as the timeline does.
        callbacks.onCreate = [&drag, log](double t, double v, double d) {
            log(t, v, d);
            // The new event must be in the inputs, selected, before onCreate returns, so that the
            // running drag has something to carry.
            ContainerInputs next = drag.inputs();
            next.events = {containerEvent("new", t, d, v)};
            next.selection = {"new"};
            drag.setInputs(next, drag.callbacks());
        };
        drag.setInputs(inputs, callbacks);
        // Press at 8.5 s and value 80, since 40 points from the top of 200 leave 160, or 80 units.
        drag.change({850, 40}, {850, 40}, none);
        // Crosses the limit and creates at the press, not at 860. The length is five item heights:
        // 5 × 9 = 45 points, or 0.45 s.
        drag.change({850, 40}, {860, 40}, none);
        // 50 points to the right and 20 up from the press: 0.5 s and 10 units.
        drag.change({850, 40}, {900, 20}, none);
        drag.end({900, 20}, none);
        if (empty)
            EXPECT_EQ(recorder.edits(),
                (QStringList{"began", "create 8.5 80 0.45", "move {new} 0.5 10", "ended New Event"}));
        else
            EXPECT_EQ(recorder.edits(), (QStringList{"select {}"})) << "a band that meets no card";
    }
}

TEST(ContainerDrag, CommandPressOnAFoldedEventShowsGhostsUntilTheRelease)
{
    ContainerRecorder recorder;
    ContainerDrag drag;
    ContainerInputs inputs = traceInputs();
    drag.setInputs(inputs, recorder.callbacks());
    // Only a press: the ghosts must appear before any movement or release.
    drag.change({650, 94}, {650, 94}, shiftCommand);
    // Guards the dereference below.
    ASSERT_TRUE(drag.ghostSelection());
    // Names the folded event; the flag is true for this press with Shift held as well as Command.
    EXPECT_EQ(*drag.ghostSelection(), (ContainerDrag::GhostSelection{"f", true}));
    drag.end({650, 94}, shiftCommand);
    EXPECT_FALSE(drag.ghostSelection());
}

// Mended: an edit drag left open by a lost release used to go on with the next gesture's points,
// its first delta the whole jump and one undo group over both.
TEST(ContainerDrag, APressFindingAnOpenEditEndsItOnce)
{
    ContainerRecorder recorder;
    ContainerDrag drag;
    ContainerInputs inputs = traceInputs();
    inputs.selection = {"a"};
    drag.setInputs(inputs, recorder.callbacks());
    // a is selected already, so this press reports nothing and the log opens with "began".
    drag.change({150, 96}, {150, 96}, none);
    drag.change({150, 96}, {160, 96}, none);
    drag.change({150, 96}, {170, 96}, none);
    // No release: the next press starts elsewhere.
    drag.change({350, 120}, {350, 120}, none);
    drag.change({350, 120}, {360, 120}, none);
    drag.change({350, 120}, {370, 120}, none);
    drag.end({370, 120}, none);
    // The selection of r appears twice because nothing hands it back here: the inputs still hold a
    // when the drag starts, so r is selected again. The range's distance is 0.2, counted from its
    // own press.
    EXPECT_EQ(recorder.edits(),
        (QStringList{"began", "move {a} 0.2 0", "ended Move", "select {r}", "select {r}", "began",
            "moveRange {r} 0.2 0", "ended Move"}));

    ContainerRecorder lost;
    ContainerDrag abandoned;
    abandoned.setInputs(inputs, lost.callbacks());
    // A resize that has begun but not yet moved anything, so its log holds only the two brackets.
    abandoned.change({150, 96}, {150, 96}, fn);
    abandoned.change({150, 96}, {160, 96}, fn);
    abandoned.abandon();
    // The second call finds nothing open and must not report another end.
    abandoned.abandon();
    EXPECT_EQ(lost.edits(), (QStringList{"began", "ended Resize"}));
    EXPECT_EQ(abandoned.kind(), ContainerDrag::Kind::none);
}

TEST(ContainerDrag, CursorKinds)
{
    ContainerDrag drag;
    ContainerInputs inputs = traceInputs();
    // Asking for a cursor changes nothing, so empty callbacks will do.
    drag.setInputs(inputs, {});
    using Kind = ContainerDrag::ResizeCursorKind;
    // Three points inside the right edge at 200, close enough to grab it.
    EXPECT_EQ(drag.cursorKind(QPointF(197, 96), none), Kind::duration);
    EXPECT_EQ(drag.cursorKind(QPointF(350, 82), none), Kind::secondValue);
    EXPECT_EQ(drag.cursorKind(QPointF(150, 96), none), Kind::none);
    // With fn the whole card resizes, so the cursor changes in its middle too.
    EXPECT_EQ(drag.cursorKind(QPointF(150, 96), fn), Kind::duration);
    // No pointer position means no cursor, whatever keys are held.
    EXPECT_EQ(drag.cursorKind(std::nullopt, fn), Kind::none);
    // With a fixed width there is no duration to change, so even fn gives no resize cursor.
    inputs.config.fixedEventWidth = true;
    drag.setInputs(inputs, {});
    EXPECT_EQ(drag.cursorKind(QPointF(150, 96), fn), Kind::none);
}

TEST(ContainerDrag, DoubleClickOnEmptySpaceCreatesFiveItemHeights)
{
    ContainerRecorder recorder;
    ContainerDrag drag;
    // No events at all, so the double click surely falls on empty space.
    ContainerInputs inputs;
    inputs.geometry = containerTestGeometry();
    inputs.config = traceConfig();
    drag.setInputs(inputs, recorder.callbacks());
    // 250 points are 2.5 s, and 50 from the top of 200 leaves 150 points, or 75 units. An item is
    // the bar of 8 plus 1, so five of them make 45 points, or 0.45 s.
    drag.doubleClick({250, 50});
    EXPECT_EQ(recorder.edits(), (QStringList{"began", "create 2.5 75 0.45", "ended New Event"}));
}

} // namespace
