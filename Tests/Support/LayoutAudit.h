#pragma once

// Test-only: walks a window's widget tree and names every visible text that is wider or taller than
// the space it is painted in, and a top-level frame that leaves the screen's free area.

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <optional>

class QWidget;

namespace LayoutAudit {

struct Fault
{
    QString window;
    /// Object names (or class names) from the window down to the widget.
    QString path;
    QString text;
    QString what;
};

/// A text its view elides only has to fit as elided, and must keep a few letters (a number all of
/// its digits); what an ancestor cuts off at the side, or at the top or bottom where the ancestor is
/// lower than it, never fits; texts a view paints never lie over each other. A label's ink keeps a
/// contrast of 3:1 against the background painted behind it (faded as its views are); no text is set
/// in a symbol face (a combo box's items included). With a text size, every text set in a kit role
/// must be at that role's size for it.
QList<Fault> audit(QWidget &window, const QRect &available, std::optional<int> textSize = std::nullopt);

/// The path of object names, class names where a widget has none, from its window down.
QString widgetPath(const QWidget &widget);

/// One line per fault, for a test's failure message.
QString describe(const QList<Fault> &faults);

/// Writes the window's picture as `<folder>/<name>.png`; false when it could not be written.
bool savePicture(QWidget &window, const QString &folder, const QString &name);

} // namespace LayoutAudit
