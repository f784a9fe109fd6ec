#include "TesselApp/Functions/Views/FunctionMenuBar.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/MenuAppearance.h"

#include <Menus/NativeMenuPresenter.h>

#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

FunctionMenuBar::FunctionMenuBar(QMenuBar &menuBar, TesselDocument *document, FunctionMenus::OpenWindow openWindow)
    : QObject(&menuBar)
    , m_document(document)
    , m_openWindow(std::move(openWindow))
{
    m_functions = menuBar.addMenu(QStringLiteral("F&unctions"));
    m_functions->setObjectName(QStringLiteral("functionsMenu"));
    m_selection = menuBar.addMenu(QStringLiteral("&Selection"));
    m_selection->setObjectName(QStringLiteral("selectionMenu"));
    connect(m_functions, &QMenu::aboutToShow, this, &FunctionMenuBar::rebuildFunctions);
    connect(m_selection, &QMenu::aboutToShow, this, &FunctionMenuBar::rebuildSelection);
    // Filled before the first opening too, so that assistive tools find the items in the closed menus.
    rebuild();
}

void FunctionMenuBar::rebuild()
{
    rebuildFunctions();
    rebuildSelection();
}

void FunctionMenuBar::rebuildFunctions()
{
    fill(*m_functions, FunctionMenus::functionsMenu(m_document.data(), m_openWindow), m_builtFunctions);
}

void FunctionMenuBar::rebuildSelection()
{
    fill(*m_selection, FunctionMenus::selectionMenu(m_document.data()), m_builtSelection);
}

void FunctionMenuBar::fill(QMenu &menu, MenuEntries entries, QString &built)
{
    // The items act on the selection when chosen: a menu that would read the same is kept, with the
    // actions assistive tools and shortcuts hold.
    QString now = MenuAppearance::of(entries);
    if (!menu.isEmpty() && now == built)
        return;
    built = std::move(now);
    menu.clear();
    NativeMenuPresenter::addEntries(menu, entries);
}
