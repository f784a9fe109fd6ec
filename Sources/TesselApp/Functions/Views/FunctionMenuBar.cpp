#include "TesselApp/Functions/Views/FunctionMenuBar.h"

#include "TesselApp/Document/TesselDocument.h"

#include <Menus/NativeMenuPresenter.h>

#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

FunctionMenuBar::FunctionMenuBar(QMenuBar &menuBar, TesselDocument *document, FunctionMenus::OpenWindow openWindow)
    : QObject(&menuBar)
    , m_document(document)
    , m_openWindow(std::move(openWindow))
{
    m_functions = menuBar.addMenu(QStringLiteral("Functions"));
    m_functions->setObjectName(QStringLiteral("functionsMenu"));
    m_selection = menuBar.addMenu(QStringLiteral("Selection"));
    m_selection->setObjectName(QStringLiteral("selectionMenu"));
    const auto fill = [this](QMenu *menu, MenuEntries entries) {
        menu->clear();
        NativeMenuPresenter::addEntries(*menu, entries);
    };
    connect(m_functions, &QMenu::aboutToShow, this,
        [this, fill] { fill(m_functions, FunctionMenus::functionsMenu(m_document.data(), m_openWindow)); });
    connect(m_selection, &QMenu::aboutToShow, this,
        [this, fill] { fill(m_selection, FunctionMenus::selectionMenu(m_document.data())); });
    // Filled before the first opening too, so that assistive tools find the items in the closed menus.
    rebuild();
}

void FunctionMenuBar::rebuild()
{
    emit m_functions->aboutToShow();
    emit m_selection->aboutToShow();
}
