#pragma once

#include "TesselApp/Timeline/TimelineKeyDecision.h"

#include <QtCore/QObject>

#include <functional>

class QKeyEvent;
class QWidget;
class QWindow;

/// The application-wide key monitor of the timeline: sees every key press as it reaches its window,
/// before any widget does. Space toggles playback and Return taps events in while playing, unless
/// the window or its focus widget should have them.
class TimelineKeyMonitor : public QObject
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<bool()> isPlaying;
        std::function<void()> togglePlayback;
        /// Answers whether an event was made; the monitor beeps when not.
        std::function<bool()> tap;
    };

    explicit TimelineKeyMonitor(Actions actions, QObject *parent = nullptr);
    ~TimelineKeyMonitor() override;

    /// Installs the filter on the application once; a second call does nothing.
    void install();
    void remove();
    bool isInstalled() const { return m_installed; }

    /// The facts of a key press delivered to `window` (the key, its modifiers, the window's state).
    static TimelineKeyFacts facts(const QKeyEvent &event, QWidget *window, bool playing);
    /// The top-level widget whose native window is `window`.
    static QWidget *widgetOf(QWindow *window);
    /// A window-modal dialog, or a window that shows one.
    static bool isOrHasSheet(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Actions m_actions;
    bool m_installed = false;
};
