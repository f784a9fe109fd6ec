#pragma once

#include "TesselApp/Functions/FunctionMenus.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QMenu;
class QMenuBar;
class TesselDocument;

/// The menu bar's "Functions" and "Selection" menus of one document window, filled from
/// `FunctionMenus` when one opens and whenever the window's document or selection changes; a menu
/// that would read the same keeps its actions.
class FunctionMenuBar : public QObject
{
    Q_OBJECT
public:
    FunctionMenuBar(QMenuBar &menuBar, TesselDocument *document, FunctionMenus::OpenWindow openWindow);

    QMenu *functionsMenu() const { return m_functions; }
    QMenu *selectionMenu() const { return m_selection; }
    /// Fills both menus now (they fill themselves when they open).
    void rebuild();
    void rebuildFunctions();
    void rebuildSelection();

private:
    static void fill(QMenu &menu, MenuEntries entries, QString &built);

    QPointer<TesselDocument> m_document;
    FunctionMenus::OpenWindow m_openWindow;
    QMenu *m_functions = nullptr;
    QMenu *m_selection = nullptr;
    QString m_builtFunctions;
    QString m_builtSelection;
};
