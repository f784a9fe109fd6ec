#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

/// A strip's value window while its zoom steps come in: each step shows at once, and the window
/// reached is committed 0.3 s after the last step (or at once by `settle`). The timer is a child,
/// so a zoom that goes away never commits.
class LiveValueZoom : public QObject
{
    Q_OBJECT

public:
    using Window = std::pair<double, double>;
    using Commit = std::function<void(const Window &)>;
    static constexpr int settleMilliseconds = 300;

    explicit LiveValueZoom(QObject *parent = nullptr);

    const std::optional<Window> &window() const { return m_window; }
    /// Shows `window` and restarts the wait; an earlier commit action still waiting is dropped.
    void show(const Window &window, Commit commit);
    /// Commits the live window now (before clearing it); nothing without a window or an action.
    void settle();

    bool isSettlePending() const { return m_timer.isActive(); }
    /// The settle schedule, for tests that stand in for the clock.
    QTimer &settleTimer() { return m_timer; }

signals:
    void windowChanged();

private:
    void setWindow(const std::optional<Window> &window);

    std::optional<Window> m_window;
    Commit m_commit;
    QTimer m_timer;
};

/// One live zoom per strip id for the life of a timeline pane; entries are never forgotten.
class LiveValueZoomStore
{
public:
    /// The zoom of `stripID`, made on first use.
    LiveValueZoom &zoom(const QString &stripID);
    /// The zoom of `stripID` if one was made; never makes one.
    LiveValueZoom *find(const QString &stripID) const;
    std::size_t size() const { return m_zooms.size(); }

    /// Called whenever any zoom's window changes.
    std::function<void(const QString &stripID)> onWindowChanged;

private:
    std::map<QString, std::unique_ptr<LiveValueZoom>> m_zooms;
};
