#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>
#include <QtGui/QColor>

#include <optional>
#include <utility>

/// One event of a fold pulse.
struct FoldPulseAnchor
{
    double time = 0;
    double duration = 0;
    double value = 0;
    /// Drawn 4 points taller.
    bool isFolded = false;
    /// Absent: the view's default fill.
    std::optional<QColor> fill;

    friend bool operator==(const FoldPulseAnchor &, const FoldPulseAnchor &) = default;
};

/// The short animation laid over a lane when several events become one (convergent) or one becomes
/// several. Every pulse made gets a new id, so a view keyed on it starts afresh.
struct FoldPulse
{
    static constexpr double animationDuration = 0.4;
    static constexpr double fadeOutFraction = 0.7;

    QUuid id;
    FoldPulseAnchor hub;
    QList<FoldPulseAnchor> leaves;
    bool convergent = true;
    /// The events the change makes appear; for the application, the view ignores them.
    QSet<QString> appearingIDs;

    FoldPulse() = default;
    FoldPulse(FoldPulseAnchor hub, QList<FoldPulseAnchor> leaves, bool convergent, QSet<QString> appearingIDs)
        : id(QUuid::createUuid())
        , hub(std::move(hub))
        , leaves(std::move(leaves))
        , convergent(convergent)
        , appearingIDs(std::move(appearingIDs))
    { }

    friend bool operator==(const FoldPulse &, const FoldPulse &) = default;
};
