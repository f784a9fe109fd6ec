#pragma once

#include <QtCore/QPointF>
#include <QtCore/QString>

#include <optional>

class FunctionGraphEditor;
class QMimeData;

/// Turns text dropped on the graph canvas into a node at the drop point: "graph:" and a saved
/// graph's id embeds that graph, any other text names a function. Of several dragged items
/// (one per line) only the first counts.
namespace GraphDropDelegate {

/// False for a drop without text; otherwise true, whether or not a node was made.
bool performDrop(FunctionGraphEditor &editor, const QMimeData &data, const QPointF &at);
/// The node made of one text, if any.
std::optional<QString> dropText(FunctionGraphEditor &editor, const QString &text, const QPointF &at);

} // namespace GraphDropDelegate
