#pragma once

#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <optional>

class Function;

/// The size rules of a function sheet's window, in points.
struct FunctionSheetSizes
{
    QSizeF min;
    QSizeF ideal;
    QSizeF max;

    /// Inputs plus parameters, two more for a transposition factor, five more for "Coll2Seq".
    static int rowCount(const Function &function, const std::optional<QString> &name);
    /// `screenHeight` is the available height of the primary screen (900 without one).
    static FunctionSheetSizes sizes(int rowCount, bool hasTimeGridPreview, double idealWidth, double screenHeight);
    /// 520 for "Coll2Seq", else 400.
    static double idealWidth(const QString &name);
};
