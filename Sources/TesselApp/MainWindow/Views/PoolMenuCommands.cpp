#include "TesselApp/MainWindow/Views/PoolMenuCommands.h"

#include "TesselApp/MainWindow/PoolMenuModel.h"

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
    // The holder owns the actions and submenus of one build; deleting it takes them out of the menu.
    delete m_holder;
    m_actions.clear();
    m_holder = new QMenu(&m_menu);
    const MenuEntries entries
        = PoolMenuModel::build(m_context.currentDocument(), QApplication::palette().highlight().color());
    NativeMenuPresenter::addEntries(*m_holder, entries);
    m_holder->addSeparator();
    m_actions = m_holder->actions();
    m_menu.insertActions(m_before, m_actions);
}
