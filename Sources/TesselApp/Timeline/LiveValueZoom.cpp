/*
 * Keeps a strip's value window live while zoom steps arrive, then hands it to a commit action when
 * the timer runs out. Each `show` replaces window and action and restarts the wait, `settle`
 * spends both, and the store passes every window change on with its strip id.
 */
#include "TesselApp/Timeline/LiveValueZoom.h"

LiveValueZoom::LiveValueZoom(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(settleMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &LiveValueZoom::settle);
}

void LiveValueZoom::show(const Window &window, Commit commit)
{
    setWindow(window);
    m_commit = std::move(commit);
    m_timer.start();
}

void LiveValueZoom::settle()
{
    m_timer.stop();
    if (!m_window || !m_commit)
        return;
    // Taken out before it runs, so a `settle` reached from inside the action finds none and
    // returns instead of committing twice.
    const Commit commit = std::exchange(m_commit, Commit());
    // The document holds the new window before observers fall back to it.
    commit(*m_window);
    setWindow(std::nullopt);
}

void LiveValueZoom::setWindow(const std::optional<Window> &window)
{
    if (m_window == window)
        return;
    m_window = window;
    emit windowChanged();
}

LiveValueZoom &LiveValueZoomStore::zoom(const QString &stripID)
{
    auto it = m_zooms.find(stripID);
    if (it == m_zooms.end()) {
        auto zoom = std::make_unique<LiveValueZoom>();
        QObject::connect(zoom.get(), &LiveValueZoom::windowChanged, zoom.get(), [this, stripID] {
            if (onWindowChanged)
                onWindowChanged(stripID);
        });
        it = m_zooms.emplace(stripID, std::move(zoom)).first;
    }
    return *it->second;
}

LiveValueZoom *LiveValueZoomStore::find(const QString &stripID) const
{
    const auto it = m_zooms.find(stripID);
    return it == m_zooms.end() ? nullptr : it->second.get();
}
