/*
 * Reduces dropped text to its first line and lets the prefix decide whether a saved graph or a
 * function becomes the node.
 */
#include "TesselApp/Functions/GraphDropDelegate.h"

#include "TesselApp/Functions/FunctionGraphEditor.h"

#include <QtCore/QMimeData>

bool GraphDropDelegate::performDrop(FunctionGraphEditor &editor, const QMimeData &data, const QPointF &at)
{
    if (!data.hasText())
        return false;
    const QString text = data.text();
    const qsizetype end = text.indexOf(u'\n');
    QString first = end < 0 ? text : text.left(end);
    // Text with "\r\n" line ends is cut before the "\n", and the "\r" left over would otherwise
    // become part of the name.
    if (first.endsWith(u'\r'))
        first.chop(1);
    dropText(editor, first, at);
    return true;
}

std::optional<QString> GraphDropDelegate::dropText(FunctionGraphEditor &editor, const QString &text, const QPointF &at)
{
    static const QString prefix = QStringLiteral("graph:");
    if (text.startsWith(prefix))
        return editor.addSubgraphNode(text.mid(prefix.size()), at);
    return editor.addNode(text, at);
}
