// canvas.layout, app.activate, ui.click, ui.drag and ui.menus under Xvfb: the posted events a recording widget
// receives (types, click counts, positions, modifiers, pauses), the press's grab through a drag, a
// context menu that holds the answer until it closes, and the refusals in their order.
#include "ScriptingReplies.h"

#include <TesselApp/Scripting/Views/ApplicationWindowList.h>
#include <TesselApp/Scripting/Views/ScriptingPointerCommands.h>

#include <Container/CanvasProbeRegistry.h>
#include <Values/CanvasProbe.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

namespace {

// One mouse event as the widget got it, with the position in the widget's own coordinates.
struct Received
{
    QEvent::Type type;
    QPointF position;
    Qt::MouseButtons buttons;
    // Nullopt means that no override was set at all, which differs from an override that holds no
    // modifiers.
    std::optional<Qt::KeyboardModifiers> modifiers;
    // Milliseconds on the recorder's clock. The tests use differences between two events, so the
    // clock's starting point does not matter.
    qint64 at;
};

/// Records every mouse event it is given, with the modifier override at that moment.
class Recorder : public QWidget
{
public:
    explicit Recorder(QWidget *parent)
        : QWidget(parent)
    {
        clock.start();
    }
    QList<Received> events;
    QElapsedTimer clock;
    // Joins the events in arrival order, so a double click reads "press release double release".
    // The last branch can stand for a move because record is reached from just four handlers, and
    // the other three are named before it.
    QString types() const
    {
        QStringList out;
        for (const Received &r : events)
            out << (r.type == QEvent::MouseButtonPress      ? "press"
                    : r.type == QEvent::MouseButtonRelease  ? "release"
                    : r.type == QEvent::MouseButtonDblClick ? "double"
                                                            : "move");
        return out.join(u' ');
    }

protected:
    // The override is read during delivery because the command clears it before it answers.
    // QWidget's own handlers are not called, as they would ignore the event and let it travel on
    // to the parent.
    void record(QMouseEvent *event)
    {
        events << Received{
            event->type(), event->position(), event->buttons(), CanvasProbe::modifierOverride(), clock.elapsed()};
    }
    void mousePressEvent(QMouseEvent *event) override { record(event); }
    void mouseReleaseEvent(QMouseEvent *event) override { record(event); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { record(event); }
    void mouseMoveEvent(QMouseEvent *event) override { record(event); }
};

/// Opens a menu on the right button, as an event's context menu does.
class MenuOwner : public QWidget
{
public:
    using QWidget::QWidget;
    bool closed = false;
    // Stays -1 until the timer has run, so a menu that never opened fails the lower bound in the
    // right-click test.
    qint64 closedAt = -1;
    QElapsedTimer clock;

protected:
    // exec runs a nested event loop and returns after the menu has closed, so closed turns true
    // later than closedAt is set. The menu can live on the stack for the same reason.
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu menu;
        menu.addAction("Delete");
        // The timer has to be armed before exec, which would otherwise never get its close. Having
        // the menu as context drops the timer if the menu is destroyed first.
        QTimer::singleShot(250, &menu, [&] {
            closedAt = clock.elapsed();
            menu.close();
        });
        menu.exec(event->globalPos());
        closed = true;
    }
};

} // namespace

// Calls go through the registry as JSON text, and the answers are compared as text. The two
// children do not overlap: the recorder covers y 100 to 199 of the window and the menu owner y 300
// to 399, so a point reaches one or the other.
class ScriptingPointerCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptingPointerCommands::registerInto(registry);
        window.setGeometry(50, 60, 500, 400);
        // The window is the parent of both children and deletes them, so the raw pointers below
        // own nothing.
        recorder = new Recorder(&window);
        recorder->setGeometry(100, 100, 200, 100);
        menuOwner = new MenuOwner(&window);
        menuOwner->setGeometry(0, 300, 200, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        number = QString::number(window.winId());
        // Read once the window is exposed, because the margins of the frame are not settled before
        // a window is shown.
        offset = ApplicationWindowList::frameOffset(window);
    }
    // Success comes back as JSON with its keys in alphabetical order, a refusal as its code and
    // message, such as "-32000 No such window". The default parameters suit methods that take
    // none.
    std::string call(const QString &method, const QString &parameters = QStringLiteral("{}"))
    {
        return ScriptingTesting::call(registry, method, parameters);
    }
    /// A point of the recorder as the commands take it, from the window frame's top left.
    QPointF framePoint(QPointF inRecorder) const { return inRecorder + QPointF(100, 100) + QPointF(offset); }

    ScriptCommandRegistry registry;
    QWidget window;
    Recorder *recorder = nullptr;
    MenuOwner *menuOwner = nullptr;
    QString number;
    // The distance from the frame's top left to the window's own area. It is added to local points
    // because the commands count from the frame.
    QPoint offset;
};

TEST_F(ScriptingPointerCommandsTest, ClicksArriveAsAPersonsWithTheirCountsAndPauses)
{
    // The recorder stands at (100, 100), so this is (120, 130) in the window plus the frame
    // offset. Getting (20, 30) back in the events proves the whole conversion.
    const QPointF at = framePoint({20, 30});
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(call("ui.click",
                  QStringLiteral(R"({"window":%1,"x":%2,"y":%3,"count":2})").arg(number).arg(at.x()).arg(at.y())),
        R"({"clicked":true})");
    // The gaps between the four events add up to 100 ms (30, 40 and 30), so the bound also
    // requires a wait outside them before the answer.
    EXPECT_GE(took.elapsed(), 140);
    EXPECT_EQ(recorder->types(), "press release double release");
    ASSERT_EQ(recorder->events.size(), 4);
    for (const Received &r : recorder->events) {
        EXPECT_EQ(r.position, QPointF(20, 30));
        // The expected value is an override that is present but empty; nullopt would fail here.
        EXPECT_EQ(r.modifiers, Qt::KeyboardModifiers()) << "an empty override while the click runs";
    }
    // Down, up, down, up at 30 and 40 ms, with room for a loaded machine.
    const int pauses[] = {30, 40, 30};
    for (int i = 0; i < 3; ++i) {
        // Gap 0 is the first hold, gap 1 the pause between the clicks and gap 2 the second hold.
        // With the tolerances a 30 ms pause may measure from 25 up to just under 180 ms.
        const qint64 gap = recorder->events[i + 1].at - recorder->events[i].at;
        EXPECT_GE(gap, pauses[i] - 5) << i;
        EXPECT_LT(gap, pauses[i] + 150) << i;
    }
    // An override left in place would still be read after the click is over, so the command has to
    // clear it before it answers.
    EXPECT_EQ(CanvasProbe::modifierOverride(), std::nullopt);

    // A count below 2 is one click; unknown names and other elements do not count as modifiers.
    for (const char *count : {"0", "-3"}) {
        // Without clearing, the previous click's events would stand in front of this one's.
        recorder->events.clear();
        call("ui.click",
            QStringLiteral(R"({"window":%1,"x":%2,"y":%3,"count":%4})").arg(number).arg(at.x()).arg(at.y()).arg(count));
        EXPECT_EQ(recorder->types(), "press release") << count;
    }
    recorder->events.clear();
    took.restart();
    // The unknown name, the number and the repeated "shift" are passed over without a refusal,
    // which leaves Shift alone.
    call("ui.click",
        QStringLiteral(R"({"window":%1,"x":%2,"y":%3,"modifiers":["shift","hyper",3,"shift"]})")
            .arg(number)
            .arg(at.x())
            .arg(at.y()));
    EXPECT_GE(took.elapsed(), 165) << "a modified click waits 100 ms more";
    ASSERT_EQ(recorder->types(), "press release");
    EXPECT_EQ(recorder->events[0].modifiers, Qt::ShiftModifier);
    EXPECT_EQ(recorder->events[0].modifiers, Qt::ShiftModifier);
    EXPECT_EQ(CanvasProbe::modifierOverride(), std::nullopt);
}

// The press opens a menu whose exec blocks its handler, and the command must not answer until that
// handler has come back. The count of 2 is sent along to show that it does not disturb this.
TEST_F(ScriptingPointerCommandsTest, ARightClickAnswersOnceItsMenuHasClosed)
{
    // Started before the click, so closedAt measures from it. The 250 ms timer then gives at least
    // 240 with some room for timer rounding.
    menuOwner->clock.start();
    // Local (50, 350) falls inside the menu owner, at its own (50, 50).
    const QPointF at = QPointF(50, 350) + QPointF(offset);
    EXPECT_EQ(call("ui.click",
                  QStringLiteral(R"({"window":%1,"x":%2,"y":%3,"right":true,"count":2})")
                      .arg(number)
                      .arg(at.x())
                      .arg(at.y())),
        R"({"clicked":true})");
    EXPECT_TRUE(menuOwner->closed);
    EXPECT_GE(menuOwner->clock.elapsed(), menuOwner->closedAt);
    EXPECT_GE(menuOwner->closedAt, 240);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The way is 240 across and 48 down in 12 steps, which makes 20 and 4 a step; move 3 is at (70,
// 22). The recorder is 200 wide, so from move 10, at x 210, the moves lie outside it and reach it
// through the grab alone.
TEST_F(ScriptingPointerCommandsTest, DragsStepToTheirEndAndKeepThePressGrab)
{
    const QPointF from = framePoint({10, 10});
    // The end lies outside the recorder: the press's grab still brings it every move.
    const QPointF to = framePoint({250, 58});
    const std::string answer = call("ui.drag",
        QStringLiteral(R"({"window":%1,"x0":%2,"y0":%3,"x1":%4,"y1":%5,"modifiers":["option"]})")
            .arg(number)
            .arg(from.x())
            .arg(from.y())
            .arg(to.x())
            .arg(to.y()));
    const ScriptValue result = ScriptValue::parse(QByteArray::fromStdString(answer));
    ASSERT_EQ(result["dragged"], ScriptValue(true)) << answer;
    // No step count is given in this call, so 12 is the default, with one measured time for each
    // step.
    ASSERT_EQ(result["stepMs"]->arrayElements()->size(), 12u);
    for (const ScriptValue &ms : *result["stepMs"]->arrayElements()) {
        EXPECT_GE(*ms.doubleValue(), 14);
        EXPECT_LT(*ms.doubleValue(), 200);
    }
    // The press, 12 moves and the release. With the press at index 0, the index of a move is also
    // its step number in the loop below.
    ASSERT_EQ(recorder->events.size(), 14);
    EXPECT_EQ(recorder->events.first().type, QEvent::MouseButtonPress);
    EXPECT_EQ(recorder->events.last().type, QEvent::MouseButtonRelease);
    for (int k = 1; k <= 12; ++k) {
        const Received &move = recorder->events[k];
        EXPECT_EQ(move.type, QEvent::MouseMove);
        EXPECT_EQ(move.buttons, Qt::LeftButton);
        // The name "option" in the parameters stands for Qt's Alt modifier.
        EXPECT_EQ(move.modifiers, Qt::AltModifier);
        EXPECT_NEAR(move.position.x(), 10 + 240.0 * k / 12, 1e-9) << k;
        EXPECT_NEAR(move.position.y(), 10 + 48.0 * k / 12, 1e-9) << k;
    }
    // The release has to land exactly on the end point, where the moves are allowed a tiny
    // rounding difference.
    EXPECT_EQ(recorder->events.last().position, QPointF(250, 58));
    EXPECT_EQ(CanvasProbe::modifierOverride(), std::nullopt);

    recorder->events.clear();
    call("ui.drag",
        QStringLiteral(R"({"window":%1,"x0":%2,"y0":%3,"x1":%4,"y1":%5,"steps":1})")
            .arg(number)
            .arg(from.x())
            .arg(from.y())
            .arg(to.x())
            .arg(to.y()));
    EXPECT_EQ(recorder->types(), "press move release");
}

// Most rows break more than one rule, so the answer shows which check comes first: the window, the
// coordinates in order, the point's place, then the options. For a drag the start point is tested
// against the window before the end is even read, so a missing x1 does not show when y0 is -1.
TEST_F(ScriptingPointerCommandsTest, RefusalsComeInParameterOrderAndPostNothing)
{
    // Points are limited by the frame and not by the window's own area. The far edge itself still
    // counts: the width is accepted at the end of the test, the width plus 0.5 is refused.
    const QSize frame = window.frameGeometry().size();
    QWidget closed;
    closed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&closed));
    // The number is taken while the window is shown. The widget still exists after hide, so the
    // refusal rests on its not being visible.
    const QString gone = QString::number(closed.winId());
    closed.hide();
    const struct
    {
        const char *method;
        QString parameters;
        const char *answer;
    } cases[] = {
        {"ui.click", R"({"window":3.5,"x":"a"})", "-32602 'window' must be a window number"},
        {"ui.click", QStringLiteral(R"({"window":%1,"x":1,"y":1})").arg(gone), "-32000 No such window"},
        {"ui.click", QStringLiteral(R"({"window":%1,"y":"a"})").arg(number), "-32602 'x' must be a number"},
        {"ui.click", QStringLiteral(R"({"window":%1,"x":1})").arg(number), "-32602 'y' must be a number"},
        {"ui.click", QStringLiteral(R"({"window":%1,"x":%2,"y":1})").arg(number).arg(frame.width() + 0.5),
            "-32602 The point is outside the window"},
        {"ui.click", QStringLiteral(R"({"window":%1,"x":1,"y":-1})").arg(number),
            "-32602 The point is outside the window"},
        {"ui.click", QStringLiteral(R"({"window":%1,"x":1,"y":1,"count":1.5,"right":1})").arg(number),
            "-32602 'count' must be a whole number"},
        {"ui.click", QStringLiteral(R"({"window":%1,"x":1,"y":1,"right":1,"modifiers":["shift"]})").arg(number),
            "-32602 'right' must be true or false"},
        {"ui.drag", QStringLiteral(R"({"window":%1,"x0":1,"y0":1,"y1":1})").arg(number),
            "-32602 'x1' must be a number"},
        {"ui.drag", QStringLiteral(R"({"window":%1,"x0":1,"y0":-1,"y1":"a"})").arg(number),
            "-32602 The point is outside the window"},
        {"ui.drag", QStringLiteral(R"({"window":%1,"x0":1,"y0":1,"x1":1,"y1":1,"steps":"2"})").arg(number),
            "-32602 'steps' must be a whole number"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(call(c.method, c.parameters), c.answer) << c.parameters.toStdString();
        // Some rows name modifiers and are refused all the same, so a refusal must not leave an
        // override behind.
        EXPECT_EQ(CanvasProbe::modifierOverride(), std::nullopt) << c.parameters.toStdString();
    }
    // Posted events arrive when the event loop runs, so an empty list would prove nothing without
    // this wait.
    QTest::qWait(50);
    EXPECT_TRUE(recorder->events.isEmpty());
    // Both far edges of the frame are on it.
    EXPECT_EQ(call("ui.click",
                  QStringLiteral(R"({"window":%1,"x":%2,"y":%3})").arg(number).arg(frame.width()).arg(frame.height())),
        R"({"clicked":true})");
}

// The single & marks the letter and leaves the title, so "Save &As" reads "Save As" with the
// letter "a" in lower case. A doubled && is a plain ampersand and gives no letter. Disabled
// actions are listed, while separators and invisible actions are left out.
TEST_F(ScriptingPointerCommandsTest, MenusReadAsAssistiveToolsReadThemWithTheirLetters)
{
    QMainWindow main;
    QMenu *file = main.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("Save &As"))->setEnabled(false);
    file->addSeparator();
    file->addAction(QStringLiteral("&Hidden"))->setVisible(false);
    file->addMenu(QStringLiteral("Lin&ks"))->addAction(QStringLiteral("A&&B"));
    // A menu with no actions still counts as a submenu, with an empty list of entries.
    main.menuBar()->addMenu(QStringLiteral("Help"));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_EQ(call("ui.menus", QStringLiteral(R"({"window":%1})").arg(main.winId())),
        R"([{"enabled":true,"entries":[)"
        R"({"enabled":false,"entries":[],"mnemonic":"a","submenu":false,"title":"Save As"},)"
        R"({"enabled":true,"entries":[{"enabled":true,"entries":[],"mnemonic":"","submenu":false,"title":"A&B"}],)"
        R"("mnemonic":"k","submenu":true,"title":"Links"}],"mnemonic":"f","submenu":true,"title":"File"},)"
        R"({"enabled":true,"entries":[],"mnemonic":"","submenu":true,"title":"Help"}])");
    // A window without a bar answers none; a window that is no number is refused.
    EXPECT_EQ(call("ui.menus", QStringLiteral(R"({"window":%1})").arg(number)), "[]");
    EXPECT_EQ(call("ui.menus", R"({"window":"a"})"), "-32602 'window' must be a window number");
}

// The order must come from the positions. The canvases are registered in exactly the reverse of
// the expected order, and their pixelsPerSecond of 1, 2 and 3 tell them apart in the answer.
TEST_F(ScriptingPointerCommandsTest, CanvasLayoutListsShownCanvasesTopThenLeftAndActivateAnswers)
{
    QWidget *upperRight = new QWidget(&window);
    upperRight->setGeometry(300, 10, 100, 50);
    QWidget *upperLeft = new QWidget(&window);
    upperLeft->setGeometry(200, 10, 60, 50);
    QWidget *lower = new QWidget(&window);
    lower->setGeometry(10, 5 + 200, 80, 40);
    QWidget hiddenWindow;
    // Its window is never shown, so the canvas registered with the value 4 must not appear.
    QWidget *hidden = new QWidget(&hiddenWindow);
    // Qt keeps a child hidden when it is added to a window that is already visible, so these need
    // a show of their own.
    for (QWidget *w : {lower, upperRight, upperLeft})
        w->show();
    // Builds a provider that makes a fresh snapshot whenever it is called. The value is captured
    // by copy because the provider outlives this call.
    const auto snapshot = [](double pps) {
        return [pps] {
            CanvasProbe::Snapshot s;
            s.interactive = true;
            s.pixelsPerSecond = pps;
            s.valueLower = -60;
            s.valueUpper = 6;
            // The last two values come back as folded (false) and selected (true).
            s.events = {CanvasProbe::Event{"E1", QRectF(1, 2, 3, 4), false, true}};
            return s;
        };
    };
    CanvasProbeRegistry::add(lower, snapshot(1));
    CanvasProbeRegistry::add(upperRight, snapshot(2));
    CanvasProbeRegistry::add(upperLeft, snapshot(3));
    CanvasProbeRegistry::add(hidden, snapshot(4));
    const int x = offset.x();
    const int y = offset.y();
    const QString event = R"("events":[{"folded":false,"id":"E1","rect":[1,2,3,4],"selected":true}])";
    const QString report = R"({%1,"frame":[%2,%3,%4,%5],"interactive":true,"pixelsPerSecond":%6,)"
                           R"("valueHigh":6,"valueLow":-60,"window":%7})";
    // Each arg call fills the lowest placeholder left, so the values must follow in number order.
    // The events text can go in first because it holds no placeholder of its own.
    const std::string expected = (u'[' + report.arg(event).arg(200 + x).arg(10 + y).arg(60).arg(50).arg(3).arg(number)
        + u',' + report.arg(event).arg(300 + x).arg(10 + y).arg(100).arg(50).arg(2).arg(number) + u','
        + report.arg(event).arg(10 + x).arg(205 + y).arg(80).arg(40).arg(1).arg(number) + u']')
                                     .toStdString();
    EXPECT_EQ(call("canvas.layout"), expected);
    // Deleting the widgets has to be enough for the registry to stop reporting them, as nothing is
    // unregistered by hand. It also takes them out of the window, which then does not delete them
    // again.
    delete upperLeft;
    delete upperRight;
    delete lower;
    EXPECT_EQ(call("canvas.layout"), "[]");

    EXPECT_EQ(call("app.activate"), R"({"active":true})");
    EXPECT_EQ(call("app.activate"), R"({"active":true})") << "already active";
}
