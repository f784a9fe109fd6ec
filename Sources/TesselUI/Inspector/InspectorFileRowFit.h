#pragma once

/// The room a row keeps for the "link" glyph when it decides whether a file name fits beside the key.
namespace InspectorFileRowFit {

/// The bundled "link" symbol's width at the label size (10 + adjustment, at least 6): its aspect
/// ratio times that size; 1.3 times the size when the symbol cannot be read.
double linkIconWidth(double adjustment);

} // namespace InspectorFileRowFit
