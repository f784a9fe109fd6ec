/*
 * Turns mouse input over an inactive strip into calls on the supplied actions. A press stores a
 * drag in the shared pane state, change() advances it by its kind, and release() closes it and
 * clears the state. A press on an event waits as pendingMove until the pointer has travelled far
 * enough to become moving. The pane state is held by reference and must outlive this object; an
 * action left empty is skipped.
 */
#include "TesselApp/Timeline/InactiveStripGesture.h"

#include "TesselApp/Canvas/AnnotationBarHeight.h"

#include <Values/ContainerHit.h>

#include <cmath>
#include <limits>

InactiveStripGesture::InactiveStripGesture(InactiveStripPaneState &state, InactiveStripActions actions)
    : m_state(state)
    , m_actions(std::move(actions))
{ }

// Keeps a divisor positive: zero and negative values become the smallest normal double, so an
// empty canvas or value window causes no division by zero.
double InactiveStripGesture::floored(double value)
{
    constexpr double smallest = std::numeric_limits<double>::min();
    return value <= smallest ? smallest : value;
}

bool InactiveStripGesture::catcherPresent(
    const InactiveStripPaneState &state, const std::optional<QString> &activeStripID, const QString &stripID)
{
    // A press activates the strip, which alone would remove its catcher. The owner test keeps it
    // until release, and the recentlyActivated test keeps it for the second click of a double
    // click.
    return !activeStripID || *activeStripID != stripID || state.owner == stripID || state.recentlyActivated == stripID;
}

std::optional<QRectF> InactiveStripGesture::band(const QString &stripID) const
{
    if (!m_state.drag || m_state.drag->kind != InactiveStripDrag::Kind::banding || m_state.owner != stripID)
        return std::nullopt;
    // Normalized, so a band drawn up or to the left still has a positive size.
    return QRectF(m_state.drag->origin, m_state.drag->current).normalized();
}

void InactiveStripGesture::placeGuides(const InactiveStripTarget &target, const ContainerEvent &event)
{
    const ContainerGeometry &g = target.geometry;
    const double pps = g.pixelsPerSecond;
    // At 100 pixels per second, with a time shift of 2, a scroll of 1 and an event at 1 lasting
    // 0.5, the lines fall at x 200 and 250.
    if (m_actions.setGuides)
        m_actions.setGuides(pps * (g.timeShift + event.start - g.scrollSeconds),
            pps * (g.timeShift + event.start + event.duration - g.scrollSeconds));
    m_state.jumpDragGuideValue = event.value;
}

void InactiveStripGesture::press(const std::optional<InactiveStripTarget> &target, QPointF location,
    ContainerModifiers modifiers, const InactiveStripSettings &settings)
{
    if (!target)
        return;
    // Set before activate runs, so catcherPresent() still holds once this strip has become the
    // active one.
    m_state.owner = target->stripID;
    m_state.recentlyActivated = target->stripID;
    if (m_actions.scheduleRecentClear)
        m_actions.scheduleRecentClear(target->stripID);
    if (m_actions.activate)
        m_actions.activate(target->stripID, target->layerID);
    m_state.timelineFocused = true;
    // Counting up makes each request differ from the last, even if the timeline already had focus.
    ++m_state.focusRequestToken;

    const ContainerHit hit = containerHitTest(location, target->events, target->geometry, barHeight, std::nullopt,
        hitPadding, edgeTolerance, false, false, false);
    // Empty space: the modifier at the press settles between band and pan for the whole drag, and
    // the selection stays as it is until release.
    if (!hit.isEvent()) {
        InactiveStripDrag drag;
        drag.kind = modifiers.option ? InactiveStripDrag::Kind::panning : InactiveStripDrag::Kind::banding;
        drag.origin = drag.last = drag.current = location;
        m_state.drag = drag;
        return;
    }
    // The pressed event replaces the whole selection, and it alone is what a following drag moves.
    if (m_actions.setSelection)
        m_actions.setSelection({hit.id});
    for (const ContainerEvent &event : target->events)
        if (event.id == hit.id) {
            if (modifiers.command && event.isFolded)
                m_state.ghostRequest = ContainerGhostRequest{hit.id, modifiers.shift};
            if (settings.showGuides)
                placeGuides(*target, event);
            break;
        }
    InactiveStripDrag drag;
    // Nothing moves yet, so a plain click opens no gesture.
    drag.kind = InactiveStripDrag::Kind::pendingMove;
    drag.id = hit.id;
    drag.origin = location;
    m_state.drag = drag;
}

void InactiveStripGesture::change(
    const std::optional<InactiveStripTarget> &target, QPointF start, QPointF location, ContainerModifiers modifiers)
{
    if (!target || !m_state.drag)
        return;
    InactiveStripDrag &drag = *m_state.drag;
    const ContainerGeometry &g = target->geometry;
    const double pps = floored(g.pixelsPerSecond);
    const double height = floored(g.size.height());
    const double span = floored(g.valueWindow.upper - g.valueWindow.lower);
    const double s = g.flipsValueAxis ? 1 : -1;
    switch (drag.kind) {
    case InactiveStripDrag::Kind::pendingMove: {
        const QPointF d = location - drag.origin;
        // An offset of (2, 2) is 2.83 pixels and still a click; (3, 1) is 3.16 and starts the
        // move.
        if (std::hypot(d.x(), d.y()) <= moveThreshold)
            return;
        // Comes before duplicate, so that the copies and the later moves all fall between
        // beginGesture and endGesture.
        if (m_actions.beginGesture)
            m_actions.beginGesture();
        QSet<QString> ids{drag.id};
        QString named = QStringLiteral("Move");
        if (modifiers.option) {
            ids = m_actions.duplicate ? m_actions.duplicate(ids) : QSet<QString>();
            named = QStringLiteral("Duplicate");
        }
        // Copied out first, because drag refers to the stored state that the next line resets.
        const QPointF origin = drag.origin;
        drag = InactiveStripDrag{};
        drag.kind = InactiveStripDrag::Kind::moving;
        drag.ids = ids;
        drag.named = named;
        drag.origin = origin;
        // Starting from the press makes the next step cover the distance spent on the threshold;
        // this call itself moves nothing.
        drag.last = origin;
        return;
    }
    case InactiveStripDrag::Kind::moving: {
        const double dt = (location.x() - drag.last.x()) / pps;
        // Screen y grows downwards, so s is -1 on an unflipped axis. With a span of 10 over 200
        // pixels, dragging up by 20 adds 1 to the value.
        const double dv = span * s * (location.y() - drag.last.y()) / height;
        if (m_actions.move)
            m_actions.move(drag.ids, dt, dv);
        drag.last = location;
        if (drag.ids.isEmpty())
            return;
        // Read again after the move, since target was taken before it and would put the guides one
        // step behind.
        const ContainerEvents events = m_actions.events ? m_actions.events() : target->events;
        for (const ContainerEvent &event : events)
            if (drag.ids.contains(event.id)) {
                placeGuides(*target, event);
                // With several moved events, the guides follow the first one in list order.
                break;
            }
        return;
    }
    case InactiveStripDrag::Kind::banding:
        drag.current = location;
        return;
    case InactiveStripDrag::Kind::panning:
        // The offset is the total since start, not a step since the last call, so the receiver
        // must not add the values up.
        if (m_actions.onPan)
            m_actions.onPan(-s * span * (location.y() - start.y()) / height);
        drag.last = location;
        return;
    }
}

// Works without a target too, so a move or pan is still ended if the layer is gone by then.
void InactiveStripGesture::release(const std::optional<InactiveStripTarget> &target, QPointF location, double now,
    const InactiveStripSettings &settings)
{
    const std::optional<InactiveStripDrag> drag = m_state.drag;
    const InactiveStripDrag::Kind kind = drag ? drag->kind : InactiveStripDrag::Kind::pendingMove;
    if (drag && kind == InactiveStripDrag::Kind::moving) {
        if (m_actions.endGesture)
            m_actions.endGesture(drag->named);
    } else if (drag && kind == InactiveStripDrag::Kind::banding) {
        // A second release within the interval leaves the selection alone: with 0.4 seconds,
        // releases at 10.0 and 10.3 are a pair. The time is stored either way, so a third release
        // at 10.6 is also skipped.
        const bool secondClick
            = m_state.lastEmptyBandClickTime && now - *m_state.lastEmptyBandClickTime < settings.doubleClickInterval;
        m_state.lastEmptyBandClickTime = now;
        if (!secondClick && target && m_actions.setSelection) {
            const QRectF rect = QRectF(drag->origin, location).normalized();
            m_actions.setSelection(
                containerEventsEnclosed(rect, target->events, target->geometry, barHeight, std::nullopt, false));
        }
    } else if (drag && kind == InactiveStripDrag::Kind::panning) {
        if (m_actions.onPanEnded)
            m_actions.onPanEnded();
    }
    // Bands and pans place no guides, so they leave standing ones alone.
    if ((!drag || kind == InactiveStripDrag::Kind::pendingMove || kind == InactiveStripDrag::Kind::moving)
        && !settings.stickyGuides) {
        if (m_actions.setGuides)
            m_actions.setGuides(std::nullopt, std::nullopt);
        m_state.jumpDragGuideValue.reset();
    }
    m_state.drag.reset();
    // recentlyActivated stays set, as the catcher must still be there for a second click.
    m_state.owner.reset();
    m_state.ghostRequest.reset();
}

void InactiveStripGesture::doubleTap(const std::optional<InactiveStripTarget> &target, QPointF location)
{
    if (!target)
        return;
    const ContainerHit hit = containerHitTest(location, target->events, target->geometry, barHeight, std::nullopt,
        hitPadding, edgeTolerance, false, false, false);
    // A double click on an event creates nothing.
    if (hit.isEvent())
        return;
    if (m_actions.activate)
        m_actions.activate(target->stripID, target->layerID);
    m_state.timelineFocused = true;
    ++m_state.focusRequestToken;
    const ContainerGeometry &g = target->geometry;
    // The reverse of the sum in placeGuides: x 200 at 100 pixels per second, scroll 1 and time
    // shift 2 gives second 1.
    const double seconds = location.x() / floored(g.pixelsPerSecond) + (g.scrollSeconds - g.timeShift);
    const double value = g.value(location.y());
    const std::pair<double, double> point
        = m_actions.snappedCreatePoint ? m_actions.snappedCreatePoint(seconds, value) : std::pair{seconds, value};
    // The length is set in pixels, so new events look alike at any zoom above 1 pixel per second:
    // a bar height of 8 gives 45 pixels, or 0.5 seconds at 90 pixels per second.
    const double duration
        = (annotationBarHeight(target->containerType, target->events) + 1) * 5 / std::max(g.pixelsPerSecond, 1.0);
    if (m_actions.createEvent)
        m_actions.createEvent(point.first, point.second, duration);
}
