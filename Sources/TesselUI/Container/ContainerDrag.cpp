/*
 * Turns presses, moves and releases on the canvas into callbacks that select, move, resize, trim,
 * duplicate, create or pan. change() starts a gesture as pending through press(), picks its kind
 * once the pointer has left the press point, and then reports each step; end() settles clicks and
 * bands, and finishGesture() closes the undo group and resets. The events are not altered here:
 * callbacks may hand back new inputs through setInputs() in the middle of a gesture. Two pairs of
 * anchors, in time and value, serve snapping and the guides.
 */
#include "Container/ContainerDrag.h"

#include <cmath>
#include <utility>

namespace {

/// Calls a copy of the callback with copies of the arguments: the callback may replace the inputs
/// (and with them the function and the sets it was handed) while it runs.
template <typename Function, typename... Args> auto invoke(const Function &function, Args... args)
{
    const Function copy = function;
    return copy(std::move(args)...);
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

// Leaves the gesture's own state alone, so new inputs can arrive during a drag.
void ContainerDrag::setInputs(const ContainerInputs &inputs, const ContainerCallbacks &callbacks)
{
    m_inputs = inputs;
    m_callbacks = callbacks;
}

ContainerHit ContainerDrag::hit(QPointF point) const
{
    // The height of barHeight + 1 is also what end() uses for the band, so a press and a band
    // measure the cards alike.
    const ContainerConfig &config = m_inputs.config;
    return containerHitTest(point, m_inputs.events, m_inputs.geometry, config.barHeight + 1, std::nullopt, 3,
        containerResizeEdgeTolerance, config.fixedEventWidth, config.textLines.has_value(),
        !config.textLines.has_value());
}

// The pointer goes into m_inputs.events and may dangle once the inputs are replaced, so it must
// not be used after a callback has run.
const ContainerEvent *ContainerDrag::event(const QString &id) const
{
    for (const ContainerEvent &candidate : m_inputs.events)
        if (candidate.id == id)
            return &candidate;
    return nullptr;
}

bool ContainerDrag::hasSecond(const QString &id) const
{
    const ContainerEvent *found = event(id);
    return found && found->secondValue;
}

// A pressed event inside the selection stands for the whole selection, one outside it for itself
// alone. promote() makes the same choice but also reports the new selection.
ContainerIDs ContainerDrag::guideIDs(const QString &id) const
{
    return m_inputs.selection.contains(id) ? m_inputs.selection : ContainerIDs{id};
}

bool ContainerDrag::isEditing() const
{
    return m_kind == Kind::moving || m_kind == Kind::resizing || m_kind == Kind::resizingSecondValue
        || m_kind == Kind::trimmingStart;
}

// Expects the same start point for as long as one gesture lasts, since that point tells gestures
// apart. The first call of a gesture runs press() and nothing else, so a movement is reported from
// a later call at the earliest.
void ContainerDrag::change(QPointF start, QPointF current, const ContainerModifiers &modifiers)
{
    if (takeFocus)
        takeFocus();
    if (m_kind != Kind::none && (!m_gestureStart || *m_gestureStart != start)) {
        // Left over by a gesture whose release never came: continuing it would report the jump
        // between the two gestures as one delta inside one undo group.
        abandon();
    }
    if (m_kind == Kind::none)
        m_gestureStart = start;
    switch (m_kind) {
    case Kind::none:
        press(start, modifiers);
        break;
    case Kind::pending:
        beginFromPending(current, modifiers);
        break;
    case Kind::moving: {
        // The axis is chosen once, when the pointer is more than 4 from the origin along either
        // axis, and then holds even if shift is released. A pointer 3 across and 6 down locks to
        // vertical; a tie goes to horizontal. Until then both deltas are reported.
        if (modifiers.shift && !modifiers.command && !m_axisLock) {
            const double ax = std::abs(current.x() - m_origin.x());
            const double ay = std::abs(current.y() - m_origin.y());
            if (std::max(ax, ay) > 4)
                m_axisLock = ay > ax ? AxisLock::vertical : AxisLock::horizontal;
        }
        // Deltas count from the previous call and not from the origin, so each step is converted
        // with the geometry in force at that moment and the receiver has to add them up.
        double dt = m_inputs.geometry.duration(current.x() - m_last.x());
        double dv = m_inputs.geometry.valueDelta(current.y() - m_last.y());
        if (m_axisLock == AxisLock::horizontal)
            dv = 0;
        else if (m_axisLock == AxisLock::vertical)
            dt = 0;
        dt = snapped(dt, m_inputs.config.snapXStep, true);
        dv = snapped(dv, m_inputs.config.snapYStep, false);
        m_last = current;
        if (m_movingPreservesGlissandoRange)
            invoke(m_callbacks.onMovePreservingSecondValueRange, m_ids, dt, dv);
        else
            invoke(m_callbacks.onMove, m_ids, dt, dv);
        // Advances the snap anchor by what was reported, after the callback, so that the next
        // snapped() call subtracts the right position.
        advanceSnap(dt, true);
        advanceSnap(dv, false);
        break;
    }
    case Kind::resizing:
    case Kind::trimmingStart: {
        const double dt
            = snapped(m_inputs.geometry.duration(current.x() - m_last.x()), m_inputs.config.snapXStep, true);
        m_last = current;
        invoke(m_kind == Kind::resizing ? m_callbacks.onResize : m_callbacks.onTrimStart, m_ids, dt);
        advanceSnap(dt, true);
        break;
    }
    case Kind::resizingSecondValue:
        // With text lines the drag reports plain points, positive upwards, and does not snap.
        // Otherwise it reports a value delta on the Y grid.
        if (m_inputs.config.textLines) {
            const double points = m_last.y() - current.y();
            m_last = current;
            invoke(m_callbacks.onResizeSecondValue, m_ids, points);
        } else {
            const double dv
                = snapped(m_inputs.geometry.valueDelta(current.y() - m_last.y()), m_inputs.config.snapYStep, false);
            m_last = current;
            invoke(m_callbacks.onResizeSecondValue, m_ids, dv);
            advanceSnap(dv, false);
        }
        break;
    case Kind::banding:
        m_last = current;
        break;
    case Kind::panningValue:
        m_last = current;
        // Unlike the moves above, this is the total since the press, so the receiver must not add
        // up successive values.
        invoke(m_callbacks.onPanValueWindow, -m_inputs.geometry.valueDelta(current.y() - start.y()));
        break;
    }
}

void ContainerDrag::press(QPointF start, const ContainerModifiers &modifiers)
{
    // Committing comes before the hit test because it may change the events the test looks at.
    if (commitEditing)
        commitEditing();
    const ContainerHit h = hit(start);
    ContainerIDs ids;
    if (h.isEvent()) {
        ids = guideIDs(h.id);
        const ContainerEvent *pressed = event(h.id);
        if (modifiers.command && pressed && pressed->isFolded)
            m_ghostSelection = GhostSelection{h.id, modifiers.shift};
        // An unselected event is selected on the press already. A press inside a selection leaves
        // it whole, so that all of it can be dragged; narrowing it to the one event waits for
        // click().
        if (!modifiers.shift && !m_inputs.selection.contains(h.id))
            invoke(m_callbacks.onSelect, ContainerIDs{h.id});
    }
    m_kind = Kind::pending;
    m_pendingHit = h;
    m_origin = m_last = start;
    // The guide shows from the press on, before anything is dragged. The handle of a second value
    // anchors it at that value instead of the event's main one.
    if (h.zone == ContainerHit::Zone::resizeSecondValue && !m_inputs.config.textLines)
        initGuideAnchorForSecondValueResize(ids);
    else if (h.isEvent())
        initGuideAnchor(ids);
    updateGuideFromAnchor();
}

void ContainerDrag::beginFromPending(QPointF current, const ContainerModifiers &modifiers)
{
    // Up to a distance of 3 the gesture can still become a click. Drags set m_last back to the
    // press point, so no movement is lost: pressed at x 100, the gesture becomes a move at 104
    // without a delta, and at 106 reports a delta of 6.
    if (distance(m_origin, current) <= 3)
        return;
    const QPointF p = m_origin;
    const QString id = m_pendingHit.id;
    switch (m_pendingHit.zone) {
    case ContainerHit::Zone::resizeEnd:
        m_kind = beginDrag(id, p, true, modifiers);
        break;
    case ContainerHit::Zone::resizeSecondValue:
        m_kind = beginResizeSecondValueDrag(id, p, true, modifiers);
        break;
    case ContainerHit::Zone::resizeFirstValue:
        m_kind = beginResizeSecondValueDrag(id, p, false, modifiers);
        break;
    case ContainerHit::Zone::body:
        m_kind = beginDrag(id, p, false, modifiers);
        break;
    case ContainerHit::Zone::empty:
        // Dragging out a new event needs a canvas without events. With any event present an empty
        // press opens a band, and with option held it pans.
        if (!modifiers.option && m_inputs.config.dragOutCreates && m_inputs.events.isEmpty()) {
            m_kind = beginCreatingDrag(p);
            break;
        }
        m_kind = modifiers.option ? Kind::panningValue : Kind::banding;
        m_last = modifiers.option ? p : current;
        break;
    }
    if (refreshCursor)
        refreshCursor();
}

// The floor of 1 on the zoom avoids a division by zero. A barHeight of 19 at 100 pixels per second
// gives 1 second.
double ContainerDrag::newEventDuration() const
{
    // Five bar heights of time at the zoom.
    return (m_inputs.config.barHeight + 1) * 5 / std::max(m_inputs.geometry.pixelsPerSecond, 1.0);
}

ContainerDrag::Kind ContainerDrag::beginCreatingDrag(QPointF p)
{
    // The new event arrives selected with the inputs the application hands back while it is made;
    // the drag carries what is selected then, from the press, under the creation's name.
    const ContainerGeometry &geometry = m_inputs.geometry;
    invoke(m_callbacks.onGestureBegan);
    m_gestureName = QStringLiteral("New Event");
    invoke(m_callbacks.onCreate, geometry.time(p.x()), geometry.value(p.y()), newEventDuration());
    // Relies on onCreate having delivered the new inputs before it returned. No snap anchor is set
    // for this drag, so snapped() passes its deltas through unchanged.
    m_ids = m_inputs.selection;
    m_axisLock.reset();
    m_movingPreservesGlissandoRange = false;
    m_origin = m_last = p;
    return Kind::moving;
}

// Returns the ids itself rather than reading the selection again, so the drag does not depend on
// whether onSelect has already brought new inputs.
ContainerIDs ContainerDrag::promote(const QString &id)
{
    if (m_inputs.selection.contains(id))
        return m_inputs.selection;
    invoke(m_callbacks.onSelect, ContainerIDs{id});
    return {id};
}

// Chooses the drag by modifiers, in this order: option duplicates, unless shift is held too and
// the event has a second value; fn with shift trims the start; option with shift moves the value
// without its second one keeping the range; fn or the right edge resizes; anything else moves. The
// pressed event alone decides about the second value, for all the ids dragged.
ContainerDrag::Kind ContainerDrag::beginDrag(
    const QString &id, QPointF p, bool rightEdge, const ContainerModifiers &modifiers)
{
    const bool second = hasSecond(id);
    if (modifiers.option && !(modifiers.shift && second))
        return beginDuplicateDrag(id, p);
    const ContainerIDs guide = guideIDs(id);
    m_ids = promote(id);
    invoke(m_callbacks.onGestureBegan);
    m_axisLock.reset();
    m_origin = m_last = p;
    if (modifiers.fn && modifiers.shift) {
        m_gestureName = QStringLiteral("Trim Start");
        initGuideAnchor(guide);
        initSnapAnchor(id, false);
        return Kind::trimmingStart;
    }
    if (modifiers.option && modifiers.shift && second) {
        m_movingPreservesGlissandoRange = false;
    } else if (modifiers.fn || rightEdge) {
        m_gestureName = QStringLiteral("Resize");
        initGuideAnchor(guide);
        // Snaps the end, since that is the edge being dragged; the trim and the moves snap the
        // start.
        initSnapAnchor(id, true);
        return Kind::resizing;
    } else {
        m_movingPreservesGlissandoRange = second;
    }
    m_gestureName = QStringLiteral("Move");
    initGuideAnchor(guide);
    initSnapAnchor(id, false);
    return Kind::moving;
}

ContainerDrag::Kind ContainerDrag::beginDuplicateDrag(const QString &id, QPointF p)
{
    const ContainerIDs ids = promote(id);
    invoke(m_callbacks.onGestureBegan);
    m_axisLock.reset();
    m_movingPreservesGlissandoRange = hasSecond(id);
    m_gestureName = QStringLiteral("Duplicate");
    // Taken from the pressed event before onDuplicate runs, so it does not depend on the inputs
    // that follow.
    initSnapAnchor(id, false);
    // From here on the drag carries the ids that onDuplicate returns. The guide is anchored
    // afterwards because it looks these ids up in the current inputs; if they are not there yet,
    // it stays empty.
    m_ids = invoke(m_callbacks.onDuplicate, ids);
    initGuideAnchor(m_ids);
    m_origin = m_last = p;
    return Kind::moving;
}

ContainerDrag::Kind ContainerDrag::beginResizeSecondValueDrag(
    const QString &id, QPointF p, bool upper, const ContainerModifiers &modifiers)
{
    if (modifiers.option)
        return beginDuplicateDrag(id, p);
    const ContainerIDs guide = guideIDs(id);
    m_ids = promote(id);
    invoke(m_callbacks.onGestureBegan);
    m_axisLock.reset();
    m_origin = m_last = p;
    if (!m_inputs.config.textLines) {
        m_gestureName = QStringLiteral("Resize Range");
        // The upper handle snaps and guides by the second value, the lower one by the event's own
        // value.
        if (upper) {
            initGuideAnchorForSecondValueResize(guide);
            initSnapAnchorForSecondValueResize(id);
        } else {
            initGuideAnchor(guide);
            initSnapAnchor(id, false);
        }
        // Tells the receiver which end is dragged before the first delta, as onResizeSecondValue
        // carries only ids and a delta.
        invoke(m_callbacks.onBeginRangeResize, m_ids, upper);
    } else {
        m_gestureName = QStringLiteral("Resize Annotation");
        initGuideAnchor(guide);
    }
    return Kind::resizingSecondValue;
}

void ContainerDrag::end(QPointF location, const ContainerModifiers &modifiers, Clock::time_point now,
    std::chrono::milliseconds doubleClickInterval)
{
    const Kind kind = m_kind;
    // A gesture still pending at its release counts as a click on what was hit at the press,
    // wherever the release happens.
    if (kind == Kind::pending) {
        click(m_pendingHit, modifiers, now, doubleClickInterval);
    } else if (kind == Kind::banding) {
        // The band ends at the release point, not at the last move. What it encloses is reported
        // without regard to modifiers, so shift does not extend the selection here.
        const QRectF area = QRectF(m_origin, location).normalized();
        invoke(m_callbacks.onSelect,
            containerEventsEnclosed(area, m_inputs.events, m_inputs.geometry, m_inputs.config.barHeight + 1,
                std::nullopt, m_inputs.config.fixedEventWidth));
    } else if (kind == Kind::panningValue) {
        invoke(m_callbacks.onPanValueWindowEnded);
    }
    finishGesture();
}

void ContainerDrag::finishGesture()
{
    if (m_gestureName) {
        // The name is cleared before the callback runs, so a nested call cannot close the same
        // group twice. It is set only by drags that have called onGestureBegan, which keeps the
        // two calls paired; clicks and double clicks pair their own.
        const QString name = *std::exchange(m_gestureName, std::nullopt);
        invoke(m_callbacks.onGestureEnded, name);
    }
    resetAfterGesture();
    if (refreshCursor)
        refreshCursor();
}

void ContainerDrag::resetAfterGesture()
{
    m_kind = Kind::none;
    m_gestureStart.reset();
    m_axisLock.reset();
    m_ghostSelection.reset();
    m_snapRawAnchor.reset();
    m_snapAnchor.reset();
    m_movingPreservesGlissandoRange = false;
    // Sticky guides outlive the gesture, until clearGuides() or a later press on an event replaces
    // them.
    if (!m_inputs.config.stickyGuides) {
        m_guideAnchorStart.reset();
        m_guideAnchorEnd.reset();
        m_guidePoint.reset();
        invoke(m_callbacks.onGuideX, std::optional<double>(), std::optional<double>());
    }
}

// Ends a gesture without the selection its click or band would have made. Steps already reported
// stand, and their undo group is closed as usual.
void ContainerDrag::abandon()
{
    if (m_kind == Kind::none)
        return;
    if (m_kind == Kind::panningValue)
        invoke(m_callbacks.onPanValueWindowEnded);
    finishGesture();
}

void ContainerDrag::click(const ContainerHit &hit, const ContainerModifiers &modifiers, Clock::time_point now,
    std::chrono::milliseconds doubleClickInterval)
{
    if (!hit.isEvent()) {
        // A quick second click leaves the selection alone, since a double click on empty space
        // creates an event. Each click restarts the interval: with 400 ms, clicks at 0, 300 and
        // 600 ms clear the selection just once.
        const bool second = m_lastEmptyClickTime && now - *m_lastEmptyClickTime < doubleClickInterval;
        m_lastEmptyClickTime = now;
        if (!modifiers.shift && !second)
            invoke(m_callbacks.onSelect, ContainerIDs());
        return;
    }
    if (modifiers.command) {
        const ContainerEvent *clicked = event(hit.id);
        // Folded events have no command click; press() has noted them as a ghost selection
        // instead.
        if (!clicked || clicked->isFolded)
            return;
        invoke(m_callbacks.onGestureBegan);
        if (modifiers.shift) {
            invoke(m_callbacks.onShiftCommandClick, hit.id);
            invoke(m_callbacks.onGestureEnded, QStringLiteral("Remove Glissando"));
        } else {
            invoke(m_callbacks.onCommandClick, hit.id);
            invoke(m_callbacks.onGestureEnded, QStringLiteral("Flip Direction"));
        }
        return;
    }
    if (modifiers.shift) {
        ContainerIDs toggled = m_inputs.selection;
        // remove() answers whether the id was there, so this toggles it with a single lookup
        // first.
        if (!toggled.remove(hit.id))
            toggled.insert(hit.id);
        invoke(m_callbacks.onSelect, toggled);
    } else {
        invoke(m_callbacks.onSelect, ContainerIDs{hit.id});
    }
}

void ContainerDrag::doubleClick(QPointF point)
{
    const ContainerHit h = hit(point);
    if (h.isEvent()) {
        if (beginEditing)
            beginEditing(h.id);
        return;
    }
    const ContainerGeometry &geometry = m_inputs.geometry;
    // Opens and closes the group within this call, so creating by double click needs no release to
    // complete it.
    invoke(m_callbacks.onGestureBegan);
    invoke(m_callbacks.onCreate, geometry.time(point.x()), geometry.value(point.y()), newEventDuration());
    invoke(m_callbacks.onGestureEnded, QStringLiteral("New Event"));
}

ContainerDrag::ResizeCursorKind ContainerDrag::cursorKind(
    std::optional<QPointF> hoverPoint, const ContainerModifiers &modifiers) const
{
    // A running drag decides the cursor alone, wherever the pointer is. A pending one has no kind
    // yet, so it falls through to the hover test like an idle canvas.
    switch (m_kind) {
    case Kind::moving:
    case Kind::banding:
    case Kind::panningValue:
        return ResizeCursorKind::none;
    case Kind::resizing:
    case Kind::trimmingStart:
        return ResizeCursorKind::duration;
    case Kind::resizingSecondValue:
        return ResizeCursorKind::secondValue;
    case Kind::pending:
    case Kind::none:
        break;
    }
    if (!hoverPoint)
        return ResizeCursorKind::none;
    const bool fixed = m_inputs.config.fixedEventWidth;
    switch (hit(*hoverPoint).zone) {
    case ContainerHit::Zone::resizeEnd:
        return fixed ? ResizeCursorKind::none : ResizeCursorKind::duration;
    case ContainerHit::Zone::resizeSecondValue:
    case ContainerHit::Zone::resizeFirstValue:
        return ResizeCursorKind::secondValue;
    case ContainerHit::Zone::body:
        // Over the body, fn turns a drag into a resize, so the cursor announces it, except where
        // widths are fixed.
        return modifiers.fn && !fixed ? ResizeCursorKind::duration : ResizeCursorKind::none;
    case ContainerHit::Zone::empty:
        break;
    }
    return ResizeCursorKind::none;
}

std::optional<QRectF> ContainerDrag::band() const
{
    if (m_kind != Kind::banding)
        return std::nullopt;
    return QRectF(m_origin, m_last).normalized();
}

// Turns a raw delta into one that lands on the grid. The raw anchor follows the pointer, the other
// one what was reported. With step 0.5, start 1.2 and a delta of 0.1, raw is 1.3, the grid point
// 1.5 and the result 0.3; after advanceSnap() another 0.1 makes raw 1.4 and the result 0. Call it
// once per step and axis, as it moves the raw anchor. Without a step or anchors the delta passes
// unchanged.
double ContainerDrag::snapped(double delta, const std::optional<double> &step, bool onX)
{
    if (m_snapRawAnchor)
        (onX ? m_snapRawAnchor->x : m_snapRawAnchor->value) += delta;
    if (step && m_snapRawAnchor && m_snapAnchor) {
        const double raw = onX ? m_snapRawAnchor->x : m_snapRawAnchor->value;
        // std::round rounds halves away from zero.
        const double grid = *step > 0 ? *step * std::round(raw / *step) : raw;
        delta = grid - (onX ? m_snapAnchor->x : m_snapAnchor->value);
    }
    return delta;
}

void ContainerDrag::advanceSnap(double delta, bool onX)
{
    if (m_snapAnchor)
        (onX ? m_snapAnchor->x : m_snapAnchor->value) += delta;
}

void ContainerDrag::initSnapAnchor(const QString &id, bool rightEdge)
{
    m_snapRawAnchor.reset();
    m_snapAnchor.reset();
    // An id that is not in the inputs leaves both anchors empty, which turns snapping off for the
    // drag.
    if (const ContainerEvent *found = event(id)) {
        const Anchor anchor{rightEdge ? found->start + found->duration : found->start, found->value};
        m_snapRawAnchor = m_snapAnchor = anchor;
    }
}

void ContainerDrag::initSnapAnchorForSecondValueResize(const QString &id)
{
    m_snapRawAnchor.reset();
    m_snapAnchor.reset();
    const ContainerEvent *found = event(id);
    if (found && found->secondValue) {
        const Anchor anchor{found->start, *found->secondValue};
        m_snapRawAnchor = m_snapAnchor = anchor;
    }
}

// Anchors the guides at the earliest start and latest end of the unlocked events, both at their
// lowest value. Events from 1 to 3 at 60 and from 2 to 6 at 55 give (1, 55) and (6, 55). If guides
// are off, or all the events are locked or missing, both anchors stay empty.
void ContainerDrag::initGuideAnchor(const ContainerIDs &ids)
{
    m_guideAnchorEventIDs = ids;
    m_guideAnchorIsSecondValue = false;
    m_guideAnchorStart.reset();
    m_guideAnchorEnd.reset();
    if (!m_inputs.config.showGuides)
        return;
    std::optional<double> start, end, value;
    for (const qsizetype at : guideCards(ids)) {
        const ContainerEvent &candidate = m_inputs.events.at(at);
        if (candidate.locked)
            continue;
        start = start ? std::min(*start, candidate.start) : candidate.start;
        end = end ? std::max(*end, candidate.start + candidate.duration) : candidate.start + candidate.duration;
        value = value ? std::min(*value, candidate.value) : candidate.value;
    }
    // The three values are set together, so testing one is enough.
    if (!start)
        return;
    m_guideAnchorStart = Anchor{*start, *value};
    m_guideAnchorEnd = Anchor{*end, *value};
}

// Uses the lowest second value and sets no end anchor, so there is one guide here. Locked events
// and those without a second value do not count.
void ContainerDrag::initGuideAnchorForSecondValueResize(const ContainerIDs &ids)
{
    m_guideAnchorEventIDs = ids;
    m_guideAnchorIsSecondValue = true;
    m_guideAnchorStart.reset();
    m_guideAnchorEnd.reset();
    if (!m_inputs.config.showGuides)
        return;
    std::optional<double> start, value;
    for (const qsizetype at : guideCards(ids)) {
        const ContainerEvent &candidate = m_inputs.events.at(at);
        if (candidate.locked || !candidate.secondValue)
            continue;
        start = start ? std::min(*start, candidate.start) : candidate.start;
        value = value ? std::min(*value, *candidate.secondValue) : *candidate.secondValue;
    }
    if (start)
        m_guideAnchorStart = Anchor{*start, *value};
}

// Finds where the events with these ids stand in the list, reusing the last answer while it holds.
// Checking takes one step per id instead of one per event, which helps when a drag reanchors
// repeatedly. If an id is missing from the events the counts differ, so each call scans the whole
// list.
std::vector<qsizetype> ContainerDrag::guideCards(const ContainerIDs &ids)
{
    const ContainerEvents &events = m_inputs.events;
    // A card's id is its child's, once in a list: when each place seen last holds another of the
    // ids, and there are as many places as ids, every card is there and no other.
    if (!ids.isEmpty() && qsizetype(m_guideCardPositions.size()) == ids.size()) {
        QSet<QString> seen;
        seen.reserve(ids.size());
        bool standing = true;
        for (const qsizetype at : m_guideCardPositions) {
            // The bounds test comes first because the inputs may have become shorter since the
            // positions were stored.
            if (at >= events.size() || !ids.contains(events.at(at).id) || seen.contains(events.at(at).id)) {
                standing = false;
                break;
            }
            seen.insert(events.at(at).id);
        }
        if (standing)
            return m_guideCardPositions;
    }
    m_guideCardPositions.clear();
    if (ids.isEmpty())
        return {};
    for (qsizetype at = 0; at < events.size(); ++at)
        if (ids.contains(events.at(at).id))
            m_guideCardPositions.push_back(at);
    return m_guideCardPositions;
}

// Anchors are kept in time and value and become points only here, so after a zoom or scroll
// running this again is enough.
void ContainerDrag::updateGuideFromAnchor()
{
    const ContainerGeometry &g = m_inputs.geometry;
    const auto point = [&g](const std::optional<Anchor> &anchor) -> std::optional<QPointF> {
        if (!anchor)
            return std::nullopt;
        return QPointF(g.x(anchor->x), g.y(anchor->value));
    };
    updateGuide(point(m_guideAnchorStart), point(m_guideAnchorEnd));
}

void ContainerDrag::updateGuide(std::optional<QPointF> startPoint, std::optional<QPointF> endPoint)
{
    // The start point takes precedence; with neither point, onGuideX receives two empty values.
    m_guidePoint = startPoint ? startPoint : endPoint;
    const auto x = [](const std::optional<QPointF> &p) { return p ? std::optional<double>(p->x()) : std::nullopt; };
    invoke(m_callbacks.onGuideX, x(startPoint), x(endPoint));
}

// Reads the anchors again from the events as the inputs now have them, so the guides show where
// the events landed rather than where the pointer is. Outside the editing kinds it does nothing,
// which leaves sticky guides in place.
void ContainerDrag::reanchorGuideFromDraggedEvent()
{
    if (m_guideAnchorEventIDs.isEmpty() || !isEditing())
        return;
    const ContainerIDs ids = m_guideAnchorEventIDs;
    if (m_guideAnchorIsSecondValue)
        initGuideAnchorForSecondValueResize(ids);
    else
        initGuideAnchor(ids);
    updateGuideFromAnchor();
}

void ContainerDrag::geometryChanged()
{
    if (m_guideAnchorStart || m_guideAnchorEnd)
        updateGuideFromAnchor();
}

// Removes sticky guides as well, which the end of a gesture leaves standing.
void ContainerDrag::clearGuides()
{
    m_guideAnchorStart.reset();
    m_guideAnchorEnd.reset();
    m_guidePoint.reset();
    invoke(m_callbacks.onGuideX, std::optional<double>(), std::optional<double>());
}
