#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>

class TesselFunctionGraph;

/// Places the nodes of a function graph that have no stored position: inputs in a column at the
/// top left, outputs at the bottom right of the visible canvas, function nodes pushed right when
/// new inputs would cover them. Positions are box centres in canvas points, y down. Stateless.
class FunctionGraphLayout
{
public:
    FunctionGraphLayout() = delete;

    static constexpr double margin = 24;
    static constexpr QSizeF inputBox{164, 41};
    static constexpr QSizeF outputBox{164, 43};
    static constexpr QSizeF defaultBox{164, 80};
    static constexpr double verticalGap = 16;
    static constexpr double horizontalGap = 32;
    static constexpr QPointF firstInputCentre{106, 44.5};

    /// The centre for a new input node below the existing ones (`inputs`, their centres), clear of
    /// the obstacles; (106, 44.5) when there is no input yet.
    static QPointF nextInputPosition(const QList<QPointF> &inputs, const QList<QRectF> &occupied);
    /// `saved` extended with positions for the input and output nodes that lack one; function
    /// nodes may move right, all by the same amount, to make way for new inputs.
    static QHash<QString, QPointF> positions(const TesselFunctionGraph &graph, const QHash<QString, QPointF> &saved,
        const QHash<QString, QSizeF> &sizes, const QSizeF &viewport);
};
