#pragma once

/// A lasso vertex in continuous grid coordinates: frame f covers f…f + 1 and bin b covers b…b + 1,
/// so the centre of cell (f, b) is (f + 0.5, b + 0.5). FFTEditorSelection::polygon turns a lasso
/// into the cells whose centres lie inside.
struct FFTLassoPoint
{
    double frame = 0;
    double bin = 0;
    friend bool operator==(const FFTLassoPoint &, const FFTLassoPoint &) = default;
};
