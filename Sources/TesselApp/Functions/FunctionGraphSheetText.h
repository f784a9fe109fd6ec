#pragma once

#include <QtCore/QString>

struct TesselExposedGraphInput;

/// Texts of a saved graph's sheet, shared with the scripting listing of saved graphs.
namespace FunctionGraphSheetText {

/// Where the input goes: "Transpose · source" per destination (the node id when the function
/// appears twice, "Output" for the graph's result), joined with ", ".
QString rowLabel(const TesselExposedGraphInput &input);

} // namespace FunctionGraphSheetText
