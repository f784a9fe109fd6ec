#pragma once

#include <QtCore/QMargins>
#include <QtCore/QRect>
#include <QtCore/QSize>

class QWidget;

/// Keeps a top-level window's frame, the window manager's decorations included, inside the available
/// area of its screen, and a window at least as large as its content needs.
namespace ScreenFit {

/// The client geometry whose frame (the geometry grown by `margins`) lies inside `area`: shrunk
/// where it is larger, never below `minimum`, then moved in; where even the minimum does not fit,
/// the frame's top-left corner stays inside so the title bar can be reached.
QRect fittedGeometry(const QRect &geometry, const QMargins &margins, const QRect &area, QSize minimum);

/// Where a popover of `size` opens for the control or view at `anchor` (global coordinates): below
/// it, centred, or above it where the space below is too short; shifted sideways into `area`; over
/// the anchor only where it fits on neither side.
QRect popoverGeometry(QSize size, const QRect &anchor, const QRect &area);

/// Where a submenu of `size` opens for its parent's `row` (global coordinates): beside the row, on
/// the right or else on the left (the left first with `leftFirst`, where the menus above it lie on the
/// right), level with it; below or above it where neither side has the room; never over the row,
/// always inside `area`.
QRect submenuGeometry(QSize size, const QRect &row, const QRect &area, bool leftFirst = false);

/// Sizes the popup to its content and shows it beside `anchor` on the anchor's screen.
void popUpBeside(QWidget &popup, const QRect &anchor);

/// The size the window's content needs at least: its layout's minimum, else its minimum size hint.
QSize contentMinimum(const QWidget &window);

/// Raises the window's minimum (and maximum, and size) to what its content needs, so a fixed size
/// written for a narrower font never cuts the content; once the window is shown, a scrolling column
/// whose rows are wider than it widens the window instead of scrolling sideways.
void growToContent(QWidget &window);

/// Fits the window when it is shown and again once the window manager has framed it.
void keepOnScreen(QWidget &window);

/// Grows the window to its content now and on each of those turns, then keeps it on screen: for
/// sheets and panels whose rows are built after the show. A document window's scrolling views are
/// meant to scroll and do not use it.
void growWithContent(QWidget &window);

/// Keeps every framed top-level window of the application (windows, dialogs, tool windows) on
/// screen from its first showing on.
void installForApplication();

/// Fits the window now with the frame margins known at this moment.
void fitNow(QWidget &window);

} // namespace ScreenFit
