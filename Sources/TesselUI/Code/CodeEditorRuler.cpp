/*
 * Forwards painting to the editor, which is also the parent widget, because the editor knows the
 * layout of its lines.
 */
#include "Code/CodeEditorRuler.h"

#include "Code/CodeEditorView.h"

CodeEditorRuler::CodeEditorRuler(CodeEditorView *editor)
    : QWidget(editor)
    , m_editor(editor)
{ }

QSize CodeEditorRuler::sizeHint() const
{
    return QSize(CodeEditorView::rulerWidth, 0);
}

void CodeEditorRuler::paintEvent(QPaintEvent *event)
{
    m_editor->paintRuler(event);
}
