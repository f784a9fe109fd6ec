#pragma once

#include "TesselApp/Spectral/FFTEditorCursor.h"

#include <QtGui/QCursor>
#include <QtGui/QPixmap>

/// The platform cursors of the editor's cursor kinds: four drawn 25 × 25 crosshairs (hot spot at
/// their centre, 10, 10), made once, and Qt's own arrow and hands.
namespace FFTEditorCursors {

QCursor cursor(FFTEditorCursor kind);
/// The drawn image of a crosshair with an optional badge ("+", "−", "∩").
QPixmap drawn(const QString &badge);
inline constexpr int hotSpot = 10;

} // namespace FFTEditorCursors
