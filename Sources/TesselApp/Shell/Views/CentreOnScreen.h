#pragma once

class QWidget;

/// Moves a window to the middle of the primary screen's free area (nothing without a screen).
void centreOnPrimaryScreen(QWidget &window);
