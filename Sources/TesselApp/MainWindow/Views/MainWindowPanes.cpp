#include "TesselApp/MainWindow/Views/MainWindowPanes.h"

#include "TesselApp/Canvas/Views/ActiveStripLanes.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/Views/InspectorColumn.h"
#include "TesselApp/Pool/Views/PoolColumn.h"

#include <Pool/PoolCreateButton.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidgetAction>

MainWindowPanes &MainWindowPanes::shared()
{
    static MainWindowPanes panes = standIns();
    return panes;
}

MainWindowPane MainWindowPanes::makeTimeline(TesselDocument &document, TesselAudioHost *)
{
    auto *lanes = new ActiveStripLanes(document);
    return {lanes, [lanes] { lanes->detachDocument(); }};
}

MainWindowPanes MainWindowPanes::standIns()
{
    MainWindowPanes panes;
    panes.pool = [](TesselDocument &document, TesselAudioHost *) -> MainWindowPane {
        auto *column = new PoolColumn(document);
        // The window's toolbar carries the create button.
        column->createButton().hide();
        return {column, [column] { column->detachDocument(); }};
    };
    panes.timeline = &MainWindowPanes::makeTimeline;
    panes.inspector = [](TesselDocument &document, TesselAudioHost *) -> MainWindowPane {
        auto *column = new InspectorColumn(document);
        return {column, [column] { column->detachDocument(); }};
    };
    panes.navigationItems = [](TesselDocument &document, QWidget *owner) {
        const QPointer<TesselDocument> weak(&document);
        auto *create = new QWidgetAction(owner);
        create->setObjectName(QStringLiteral("poolCreateItem"));
        create->setDefaultWidget(new PoolCreateButton([weak](bool automation) {
            if (weak)
                weak->createEmptyPoolObject(automation);
        }));
        return QList<QAction *>{create};
    };
    return panes;
}
