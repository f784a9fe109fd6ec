#pragma once

#include "Container/ContainerInputs.h"
#include "Input/ContainerModifiers.h"
#include "Values/ContainerHit.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

/// The pointer machine of a container canvas: one press, its moves and its release, turned into
/// selections, incremental edits bracketed as gestures, snapped deltas and guides. Plain class:
/// tests drive it without a widget. Callbacks are always invoked through copies, so a callback may
/// hand in new inputs while it runs.
class ContainerDrag
{
public:
    using Clock = std::chrono::steady_clock;

    enum class Kind {
        none,
        pending,
        moving,
        resizing,
        resizingSecondValue,
        trimmingStart,
        banding,
        panningValue,
    };
    enum class ResizeCursorKind {
        none,
        duration,
        secondValue,
    };
    enum class AxisLock {
        horizontal,
        vertical,
    };
    struct GhostSelection
    {
        QString id;
        bool recursive = false;

        friend bool operator==(const GhostSelection &, const GhostSelection &) = default;
    };

    /// Replaces inputs and callbacks; runs no change handler.
    void setInputs(const ContainerInputs &inputs, const ContainerCallbacks &callbacks);
    const ContainerInputs &inputs() const { return m_inputs; }
    const ContainerCallbacks &callbacks() const { return m_callbacks; }

    /// The event and zone under a canvas point, with the canvas's own sizes.
    ContainerHit hit(QPointF point) const;

    /// Every pointer position of a gesture, the first at the press; `start` is where it began.
    void change(QPointF start, QPointF current, const ContainerModifiers &modifiers);
    /// The release.
    void end(QPointF location, const ContainerModifiers &modifiers, Clock::time_point now = Clock::now(),
        std::chrono::milliseconds doubleClickInterval = std::chrono::milliseconds(400));
    /// The canvas lost the mouse or the focus mid-drag: an open edit ends once under its name, a
    /// pan ends, and nothing is left for the next press to continue.
    void abandon();
    /// Two quick presses: a new event on empty space, the text editor on an event.
    void doubleClick(QPointF point);

    Kind kind() const { return m_kind; }
    bool isEditing() const;
    ResizeCursorKind cursorKind(std::optional<QPointF> hoverPoint, const ContainerModifiers &modifiers) const;
    /// The band being dragged, normalised.
    std::optional<QRectF> band() const;
    std::optional<QPointF> guidePoint() const { return m_guidePoint; }
    std::optional<GhostSelection> ghostSelection() const { return m_ghostSelection; }
    void setGhostSelection(std::optional<GhostSelection> ghost) { m_ghostSelection = std::move(ghost); }
    std::optional<AxisLock> axisLock() const { return m_axisLock; }

    /// The application handed back new events during an edit: the guide follows them.
    void reanchorGuideFromDraggedEvent();
    /// The geometry changed while a guide anchor is set.
    void geometryChanged();
    /// Sticky guides end: anchors and line go, and the application hears (absent, absent).
    void clearGuides();

    /// The canvas asks these of its host: commit a text edit, open one, take keyboard focus, and
    /// pick the cursor again.
    std::function<void()> commitEditing;
    std::function<void(const QString &)> beginEditing;
    std::function<void()> takeFocus;
    std::function<void()> refreshCursor;

private:
    struct Anchor
    {
        double x = 0;
        double value = 0;
    };

    const ContainerEvent *event(const QString &id) const;
    bool hasSecond(const QString &id) const;
    ContainerIDs guideIDs(const QString &id) const;
    ContainerIDs promote(const QString &id);
    void press(QPointF start, const ContainerModifiers &modifiers);
    void beginFromPending(QPointF current, const ContainerModifiers &modifiers);
    Kind beginDrag(const QString &id, QPointF p, bool rightEdge, const ContainerModifiers &modifiers);
    Kind beginDuplicateDrag(const QString &id, QPointF p);
    Kind beginCreatingDrag(QPointF p);
    double newEventDuration() const;
    Kind beginResizeSecondValueDrag(const QString &id, QPointF p, bool upper, const ContainerModifiers &modifiers);
    void click(const ContainerHit &hit, const ContainerModifiers &modifiers, Clock::time_point now,
        std::chrono::milliseconds doubleClickInterval);
    /// Reports the gesture's name once, then resets the drag state.
    void finishGesture();
    void resetAfterGesture();

    double snapped(double delta, const std::optional<double> &step, bool onX);
    void advanceSnap(double delta, bool onX);
    void initSnapAnchor(const QString &id, bool rightEdge);
    void initSnapAnchorForSecondValueResize(const QString &id);
    void initGuideAnchor(const ContainerIDs &ids);
    void initGuideAnchorForSecondValueResize(const ContainerIDs &ids);
    /// Where the cards of `ids` stand in the inputs.
    std::vector<qsizetype> guideCards(const ContainerIDs &ids);
    void updateGuideFromAnchor();
    void updateGuide(std::optional<QPointF> startPoint, std::optional<QPointF> endPoint);

    ContainerInputs m_inputs;
    ContainerCallbacks m_callbacks;

    Kind m_kind = Kind::none;
    ContainerHit m_pendingHit;
    ContainerIDs m_ids;
    QPointF m_origin;
    QPointF m_last;
    std::optional<QPointF> m_gestureStart;
    std::optional<AxisLock> m_axisLock;
    bool m_movingPreservesGlissandoRange = false;
    std::optional<QString> m_gestureName;
    std::optional<Clock::time_point> m_lastEmptyClickTime;
    std::optional<GhostSelection> m_ghostSelection;

    std::optional<QPointF> m_guidePoint;
    ContainerIDs m_guideAnchorEventIDs;
    bool m_guideAnchorIsSecondValue = false;
    std::optional<Anchor> m_guideAnchorStart;
    std::optional<Anchor> m_guideAnchorEnd;
    /// Where the guide's cards stood at the last look: each drag step finds them there again
    /// without a pass over every card of a long sequence.
    std::vector<qsizetype> m_guideCardPositions;
    std::optional<Anchor> m_snapRawAnchor;
    std::optional<Anchor> m_snapAnchor;
};
