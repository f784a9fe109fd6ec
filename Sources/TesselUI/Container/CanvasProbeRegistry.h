#pragma once

#include "Values/CanvasProbe.h"

#include <functional>

class QWidget;

/// The canvases that scripting can see while the probe is on: each registers itself with a way to
/// read its snapshot, and leaves when it goes. Empty while the probe is off. Main thread only.
namespace CanvasProbeRegistry {

void add(QWidget *canvas, std::function<CanvasProbe::Snapshot()> snapshot);
void remove(QWidget *canvas);
bool contains(const QWidget *canvas);
/// The visible registered canvases, by their position in their windows (top, then left).
QList<CanvasProbe::Canvas> canvases();

} // namespace CanvasProbeRegistry
