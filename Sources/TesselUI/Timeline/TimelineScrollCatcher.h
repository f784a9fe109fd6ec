#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

/// Takes wheel and pinch gestures over a time-axis widget before the views inside it see them: a
/// mostly horizontal scroll moves the time axis, a vertical one is claimed only with a handler, a
/// pinch zooms about the pointer. An application event filter while the widget is in a window; it
/// claims only events inside the widget, in its window.
class TimelineScrollCatcher : public QObject
{
    Q_OBJECT

public:
    using ScrollHandler = std::function<void(double)>;
    /// Magnification, x and y from the widget's top-left corner, and whether Alt is held.
    using MagnifyHandler = std::function<void(double, double, double, bool)>;

    explicit TimelineScrollCatcher(QWidget *widget);
    ~TimelineScrollCatcher() override;

    /// Replaces the handlers; an empty vertical handler leaves vertical scrolls to the views below.
    void setHandlers(ScrollHandler onHorizontalScroll, ScrollHandler onVerticalScroll, MagnifyHandler onMagnify);

    QWidget *widget() const { return m_widget; }
    bool isMonitoring() const { return m_monitoring; }
    /// How many catchers have their application filter installed now.
    static int monitoringCount() { return s_monitoring; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void setMonitoring(bool on);
    bool inside(QObject *receiver, QPointF position, QPointF *local) const;
    bool handleWheel(QObject *receiver, QEvent *event);
    bool handleGesture(QObject *receiver, QEvent *event);

    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_window;
    ScrollHandler m_onHorizontalScroll;
    ScrollHandler m_onVerticalScroll;
    MagnifyHandler m_onMagnify;
    bool m_monitoring = false;
    static inline int s_monitoring = 0;
};
