#include "TesselApp/MainWindow/Views/PoolMenuCommands.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/MenuAppearance.h"
#include "TesselApp/MainWindow/PoolMenuModel.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <Menus/NativeMenuPresenter.h>

#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

PoolMenuCommands::PoolMenuCommands(QMenu &editMenu, QAction *before, DocumentMenuContext context, QObject *parent)
    : QObject(parent)
    , m_menu(editMenu)
    , m_before(before)
    , m_context(std::move(context))
{
    connect(&m_menu, &QMenu::aboutToShow, this, &PoolMenuCommands::rebuild);
    rebuild();
}

void PoolMenuCommands::rebuild()
{
    TesselDocument *document = m_context.currentDocument();
    const MenuEntries entries = PoolMenuModel::build(document, QApplication::palette().highlight().color());
    // Rebuilt as the selection and the document change: while the items would read the same and act
    // on the same selection, the actions assistive tools and shortcuts hold stay. The selections are
    // compared as sets: a selection that stands shares its storage and compares at once.
    QSet<QString> pool, events;
    if (document) {
        pool = document->pool().selectedTreeNodeIDs();
        events = document->strips().selection();
    }
    QString built = MenuAppearance::of(entries);
    if (m_holder && built == m_built && pool == m_builtPool && events == m_builtEvents)
        return;
    m_built = std::move(built);
    m_builtPool = std::move(pool);
    m_builtEvents = std::move(events);
    // The holder owns the actions and submenus of one build; deleting it takes them out of the menu.
    delete m_holder;
    m_actions.clear();
    m_holder = new QMenu(&m_menu);
    NativeMenuPresenter::addEntries(*m_holder, entries);
    m_holder->addSeparator();
    m_actions = m_holder->actions();
    m_menu.insertActions(m_before, m_actions);
}
