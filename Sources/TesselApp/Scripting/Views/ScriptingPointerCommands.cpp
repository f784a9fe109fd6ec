/*
 * Lets scripts act as a pointer inside the application's own windows, and read the canvases and
 * menus they aim at. A click or drag finds and raises its window, checks its numbers, turns frame
 * points into window points, sets the modifier override, then posts press, moves and release with
 * short sleeps between them. The sleeps hand the main thread back to its event loop so that it can
 * handle what was posted. A window may close meanwhile, so it is held through a QPointer and
 * tested again before it is used after a sleep.
 */
#include "TesselApp/Scripting/Views/ScriptingPointerCommands.h"

#include "TesselApp/Scripting/Views/ApplicationWindowList.h"

#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptThreads.h>

#include <Container/CanvasProbeRegistry.h>
#include <Menus/MenuMnemonics.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <chrono>
#include <cmath>

using Parameter = ScriptCommandRegistry::Parameter;

namespace {

// Milliseconds. A plain click takes at least 30 + 40 = 70, and a drag with the default 12 steps 30
// + 12 × 16 + 40 = 262, plus whatever handling the events costs.
constexpr int pressPause = 30;
constexpr int releasePause = 40;
constexpr int stepPause = 16;
constexpr int modifiedClickPause = 100;
constexpr int popupPoll = 10;
constexpr int defaultSteps = 12;

/// Clears the modifier override however the command ends.
class OverrideScope
{
public:
    // An empty set of modifiers is still an override, so a plain click does not pick up keys that
    // are held down; std::nullopt in the destructor is what removes it.
    explicit OverrideScope(Qt::KeyboardModifiers modifiers) { CanvasProbe::setModifierOverride(modifiers); }
    ~OverrideScope() { CanvasProbe::setModifierOverride(std::nullopt); }
    OverrideScope(const OverrideScope &) = delete;
    OverrideScope &operator=(const OverrideScope &) = delete;
};

ScriptValue rectValue(const QRectF &rect)
{
    return ScriptValue(ScriptValue::Array{rect.x(), rect.y(), rect.width(), rect.height()});
}

/// The press of a double click as the window system reports it: windows take it for the grab that
/// the release needs, and hand widgets only the double click that follows.
class DoubleClickPress final : public QMouseEvent
{
public:
    using QMouseEvent::QMouseEvent;
    // The flag is a protected member of Qt's event class, so it takes a subclass to set it.
    void markDoubleClick() { m_doubleClick = 1; }
};

/// Milliseconds since boot, as the platform's own input events count them.
qint64 uptimeMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Both parts are brought to whole milliseconds: 12 s and 345,678,901 ns give 12,345.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The active window wins outright. Otherwise the first visible document window is returned as soon
// as the walk meets it, and `any`, the first other visible window, serves when there is none. Null
// means that nothing suitable is shown.
QWidget *windowToActivate()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    QWidget *any = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (!window->isVisible() || type == Qt::Popup || type == Qt::ToolTip)
            continue;
        if (window->inherits("TesselMainWindow"))
            return window;
        if (any == nullptr)
            any = window;
    }
    return any;
}

} // namespace

void ScriptingPointerCommands::activateApplication()
{
    // Activation is a request that the window system may grant later, so a caller that needs the
    // result has to wait for it, as `app.activate` does.
    QWidget *window = windowToActivate();
    if (window == nullptr)
        return;
    window->raise();
    window->activateWindow();
}

// A missing or non-integer number is an invalid parameter, a number without a visible window a
// failure. The reference holds only until the event loop runs again, so `click` and `drag` put it
// in a QPointer at once.
QWidget &ScriptingPointerCommands::mouseWindow(const ScriptValue &parameters)
{
    const std::optional<ScriptValue> member = parameters[QStringLiteral("window")];
    const std::optional<std::int64_t> number = member ? member->intValue() : std::nullopt;
    if (!number)
        throw ScriptError::invalidParams(QStringLiteral("'window' must be a window number"));
    QWidget *window = ApplicationWindowList::windowNumbered(*number);
    if (window == nullptr || !window->isVisible())
        throw ScriptError::failed(QStringLiteral("No such window"));
    // A window that is already active is left as it is, so a series of clicks does not raise it
    // again.
    if (QApplication::activeWindow() != window) {
        window->raise();
        window->activateWindow();
    }
    return *window;
}

double ScriptingPointerCommands::number(const ScriptValue &parameters, const QString &key)
{
    const std::optional<ScriptValue> member = parameters[key];
    // A missing member and one that is not a number end in the same error.
    const std::optional<double> value = member ? member->doubleValue() : std::nullopt;
    if (!value)
        throw ScriptError::invalidParams(QStringLiteral("'%1' must be a number").arg(key));
    return *value;
}

QPointF ScriptingPointerCommands::mousePoint(const QWidget &window, double x, double y)
{
    const QSize frame = window.frameGeometry().size();
    // Comparisons with NaN are false, so without the isfinite tests a NaN would pass the range
    // check.
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || y < 0 || x > frame.width() || y > frame.height())
        throw ScriptError::invalidParams(QStringLiteral("The point is outside the window"));
    // With a frame offset of (4, 30) the script point (100, 50) becomes (96, 20). A point on the
    // title bar, such as (10, 10), becomes (6, -20): valid, but above the window's own area.
    return QPointF(x, y) - QPointF(ApplicationWindowList::frameOffset(window));
}

Qt::KeyboardModifiers ScriptingPointerCommands::mouseModifiers(const ScriptValue &parameters)
{
    Qt::KeyboardModifiers modifiers;
    const std::optional<ScriptValue> list = parameters[QStringLiteral("modifiers")];
    // Anything but an array counts as no modifiers rather than as an error.
    if (!list || !list->isArray())
        return modifiers;
    for (const ScriptValue &element : *list->arrayElements()) {
        // Names add up and repeats change nothing: shift with command gives Shift and Control. The
        // names control and function end in the same Meta flag.
        const QStringView name = element.stringView();
        if (name == u"shift")
            modifiers |= Qt::ShiftModifier;
        else if (name == u"option")
            modifiers |= Qt::AltModifier;
        else if (name == u"command")
            modifiers |= Qt::ControlModifier;
        else if (name == u"control" || name == u"function")
            modifiers |= Qt::MetaModifier;
    }
    return modifiers;
}

// Queues the event and returns; it is handled once the main thread is back in its event loop,
// which is why callers sleep after posting. `button` is the one that changed and `buttons` are
// those held afterwards, so a release passes NoButton for the latter and a move passes NoButton
// for the former.
void ScriptingPointerCommands::post(QWidget &window, QEvent::Type type, Qt::MouseButton button,
    Qt::MouseButtons buttons, QPointF point, Qt::KeyboardModifiers modifiers)
{
    // Events are posted to the native window, so a widget without one has no queue to take them
    // and nothing is sent.
    QWindow *handle = window.windowHandle();
    if (handle == nullptr)
        return;
    const QPointF global(window.mapToGlobal(point));
    const auto stamped = [](QMouseEvent *event) {
        // Uses the same clock as real input, so that time differences between posted and real
        // events make sense.
        event->setTimestamp(quint64(uptimeMilliseconds()));
        return event;
    };
    // The window dispatches each to the widget under the point, keeping the press's grab for the
    // moves and the release.
    if (type == QEvent::MouseButtonDblClick) {
        // This press has to be queued ahead of the double click below. The point serves as both
        // local and scene position, which are the same for the window itself.
        auto *press = new DoubleClickPress(QEvent::MouseButtonPress, point, point, global, button, buttons, modifiers);
        press->markDoubleClick();
        QCoreApplication::postEvent(handle, stamped(press));
    }
    // Qt owns a posted event and deletes it after delivery, so it must be on the heap and must not
    // be touched afterwards.
    QCoreApplication::postEvent(
        handle, stamped(new QMouseEvent(type, point, point, global, button, buttons, modifiers)));
}

// Event rectangles are relative to their canvas, and the canvas frame to its window, so the
// origins add up: an event at (50, 10) in a canvas at (20, 100) starts at (70, 110).
ScriptValue ScriptingPointerCommands::canvasLayout()
{
    ScriptValue::Array out;
    for (const CanvasProbe::Canvas &canvas : CanvasProbeRegistry::canvases()) {
        ScriptValue::Array events;
        events.reserve(std::size_t(canvas.snapshot.events.size()));
        for (const CanvasProbe::Event &event : canvas.snapshot.events)
            events.push_back(ScriptValue{{"id", event.id}, {"rect", rectValue(event.rect)}, {"folded", event.folded},
                {"selected", event.selected}});
        out.push_back(ScriptValue{{"window", static_cast<double>(canvas.windowNumber)},
            {"frame", rectValue(canvas.frame)}, {"interactive", canvas.snapshot.interactive},
            {"pixelsPerSecond", canvas.snapshot.pixelsPerSecond}, {"valueLow", canvas.snapshot.valueLower},
            {"valueHigh", canvas.snapshot.valueUpper}, {"events", ScriptValue(std::move(events))}});
    }
    return ScriptValue(std::move(out));
}

// The parameters come by value because the coroutine still needs them after its first suspension,
// when the caller's object may be gone.
ScriptTask ScriptingPointerCommands::click(ScriptValue parameters)
{
    co_await ScriptThreads::mainThread();
    // The window is looked up and raised before the coordinates are read, so a bad point throws
    // with the window already in front but before any mouse event is posted.
    QPointer<QWidget> window(&mouseWindow(parameters));
    const double x = number(parameters, QStringLiteral("x"));
    const double y = number(parameters, QStringLiteral("y"));
    const QPointF point = mousePoint(*window, x, y);
    const Qt::KeyboardModifiers modifiers = mouseModifiers(parameters);
    // Lives in the coroutine frame, so the override lasts across the sleeps below and is cleared
    // on return and on a throw alike.
    const OverrideScope scope(modifiers);
    // Zero and negative counts become 1. A right click does not use the count.
    const std::int64_t count = std::max<std::int64_t>(parameters.optionalInt(QStringLiteral("count")).value_or(1), 1);
    const bool right = parameters.optionalBool(QStringLiteral("right")).value_or(false);

    if (right) {
        post(*window, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, point, modifiers);
        // The press must be handled first: until then there is no menu, and the popup test below
        // would end at once.
        co_await ScriptThreads::sleepFor(pressPause);
        // A context menu's own loop runs until it closes; the release waits for that.
        while (QApplication::activePopupWidget() != nullptr)
            co_await ScriptThreads::sleepFor(popupPoll);
        // The chosen menu item may have closed the window. Then there is nothing to release, and
        // the click still counts as done.
        if (window)
            post(*window, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, point, modifiers);
        co_return ScriptValue{{"clicked", true}};
    }
    // For a count of 2 the window gets press, release, flagged press, double click, release. A
    // third click starts with a plain press again.
    for (std::int64_t i = 1; i <= count; ++i) {
        if (!window)
            throw ScriptError::failed(QStringLiteral("No such window"));
        // Posted events get no double-click detection of their own.
        post(*window, i == 2 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton,
            point, modifiers);
        // Lets the press be handled before the release is posted; its handler may close the
        // window, hence the second test.
        co_await ScriptThreads::sleepFor(pressPause);
        if (!window)
            throw ScriptError::failed(QStringLiteral("No such window"));
        post(*window, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, point, modifiers);
        co_await ScriptThreads::sleepFor(releasePause);
    }
    // Keeps the override standing a little longer, for canvases that read the modifiers after the
    // release was handled. A double click with shift thus takes at least 2 × 70 + 100 = 240 ms.
    if (modifiers != Qt::NoModifier)
        co_await ScriptThreads::sleepFor(modifiedClickPause);
    co_return ScriptValue{{"clicked", true}};
}

// Both end points are checked before the press is posted, so a bad end point cannot leave a button
// held down. The window closing midway throws, and the press then gets no release.
ScriptTask ScriptingPointerCommands::drag(ScriptValue parameters)
{
    co_await ScriptThreads::mainThread();
    QPointer<QWidget> window(&mouseWindow(parameters));
    const double x0 = number(parameters, QStringLiteral("x0"));
    const double y0 = number(parameters, QStringLiteral("y0"));
    const QPointF start = mousePoint(*window, x0, y0);
    const double x1 = number(parameters, QStringLiteral("x1"));
    const double y1 = number(parameters, QStringLiteral("y1"));
    const QPointF end = mousePoint(*window, x1, y1);
    const Qt::KeyboardModifiers modifiers = mouseModifiers(parameters);
    const std::optional<std::int64_t> steps = parameters.optionalInt(QStringLiteral("steps"));
    // Zero and negative steps become 1, which is a single move straight to the end.
    const std::int64_t n = steps ? std::max<std::int64_t>(*steps, 1) : defaultSteps;

    const OverrideScope scope(modifiers);
    post(*window, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, start, modifiers);
    co_await ScriptThreads::sleepFor(pressPause);
    // One entry per move: the time from one posting to the next, so values well above the 16 ms
    // pause show that the main thread was busy.
    ScriptValue::Array stepMs;
    stepMs.reserve(std::size_t(n));
    QElapsedTimer clock;
    clock.start();
    qint64 t = clock.nsecsElapsed();
    for (std::int64_t k = 1; k <= n; ++k) {
        if (!window)
            throw ScriptError::failed(QStringLiteral("No such window"));
        const double f = double(k) / double(n);
        // Step 3 of 12 from (0, 0) to (100, 40) has f = 0.25 and lands on (25, 10). The last step
        // takes `end` itself, so rounding cannot put the last move and the release at different
        // points.
        const QPointF at = k == n ? end : start + (end - start) * f;
        post(*window, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, at, modifiers);
        co_await ScriptThreads::sleepFor(stepPause);
        const qint64 now = clock.nsecsElapsed();
        // Nanoseconds to milliseconds: 17,500,000 becomes 17.5.
        stepMs.emplace_back(double(now - t) / 1e6);
        t = now;
    }
    if (!window)
        throw ScriptError::failed(QStringLiteral("No such window"));
    post(*window, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, end, modifiers);
    co_await ScriptThreads::sleepFor(releasePause);
    // The override is cleared when the coroutine ends, so the sleep before this lets the release
    // be handled under it.
    co_return ScriptValue{{"dragged", true}, {"stepMs", ScriptValue(std::move(stepMs))}};
}

namespace {

/// The entries of a menu bar or menu as read out, each with its Alt letter ("" when it has none)
/// and, `depth` levels down, the entries of its submenu.
ScriptValue menuEntries(const QWidget &menu, int depth)
{
    ScriptValue::Array entries;
    for (QAction *action : menu.actions()) {
        // Separators, hidden actions and actions without text are left out, so positions in the
        // result may differ from those in the menu.
        if (action->isSeparator() || !action->isVisible() || action->text().isEmpty())
            continue;
        const QChar letter = MenuMnemonics::of(action->text());
        QMenu *submenu = action->menu();
        // A submenu below the depth limit still has `submenu` true but an empty `entries`.
        // Starting at 3, the bar's own entries are read at 3 and the deepest ones at 0.
        entries.push_back(ScriptValue{{"title", MenuMnemonics::plain(action->text())},
            {"mnemonic", letter.isNull() ? QString() : QString(letter)}, {"enabled", action->isEnabled()},
            {"submenu", submenu != nullptr},
            {"entries", submenu != nullptr && depth > 0 ? menuEntries(*submenu, depth - 1) : ScriptValue::Array{}}});
    }
    return ScriptValue(std::move(entries));
}

} // namespace

// The handlers are coroutines that move to the main thread before they touch a widget, since Qt
// widgets may be used from that thread alone.
void ScriptingPointerCommands::registerInto(ScriptCommandRegistry &registry)
{
    registry.registerCommand(QStringLiteral("ui.menus"),
        QStringLiteral("A window's menu bar: each menu and item as read out, its Alt letter and whether it is enabled, "
                       "and the items of its submenus, three levels below the bar."),
        {Parameter(QStringLiteral("window"), QStringLiteral("int"), QStringLiteral("Window number"))},
        [](ScriptValue parameters) -> ScriptTask {
            co_await ScriptThreads::mainThread();
            const std::optional<ScriptValue> member = parameters[QStringLiteral("window")];
            const std::optional<std::int64_t> number = member ? member->intValue() : std::nullopt;
            if (!number)
                throw ScriptError::invalidParams(QStringLiteral("'window' must be a window number"));
            // Unlike a click, this neither raises the window nor requires it to be visible.
            QWidget *window = ApplicationWindowList::windowNumbered(*number);
            if (window == nullptr)
                throw ScriptError::failed(QStringLiteral("No such window"));
            // A window without a bar of its own (a dialog, a panel) answers no menus.
            auto *main = qobject_cast<QMainWindow *>(window);
            // menuBar() creates an empty bar when there is none, so menuWidget() is asked first to
            // keep a read from changing the window.
            QMenuBar *bar = main != nullptr && main->menuWidget() != nullptr ? main->menuBar() : nullptr;
            co_return bar != nullptr ? menuEntries(*bar, 3) : ScriptValue(ScriptValue::Array{});
        });
    registry.registerCommand(QStringLiteral("canvas.layout"),
        QStringLiteral("Every event canvas on screen: where it is in its window, and where its events are in it."), {},
        [](ScriptValue) -> ScriptTask {
            co_await ScriptThreads::mainThread();
            co_return canvasLayout();
        });
    registry.registerCommand(QStringLiteral("app.activate"),
        QStringLiteral("Brings Tessel to the front, as a person's click does."), {}, [](ScriptValue) -> ScriptTask {
            co_await ScriptThreads::mainThread();
            activateApplication();
            // The window system grants focus a moment later.
            const QDeadlineTimer deadline(500);
            // Polls every 10 ms for up to 500 ms, and gives up early when there is no window that
            // could become active. Running out of time is no error: the answer then says `active`
            // false.
            while (QGuiApplication::applicationState() != Qt::ApplicationActive && !deadline.hasExpired()
                && windowToActivate() != nullptr)
                co_await ScriptThreads::sleepFor(10);
            co_return ScriptValue{{"active", QGuiApplication::applicationState() == Qt::ApplicationActive}};
        });
    registry.registerCommand(QStringLiteral("ui.click"),
        QStringLiteral("A click inside a window, from its top left; the pointer does not move."),
        {Parameter(QStringLiteral("window"), QStringLiteral("int"), QStringLiteral("Window number")),
            Parameter(QStringLiteral("x"), QStringLiteral("number"), QStringLiteral("Points")),
            Parameter(QStringLiteral("y"), QStringLiteral("number"), QStringLiteral("Points")),
            Parameter(QStringLiteral("count"), QStringLiteral("int"),
                QStringLiteral("Clicks: 1, or 2 for a double-click"), true),
            Parameter(QStringLiteral("right"), QStringLiteral("bool"),
                QStringLiteral("The right button; it may open a context menu, and this answers when that is closed"),
                true),
            Parameter(QStringLiteral("modifiers"), QStringLiteral("array"),
                QStringLiteral("Any of shift, option, command, control, function"), true)},
        [](ScriptValue parameters) -> ScriptTask { return click(std::move(parameters)); });
    registry.registerCommand(QStringLiteral("ui.drag"),
        QStringLiteral("A drag inside a window, from its top left; the pointer does not move."),
        {Parameter(QStringLiteral("window"), QStringLiteral("int"), QStringLiteral("Window number")),
            Parameter(QStringLiteral("x0"), QStringLiteral("number"), QStringLiteral("From")),
            Parameter(QStringLiteral("y0"), QStringLiteral("number"), QStringLiteral("From")),
            Parameter(QStringLiteral("x1"), QStringLiteral("number"), QStringLiteral("To")),
            Parameter(QStringLiteral("y1"), QStringLiteral("number"), QStringLiteral("To")),
            Parameter(QStringLiteral("steps"), QStringLiteral("int"), QStringLiteral("Mouse positions on the way (12)"),
                true),
            Parameter(QStringLiteral("modifiers"), QStringLiteral("array"),
                QStringLiteral("Any of shift, option, command, control, function"), true)},
        [](ScriptValue parameters) -> ScriptTask { return drag(std::move(parameters)); });
}
