/*
 * Lays out a pool graph on a worker thread and hands out positions without waiting for it.
 * positions() answers at once with what is held and starts a layout for a graph that is neither
 * held nor pending. deliver() takes the finished result on the cache's own thread and announces
 * it.
 */
#include "TesselApp/Pool/Views/PoolGraphAutoLayoutCache.h"

#include <PoolGraph/PoolGraphScene.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>

PoolGraphLayout::Positions PoolGraphAutoLayoutCache::layOut(const PoolConnectionGraph &graph)
{
    PoolGraphLayout::Positions positions = PoolGraphLayout::positions(graph, PoolGraphLayout::Config::application());
    if (const std::optional<QRectF> bounds = PoolGraphScene(graph, positions).contentBounds()) {
        // Bounds that begin at (-25, 10) give a shift of (65, 30).
        const QPointF shift(40 - bounds->left(), 40 - bounds->top());
        for (QPointF &point : positions)
            point += shift;
    }
    return positions;
}

const PoolGraphLayout::Positions &PoolGraphAutoLayoutCache::positions(const PoolConnectionGraph &graph)
{
    if (m_graph == graph || m_asked == graph)
        return m_positions;
    m_asked = graph;
    auto *watcher = new QFutureWatcher<PoolGraphLayout::Positions>(this);
    // Connected before setFuture, so that a quick finish is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, graph] {
        deliver(graph, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([graph] { return layOut(graph); }));
    return m_positions;
}

void PoolGraphAutoLayoutCache::deliver(const PoolConnectionGraph &asked, const PoolGraphLayout::Positions &positions)
{
    if (m_asked != asked)
        return;
    // The state is complete before the signal, so a slot that asks for the same graph starts no
    // second layout.
    m_asked.reset();
    m_graph = asked;
    m_positions = positions;
    emit positionsChanged();
}
