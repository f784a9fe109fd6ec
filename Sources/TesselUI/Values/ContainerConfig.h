#pragma once

#include <QtCore/QChar>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <optional>

/// The display settings of a container canvas.
struct ContainerConfig
{
    /// Cards without their own box are `barHeight` + 1 tall, + 5 when folded.
    double barHeight = 7;
    /// The value change of Up and Down, with Shift (coarse) and with Alt (fine).
    double valueStep = 1;
    double valueStepCoarse = 10;
    double valueStepFine = 0.1;
    QColor selectionColour;
    /// Absent: the kit's card fill.
    std::optional<QColor> defaultFillColour;
    /// Absent: the kit's alias colour.
    std::optional<QColor> linkColour;
    bool showGuides = false;
    /// The guide stays after the drag.
    bool stickyGuides = false;
    /// Appended to value labels; empty for none.
    QString valueUnit;
    /// Seconds.
    std::optional<double> snapXStep;
    std::optional<double> snapYStep;
    /// Point events: circles of the card height centred on start and value; no duration drags.
    bool fixedEventWidth = false;
    /// A drag on the empty canvas of a container without events brings out its first event at the
    /// press and carries it (automation lanes); elsewhere such a drag selects with a band.
    bool dragOutCreates = false;
    /// Absent: "m".
    std::optional<QChar> muteKey;
    /// Present: the cards show and edit annotation text, and their top edges resize.
    std::optional<int> textLines;
    /// Absent: the kit's dark perimeter.
    std::optional<QColor> defaultStrokeColour;
    double cornerRadius = 0;

    QChar effectiveMuteKey() const { return muteKey.value_or(QChar(u'm')); }

    friend bool operator==(const ContainerConfig &, const ContainerConfig &) = default;
};
