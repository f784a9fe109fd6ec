#pragma once

#include "TesselApp/Timeline/InactiveStripGesture.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

/// The clear cover over a strip that is not the active one: a press activates the strip and selects,
/// a drag moves (Alt duplicates), empty space draws a band, Alt on empty space pans the value window,
/// and a double click creates an event. It paints only the band.
class InactiveStripCatcher : public QWidget
{
    Q_OBJECT

public:
    struct Sources
    {
        /// The strip and its target layer now; none when the strip has no target layer.
        std::function<std::optional<InactiveStripTarget>()> target;
        std::function<InactiveStripSettings()> settings;
        std::function<QColor()> selectionColour;
        /// The shared state changed: every strip looks again whether it shows its catcher.
        std::function<void()> changed;
    };

    InactiveStripCatcher(const QString &stripID, InactiveStripPaneState &state, InactiveStripActions actions,
        Sources sources, QWidget *parent = nullptr);

    InactiveStripGesture &gesture() { return m_gesture; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void begin(QMouseEvent *event);
    double now() const;

    QString m_stripID;
    InactiveStripGesture m_gesture;
    Sources m_sources;
    std::optional<QPointF> m_start;
    Qt::MouseButton m_button = Qt::LeftButton;
    bool m_secondClick = false;
};
