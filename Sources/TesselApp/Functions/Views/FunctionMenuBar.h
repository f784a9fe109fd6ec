#pragma once

#include "TesselApp/Functions/FunctionMenus.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QMenu;
class QMenuBar;
class TesselDocument;

/// The menu bar's "Functions" and "Selection" menus of one document window, filled afresh from
/// `FunctionMenus` each time one opens.
class FunctionMenuBar : public QObject
{
    Q_OBJECT
public:
    FunctionMenuBar(QMenuBar &menuBar, TesselDocument *document, FunctionMenus::OpenWindow openWindow);

    QMenu *functionsMenu() const { return m_functions; }
    QMenu *selectionMenu() const { return m_selection; }
    /// Fills both menus now (they fill themselves when they open).
    void rebuild();

private:
    QPointer<TesselDocument> m_document;
    FunctionMenus::OpenWindow m_openWindow;
    QMenu *m_functions = nullptr;
    QMenu *m_selection = nullptr;
};
