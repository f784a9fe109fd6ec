/*
 * Turns a sheet's row count and the screen height into the smallest, ideal and largest window
 * size.
 */
#include "TesselApp/Functions/FunctionSheetSizes.h"

#include "TesselApp/Functions/FunctionSheetTables.h"

#include <TesselPluginAPI/Functions/Function.h>

#include <algorithm>

int FunctionSheetSizes::rowCount(const Function &function, const std::optional<QString> &name)
{
    int count = int(function.inputDescriptors().size() + function.parameterSchema().size());
    if (name && FunctionSheetTables::transpositionParameters().contains(*name))
        count += 2;
    if (name && *name == u"Coll2Seq")
        count += 5;
    return count;
}

FunctionSheetSizes FunctionSheetSizes::sizes(
    int rowCount, bool hasTimeGridPreview, double idealWidth, double screenHeight)
{
    const int rows = std::max(rowCount, 1);
    const double idealHeight = hasTimeGridPreview ? 273.0 + 40.0 * rows + 240.0 : 237.0 + 40.0 * rows;
    // Three rows without a preview want 237 + 120 = 357 points; one row wants 277 and is raised to
    // 320. The screen limit is applied last and wins, so a low screen can give less than 320, and
    // the minimum height then follows it down.
    const double height = std::min(screenHeight - 80, std::max(idealHeight, 320.0));
    return {QSizeF(360, std::min(320.0, height)), QSizeF(idealWidth, height), QSizeF(560, screenHeight - 40)};
}

double FunctionSheetSizes::idealWidth(const QString &name)
{
    return name == u"Coll2Seq" ? 520 : 400;
}
