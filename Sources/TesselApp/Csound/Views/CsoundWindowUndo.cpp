/*
 * Gives a window's content its own undo manager and finds that manager again from any widget in
 * the window. The constructor publishes the manager as a property on the content widget, and
 * managerOf() looks that property up, so the two sides share nothing else. The two actions follow
 * the manager's signals for their titles. ActiveCsoundWindowUndo applies the lookup to whichever
 * window is active at the moment of the call.
 */
#include "TesselApp/Csound/Views/CsoundWindowUndo.h"

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

CsoundWindowUndo::CsoundWindowUndo(QWidget *content)
    : QObject(content)
    , m_manager(new TCUndoManager(this))
    , m_undo(new QAction(QStringLiteral("Undo"), content))
    , m_redo(new QAction(QStringLiteral("Redo"), content))
{
    // Stored as a plain QObject pointer; managerOf() has to read the same type back before casting
    // it.
    content->setProperty(property, QVariant::fromValue<QObject *>(m_manager));
    m_undo->setObjectName(QStringLiteral("csoundUndoAction"));
    m_redo->setObjectName(QStringLiteral("csoundRedoAction"));
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    for (QAction *action : {m_undo, m_redo}) {
        action->setShortcutContext(Qt::WindowShortcut);
        content->addAction(action);
    }
    connect(m_undo, &QAction::triggered, this, [this] {
        if (m_manager->canUndo())
            m_manager->undo();
    });
    connect(m_redo, &QAction::triggered, this, [this] {
        if (m_manager->canRedo())
            m_manager->redo();
    });
    // Names are set after a group closes: read them again a turn later too.
    const auto later = [this] {
        updateActions();
        // With `this` as the timer's context, the delayed call is dropped if the object is
        // destroyed first.
        QTimer::singleShot(0, this, &CsoundWindowUndo::updateActions);
    };
    connect(m_manager, &TCUndoManager::changeCountChanged, this, later);
    connect(m_manager, &TCUndoManager::didCloseUndoGroup, this, later);
    connect(m_manager, &TCUndoManager::didUndoChange, this, later);
    connect(m_manager, &TCUndoManager::didRedoChange, this, later);
    updateActions();
}

void CsoundWindowUndo::takeKeysIn(QWidget *sheet)
{
    // A window shortcut answers in every window its action was added to.
    sheet->addAction(m_undo);
    sheet->addAction(m_redo);
}

// With a step named "Move" the action reads "Undo Move"; with nothing to undo, or a step without a
// name, it reads "Undo".
void CsoundWindowUndo::updateActions()
{
    const auto title
        = [](const QString &verb, const QString &name) { return name.isEmpty() ? verb : verb + u' ' + name; };
    m_undo->setText(title(QStringLiteral("Undo"), m_manager->canUndo() ? m_manager->undoActionName() : QString()));
    m_redo->setText(title(QStringLiteral("Redo"), m_manager->canRedo() ? m_manager->redoActionName() : QString()));
}

TCUndoManager *CsoundWindowUndo::managerOf(QWidget *window)
{
    if (window == nullptr)
        return nullptr;
    window = window->window();
    // Goes up one level only: a sheet opened from another sheet gets the answer of that sheet, not
    // of the main window behind it.
    if (qobject_cast<QDialog *>(window) != nullptr && window->parentWidget() != nullptr)
        window = window->parentWidget()->window();
    const auto named = [](const QObject *object) {
        return qobject_cast<TCUndoManager *>(object->property(property).value<QObject *>());
    };
    if (TCUndoManager *own = named(window))
        return own;
    // Direct children are enough for content placed straight in the window; the first child that
    // names a manager wins.
    for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (TCUndoManager *content = named(child))
            return content;
    return nullptr;
}

TCUndoManager *ActiveCsoundWindowUndo::undoManager()
{
    // With no active window this passes null, which managerOf() answers with null.
    return CsoundWindowUndo::managerOf(QApplication::activeWindow());
}
