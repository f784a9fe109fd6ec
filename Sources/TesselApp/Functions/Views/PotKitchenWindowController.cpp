/*
 * Runs the window in which a pot's recipe is edited, with one controller per pot id. Opening
 * either raises the existing window or begins a kitchen session, builds the recipe's view and
 * records the controller in a static table. While the window is open, undo and redo in the
 * document reload the recipe from the pot. The window's close event ends the session, removes the
 * table entry and schedules the controller's deletion, so the controller must not be used once its
 * window has closed.
 */
#include "TesselApp/Functions/Views/PotKitchenWindowController.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Functions/Views/KitchenHostView.h"
#include "TesselApp/Shell/DocumentWindowRegistry.h"

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QEvent>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QWidget>

namespace {

/// What keeps an open kitchen alive, by pot id.
QHash<QString, PotKitchenWindowController *> &openControllers()
{
    static QHash<QString, PotKitchenWindowController *> table;
    return table;
}

} // namespace

// Returns null when no kitchen is open for the pot.
PotKitchenWindowController *PotKitchenWindowController::openController(const QString &potID)
{
    return openControllers().value(potID);
}

void PotKitchenWindowController::open(TesselDocument &document, const QString &potID)
{
    if (PotKitchenWindowController *open = openControllers().value(potID)) {
        open->bringForward();
        return;
    }
    // No window appears when the document gives no session or the recipe makes no kitchen view
    // controller.
    std::optional<KitchenSession> session = document.functions().beginKitchenSession(potID);
    if (!session)
        return;
    std::unique_ptr<RecipeKitchenViewController> kitchen = session->recipe->makeKitchenViewController();
    if (!kitchen)
        return;
    auto *controller = new PotKitchenWindowController(document, potID, std::move(*session), std::move(kitchen));
    openControllers().insert(potID, controller);
    controller->bringForward();
}

// The session's recipe and context are moved into members, so the body reads m_context and
// m_recipe; the parameter's own are spent.
PotKitchenWindowController::PotKitchenWindowController(TesselDocument &document, QString potID, KitchenSession session,
    std::unique_ptr<RecipeKitchenViewController> kitchen)
    : m_document(&document)
    , m_potID(std::move(potID))
    , m_recipe(std::move(session.recipe))
    , m_context(std::move(session.context))
    , m_kitchen(std::move(kitchen))
{
    const TCValue name = m_context->pot()->valueForKey(u"name");
    // The window has no parent widget and belongs to the unique_ptr. Customised hints leave out
    // the maximise button, which fits a window whose layout fixes its size.
    m_window = std::make_unique<QWidget>(nullptr,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
            | Qt::WindowMinimizeButtonHint);
    m_window->setWindowTitle(name.isText() ? name.text() : QStringLiteral("Kitchen"));
    // The filter is how closing is noticed, whether it comes from Done, Escape or the title bar.
    m_window->installEventFilter(this);
    DocumentWindowRegistry::shared().registerWindow(m_window.get(), document);

    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The cast gives null when the view is not a QWidget, which the host accepts.
    m_host = new KitchenHostView(qobject_cast<QWidget *>(m_kitchen->view()), m_window.get());
    layout->addWidget(m_host);
    // The size has to be settled before the frame is centred below.
    m_window->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }

    // The kitchen's steps are the document's: Undo and Redo reach them from this window too, as the
    // document window's Edit menu does (a text field with focus keeps its own Ctrl+Z).
    const QPointer<TesselDocument> owner(&document);
    const auto addStep = [this, owner](const QKeySequence &keys, bool undoing) {
        auto *action = new QAction(m_window.get());
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The window has no menu to carry the action, and its shortcut works only once the action
        // is added to a widget.
        m_window->addAction(action);
        connect(action, &QAction::triggered, this, [owner, undoing] {
            // The document is looked up at each trigger through a QPointer, so the shortcut does
            // nothing once the document is gone.
            TCUndoManager *undo = owner ? owner->undoManager.data() : nullptr;
            if (undo == nullptr)
                return;
            if (undoing && undo->canUndo())
                undo->undo();
            else if (!undoing && undo->canRedo())
                undo->redo();
        });
    };
    addStep(QKeySequence(Qt::CTRL | Qt::Key_Z), true);
    addStep(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), false);

    // These signals also arrive when the step is undone from another window. The connections are
    // kept so that closing can cut them before the controller is deleted.
    if (TCUndoManager *undo = document.undoManager.data()) {
        m_undoObservers.append(connect(
            undo, &TCUndoManager::didUndoChange, this, &PotKitchenWindowController::syncRecipeFromPotAndRefresh));
        m_undoObservers.append(connect(
            undo, &TCUndoManager::didRedoChange, this, &PotKitchenWindowController::syncRecipeFromPotAndRefresh));
    }
}

PotKitchenWindowController::~PotKitchenWindowController()
{
    // The recipe's view lives in the window but belongs to its kitchen controller, which in turn
    // leans on the recipe: kitchen first, then the window, then the recipe.
    m_kitchen.reset();
    // This also deletes m_host and the undo actions, which are children of the window.
    m_window.reset();
    m_context.reset();
    m_recipe.reset();
}

void PotKitchenWindowController::bringForward()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void PotKitchenWindowController::syncRecipeFromPotAndRefresh()
{
    if (!m_document)
        return;
    const auto pot = std::dynamic_pointer_cast<Pot>(m_document->objectIndex().value(m_potID));
    if (!pot)
        return;
    // Every parameter is emptied before loading, so a value the undone step had added cannot
    // linger when the pot no longer holds its key.
    for (const QString &key : m_recipe->parameters().keys())
        m_recipe->setValueForKey(TCValue(), key);
    loadRecipeParameters(pot->parameters(), *m_recipe);
    m_kitchen->refreshFromRecipe();
}

// The close event is observed but not consumed, so the window still closes normally.
bool PotKitchenWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.get() && event->type() == QEvent::Close)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}

void PotKitchenWindowController::windowWillClose()
{
    // A second close event can arrive before the deferred deletion runs; the flag makes sure the
    // session is ended just once.
    if (std::exchange(m_closed, true))
        return;
    // Cutting the observers first keeps undo signals from reloading the recipe while the session
    // ends or while deletion is pending.
    for (const QMetaObject::Connection &observer : std::as_const(m_undoObservers))
        disconnect(observer);
    m_undoObservers.clear();
    if (m_document)
        m_document->functions().endKitchenSession(*m_recipe, m_potID);
    // The entry is removed only if it is this controller's, so another one under the same id would
    // stay.
    if (openControllers().value(m_potID) == this)
        openControllers().remove(m_potID);
    // Deletion waits for the event loop because this runs inside the window's own close event, and
    // the destructor deletes that window.
    deleteLater();
}
