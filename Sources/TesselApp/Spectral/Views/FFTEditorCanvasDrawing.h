#pragma once

#include "TesselApp/Spectral/FFTEditorCanvasState.h"

#include <QtGui/QPainterPath>

class QPainter;

/// The canvas's immediate drawing over the spectrogram, in view points: the grid, the selection
/// fill, the tool previews, the start marker and the marching ants. Reads, never writes.
namespace FFTEditorCanvasDrawing {

/// The selection's outline loops around the visible frames as one path.
QPainterPath outlinePath(FFTEditorCanvasState &canvas, const FFTEditorGeometry &geometry);
void drawGrid(QPainter &painter, const FFTEditorCanvasState &canvas, const FFTEditorGeometry &geometry);
void drawSelectionFill(QPainter &painter, FFTEditorCanvasState &canvas, const FFTEditorGeometry &geometry);
void drawToolPreview(QPainter &painter, const FFTEditorCanvasState &canvas, const FFTEditorGeometry &geometry);
void drawStartMarker(QPainter &painter, const FFTEditorCanvasState &canvas, const FFTEditorGeometry &geometry);
/// Black under white 4/4 dashes, moving 16 points a second.
void drawAnts(QPainter &painter, FFTEditorCanvasState &canvas, const FFTEditorGeometry &geometry, double seconds);
/// −(16 × t mod 8), keeping the sign of t.
double dashPhase(double seconds);

} // namespace FFTEditorCanvasDrawing
