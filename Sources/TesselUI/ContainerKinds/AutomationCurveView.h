#pragma once

#include "Values/AutomationCurve.h"
#include "Values/ContainerGeometry.h"
#include "Values/MenuEntry.h"
#include "Values/SegmentSampleCache.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

/// What an automation layer's curve shows. Equality skips a repaint; the automation's identity
/// and the callbacks take no part in it.
struct AutomationCurveInputs
{
    ContainerEvents events;
    ContainerGeometry geometry;
    /// The automation object's id: only its presence and identity are read.
    std::optional<QString> automation;
    QString valueKey;
    QColor pointColour;
    QColor segmentColour;

    friend bool operator==(const AutomationCurveInputs &a, const AutomationCurveInputs &b)
    {
        return a.events == b.events && a.geometry == b.geometry && a.valueKey == b.valueKey
            && a.pointColour == b.pointColour && a.segmentColour == b.segmentColour;
    }
};

struct AutomationCurveCallbacks
{
    AutomationEasing easing;
    std::function<void(const QString &pointID, const QString &shape, double exponent)> onSetProgression;
    /// Absent: bending steps go to `onSetProgression`.
    std::function<void(const QString &pointID, const QString &shape, double exponent)> onDragProgression;
    std::function<void()> onProgressionDragEnded;
    std::function<void(int done, int total)> onWarmUpProgress;
    std::function<void()> onWarmUpFinish;
    std::function<void(double offset)> onPan;
    std::function<void()> onPanEnded;
    std::function<void(double time, double value)> onCreate;
};

/// An automation layer's curve between its points. The `curve` role draws it behind the point
/// cards; the `gestures` role lies over them with a mask of the segments' hit rectangles, so that
/// clicks elsewhere reach the cards: a double-click adds a point, the context menu offers preset
/// progressions, Ctrl-drag bends the segment and Alt-drag pans the value window.
class AutomationCurveView : public QWidget
{
public:
    enum class Role { curve, gestures };
    struct HitArea
    {
        qsizetype segment = 0;
        QRectF rect;
    };

    explicit AutomationCurveView(Role role, QWidget *parent = nullptr);

    /// The newest callbacks are always installed, also when nothing compared changed.
    void setInputs(const AutomationCurveInputs &inputs, const AutomationCurveCallbacks &callbacks);
    const AutomationCurveInputs &inputs() const { return m_inputs; }
    Role role() const { return m_role; }

    const ContainerEvents &sortedPoints() const { return m_sorted; }
    const QList<HitArea> &hitAreas() const { return m_hitAreas; }
    const SegmentSampleCache &sampleCache() const { return m_cache; }
    /// Samples every segment at the current zoom, reporting progress only when there was work.
    void warmSampleCache();
    /// The samples of the segment from `p` to `q`, from the cache or made now; valid until the
    /// next call.
    SegmentSampleCache::Samples samples(const ContainerEvent &p, const ContainerEvent &q);
    /// The menu of presets for a segment, as the context menu shows it.
    MenuEntries segmentMenu(qsizetype segment) const;

    /// One change of a drag on `segment` that began at `start` (global points), with the keys held.
    void segmentDragChanged(qsizetype segment, QPointF start, QPointF location, Qt::KeyboardModifiers modifiers,
        Qt::MouseButtons buttons = Qt::LeftButton);
    void segmentDragEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    SegmentSampleCache::Key keyFor(const ContainerEvent &p, const ContainerEvent &q) const;
    void rebuildHitAreas();
    std::optional<qsizetype> segmentAt(QPointF at) const;

    Role m_role;
    AutomationCurveInputs m_inputs;
    AutomationCurveCallbacks m_callbacks;
    /// Shares the inputs' list: read through at(), as a non-const index would copy every point.
    ContainerEvents m_sorted;
    QList<HitArea> m_hitAreas;
    /// Columns of the curve drawn apart, each kept as an image with the outline it shows.
    struct CurveStrip
    {
        QPainterPath path;
        QColor colour;
        QImage image;
    };
    static constexpr int curveStripWidth = 128;
    std::vector<CurveStrip> m_strips;
    SegmentSampleCache m_cache;
    bool m_hasInputs = false;
    std::optional<double> m_dragStartExponent;
    std::optional<QPointF> m_panStart;
    std::optional<QPointF> m_panLast;
    std::optional<qsizetype> m_pressSegment;
    std::optional<QPointF> m_pressGlobal;
    Qt::MouseButton m_pressButton = Qt::LeftButton;
    bool m_dragging = false;
};
