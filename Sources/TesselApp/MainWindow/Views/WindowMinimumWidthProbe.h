#pragma once

#include "TesselApp/MainWindow/WindowMinimumWidth.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <optional>

class ContentView;
class QSplitter;

/// Keeps the document window's minimum width in step with what it shows, and widens the window (kept
/// on its screen, never past the left edge, never in full screen) when the minimum outgrows it.
/// Follows the splitters, the window's resizes, the panes' width bounds and the timeline's measured
/// minimum; each change queues one apply for the next turn.
class WindowMinimumWidthProbe : public QObject
{
    Q_OBJECT

public:
    explicit WindowMinimumWidthProbe(ContentView &content);

    /// (pool, inspector, split) from the first splitter found depth first under `root` and the first
    /// splitter inside its last pane; none without a splitter or panes.
    static std::optional<WindowMinimumWidth::Shown> shownWidths(QWidget *root);
    /// A pane's width plus the handle's, or 0 when it is hidden, collapsed or missing.
    static double shownWidth(const QSplitter &splitter, int index);

    /// Measures now and sets the minimum; may queue a grow.
    void apply();
    void scheduleApply();
    /// The last minimum set.
    int minimumWidth() const { return m_minimum; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Widens the window to `width` on the next turn.
    void growWindow(int width);

    ContentView &m_content;
    WindowMinimumWidth m_rule;
    QPointer<QWidget> m_window;
    int m_minimum = 0;
    bool m_applyPending = false;
    bool m_growPending = false;
    int m_growTo = 0;
};
