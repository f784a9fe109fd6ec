#pragma once

#include <Container/ContainerInputs.h>
#include <Input/ContainerModifiers.h>
#include <Values/ContainerEvent.h>
#include <Values/ContainerGeometry.h>

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <utility>

/// The drag over a strip that is not the active one.
struct InactiveStripDrag
{
    enum class Kind { pendingMove, moving, banding, panning };
    Kind kind = Kind::banding;
    /// `pendingMove`: the pressed event.
    QString id;
    /// `moving`: the events moved and the step's undo name ("Move" or "Duplicate").
    QSet<QString> ids;
    QString named;
    /// `pendingMove` and `banding`: the press; `moving` and `panning`: the previous location.
    QPointF origin;
    QPointF last;
    /// `banding`: the band's other corner.
    QPointF current;
};

/// The pane's share of the inactive strips' gestures: one drag at a time over all strips.
struct InactiveStripPaneState
{
    std::optional<InactiveStripDrag> drag;
    /// The strip whose catcher runs the drag, press to release.
    std::optional<QString> owner;
    /// The strip activated by a press, for one double-click interval.
    std::optional<QString> recentlyActivated;
    /// Seconds on the caller's clock.
    std::optional<double> lastEmptyBandClickTime;
    std::optional<ContainerGhostRequest> ghostRequest;
    qint64 focusRequestToken = 0;
    bool timelineFocused = false;
    std::optional<double> jumpDragGuideValue;
};

/// The strip and the layer a catcher works on, as it is at the moment of the event.
struct InactiveStripTarget
{
    QString stripID;
    QString layerID;
    QString containerType;
    /// The strip's geometry with the layer object's time and value shifts.
    ContainerGeometry geometry;
    ContainerEvents events;
};

/// The document calls a catcher makes.
struct InactiveStripActions
{
    std::function<void(const QString &stripID, const QString &layerID)> activate;
    std::function<void(const QSet<QString> &)> setSelection;
    std::function<void()> beginGesture;
    std::function<QSet<QString>(const QSet<QString> &)> duplicate;
    std::function<void(const QSet<QString> &, double deltaSeconds, double deltaValue)> move;
    std::function<void(const QString &name)> endGesture;
    /// The layer's events as they are now (after a move step).
    std::function<ContainerEvents()> events;
    std::function<void(double offset)> onPan;
    std::function<void()> onPanEnded;
    std::function<std::pair<double, double>(double seconds, double value)> snappedCreatePoint;
    std::function<void(double seconds, double value, double duration)> createEvent;
    std::function<void(std::optional<double> start, std::optional<double> end)> setGuides;
    /// Clears `recentlyActivated` after the double-click interval when it still names the strip.
    std::function<void(const QString &stripID)> scheduleRecentClear;
};

struct InactiveStripSettings
{
    bool showGuides = true;
    bool stickyGuides = false;
    double doubleClickInterval = 0.4;
};

/// What a press, a drag, a release and a double click over an inactive strip do: activate and
/// select, move (Alt duplicates), band-select, pan the value window (Alt on empty space) or create an
/// event. It holds no widget; the catcher feeds it and draws the band.
class InactiveStripGesture
{
public:
    static constexpr double barHeight = 8;
    static constexpr double hitPadding = 3;
    static constexpr double edgeTolerance = 6;
    static constexpr double moveThreshold = 3;

    InactiveStripGesture(InactiveStripPaneState &state, InactiveStripActions actions);

    /// `target` is none for a strip without layers or whose active layer id names none.
    void press(const std::optional<InactiveStripTarget> &target, QPointF location, ContainerModifiers modifiers,
        const InactiveStripSettings &settings);
    void change(const std::optional<InactiveStripTarget> &target, QPointF start, QPointF location,
        ContainerModifiers modifiers);
    /// `now` in seconds on the same clock as `lastEmptyBandClickTime`.
    void release(const std::optional<InactiveStripTarget> &target, QPointF location, double now,
        const InactiveStripSettings &settings);
    void doubleTap(const std::optional<InactiveStripTarget> &target, QPointF location);

    /// The band to draw over `stripID` while it owns a band drag.
    std::optional<QRectF> band(const QString &stripID) const;
    /// Whether the catcher lies over a strip (active strip is `activeStripID`).
    static bool catcherPresent(
        const InactiveStripPaneState &state, const std::optional<QString> &activeStripID, const QString &stripID);

private:
    void placeGuides(const InactiveStripTarget &target, const ContainerEvent &event);
    static double floored(double value);

    InactiveStripPaneState &m_state;
    InactiveStripActions m_actions;
};
