/*
 * Supplies the factories that fill a document window's panes and adds the pool's create button to
 * its toolbar. The shared set is made from standIns at first use and can be changed in place. A
 * factory returns the widget together with a function that detaches it from its document, which
 * has to run while the widget still exists.
 */
#include "TesselApp/MainWindow/Views/MainWindowPanes.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/MainWindow/Views/InspectorMeterPane.h"
#include "TesselApp/MainWindow/Views/PoolPaneView.h"
#include "TesselApp/Notation/NotationPreview.h"
#include "TesselApp/Notation/Views/LilyPondNotationPreview.h"
#include "TesselApp/Playback/Views/PlaybackMenu.h"
#include "TesselApp/Timeline/Views/TimelinePaneView.h"

#include <Pool/PoolCreateButton.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidgetAction>

MainWindowPanes &MainWindowPanes::shared()
{
    static MainWindowPanes panes = standIns();
    return panes;
}

MainWindowPane MainWindowPanes::makeTimeline(TesselDocument &document, TesselAudioHost *host)
{
    // The host is asked for when playback starts: the application installs it after the first
    // window may already exist.
    auto *pane = new TimelinePaneView(document, [host] { return host ? host : PlaybackMenu::installedHost(); });
    return {pane, [pane] { pane->detachDocument(); }, {pane->zoomInAction(), pane->zoomOutAction()}};
}

MainWindowPanes MainWindowPanes::standIns()
{
    MainWindowPanes panes;
    panes.pool = [](TesselDocument &document, TesselAudioHost *host) -> MainWindowPane {
        // The host is looked up once here, while the timeline and inspector panes get a function
        // that looks it up at each call.
        auto *pane = new PoolPaneView(document, host ? host : PlaybackMenu::installedHost());
        // The window's toolbar carries the create button.
        pane->createButton().hide();
        return {pane, [pane] { pane->detachDocument(); }, {}};
    };
    panes.timeline = &MainWindowPanes::makeTimeline;
    // This sets a factory outside the returned struct, so calling standIns again also puts back
    // the LilyPond preview.
    NotationPreview::factory() = &LilyPondNotationPreview::make;
    panes.inspector = [](TesselDocument &document, TesselAudioHost *host) -> MainWindowPane {
        auto *pane = new InspectorMeterPane(document, [host] { return host ? host : PlaybackMenu::installedHost(); });
        return {pane, [pane] { pane->detachDocument(); }, {}};
    };
    panes.navigationItems = [](TesselDocument &document, QWidget *owner) {
        const QPointer<TesselDocument> weak(&document);
        auto *create = new QWidgetAction(owner);
        create->setObjectName(QStringLiteral("poolCreateItem"));
        // The action takes ownership of the button and belongs to `owner`, which may outlive the
        // document; hence the guarded pointer.
        create->setDefaultWidget(new PoolCreateButton([weak](bool automation) {
            if (weak)
                weak->createEmptyPoolObject(automation);
        }));
        return QList<QAction *>{create};
    };
    return panes;
}
