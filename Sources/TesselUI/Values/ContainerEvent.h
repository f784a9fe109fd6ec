#pragma once

#include "Values/TesselEventFont.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtGui/QColor>

#include <optional>

/// One child object as a container shows it: a card on the plane of time against one value. The
/// views receive nothing else of the document and compare old and new lists to decide on redraws.
/// Built memberwise with all eighteen fields in this order.
struct ContainerEvent
{
    /// The child object's id: the identity of the card.
    QString id;
    /// Relative to the shown object, seconds.
    double start = 0;
    double duration = 0;
    /// On the container's value axis.
    double value = 0;
    /// The child has children of its own.
    bool isFolded = false;
    qint64 childCount = 0;
    /// Absent: the container's default fill.
    std::optional<QColor> tint;
    bool muted = false;
    bool isAlias = false;
    /// The other value of a range event (the end of a glide); absent for a plain event.
    std::optional<double> secondValue;
    /// The line across a range event rises from lower left to upper right.
    bool risesOverTime = true;
    /// Locked by itself or through an ancestor.
    bool locked = false;
    std::optional<QString> autoShape;
    std::optional<double> autoExp;
    std::optional<qint64> autoTurns;
    std::optional<QString> text;
    /// Absent: the default annotation font.
    std::optional<TesselEventFont> font;
    /// Absent: the container's bar height.
    std::optional<double> boxHeight;

    /// The value of an object without a number under the value key.
    static double missingValueDefault(QStringView key) { return key == u"opacity" ? 100.0 : 0.0; }

    friend bool operator==(const ContainerEvent &, const ContainerEvent &) = default;
};

using ContainerEvents = QList<ContainerEvent>;
