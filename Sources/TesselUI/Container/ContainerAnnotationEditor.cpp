/*
 * A line edit that takes its ending keys in event(), before normal key handling sees them, and
 * turns them into callbacks. Accepting the shortcut override first keeps a window shortcut from
 * claiming the key, so that it arrives as the key press that runs the callback.
 */
#include "Container/ContainerAnnotationEditor.h"

#include <QtGui/QKeyEvent>

ContainerAnnotationEditor::ContainerAnnotationEditor(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    setTextMargins(0, 0, 0, 0);
}

bool ContainerAnnotationEditor::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Return, Escape and Tab belong to the field while it edits.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const auto run = [](const std::function<void()> &action) {
            if (action) {
                // The copy stays alive even if the callback replaces or clears the member it came
                // from. An unset callback does nothing, yet the key still counts as handled.
                const std::function<void()> copy = action;
                copy();
            }
        };
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            run(onCommit);
            return true;
        }
        if (key == Qt::Key_Escape) {
            run(onCancel);
            return true;
        }
        // Shift+Tab arrives as Backtab and advances like Tab. Returning here keeps QWidget::event
        // from moving the focus.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            run(onCommitAndAdvance);
            return true;
        }
    }
    return QLineEdit::event(event);
}
