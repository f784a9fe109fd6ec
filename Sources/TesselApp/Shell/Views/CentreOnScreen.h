#pragma once

class QWidget;

/// Moves a window to the middle of the primary screen's free area (nothing without a screen).
void centreOnPrimaryScreen(QWidget &window);

/// Moves a window that is not shown yet so that it is centred over `parent`'s window and inside the
/// available area of that window's screen (a window manager keeps a position asked for before the
/// show); without a shown parent, centred on the primary screen.
void centreOverWindow(QWidget &window, const QWidget *parent);

/// The top-level window a secondary window belongs over: `active` (the application's active window)
/// unless it is `window` itself, else none.
QWidget *ownerWindow(const QWidget &window, QWidget *active);
