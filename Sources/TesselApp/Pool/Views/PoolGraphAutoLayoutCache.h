#pragma once

#include <PoolGraph/PoolGraphLayout.h>

#include <QtCore/QObject>

#include <optional>

/// The connections window's layout of the last graph it was asked for. A different graph is laid out off
/// the main thread; until the result arrives the previous positions stand. A result is taken only while
/// its graph is still the one last asked for.
class PoolGraphAutoLayoutCache : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// The positions of `graph` when laid out, else the previous ones (and a layout of it is started).
    const PoolGraphLayout::Positions &positions(const PoolConnectionGraph &graph);
    /// Whether the held positions belong to `graph`.
    bool holds(const PoolConnectionGraph &graph) const { return m_graph == graph; }
    /// Takes a finished layout of `asked`, unless a different graph has been asked for since.
    void deliver(const PoolConnectionGraph &asked, const PoolGraphLayout::Positions &positions);

    /// The application's layout, shifted so that the drawing begins 40 points from the top and left.
    static PoolGraphLayout::Positions layOut(const PoolConnectionGraph &graph);

signals:
    void positionsChanged();

private:
    std::optional<PoolConnectionGraph> m_graph;
    PoolGraphLayout::Positions m_positions;
    std::optional<PoolConnectionGraph> m_asked;
};
