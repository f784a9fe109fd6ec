#pragma once

#include <QtCore/QList>

/// The samples of an automation curve over one event, as a player follows them: offsets in
/// seconds from the event's start and the values there, of equal length.
struct AutomationPointStream
{
    /// The most points one stream holds, however long the event and however high the rate.
    static constexpr qsizetype maximumPoints = 20000;

    QList<double> offsets;
    QList<double> values;
};
