/*
 * Ties a view's redraws to the hub's current patch. The constructor connects the patch it finds,
 * and follow() moves those connections when the hub changes patch. A change signal leads to a
 * redraw a turn later, while a new patch or a Show event redraws at once.
 */
#include "TesselApp/Csound/Views/CsoundHubFollower.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/CsoundPatchHub.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

CsoundHubFollower::CsoundHubFollower(QWidget *view, const QList<Signal> &changes, std::function<void()> refresh,
    std::function<void(CsoundDocumentPatch *)> followed)
    : QObject(view)
    , m_view(view)
    , m_changes(changes)
    , m_refresh(std::move(refresh))
    , m_followed(std::move(followed))
    , m_nextTurn(this, [this] { m_refresh(); })
{
    view->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            reloadIfShown();
    });
    connect(&CsoundPatchHub::shared(), &CsoundPatchHub::patchChanged, this,
        [this] { follow(CsoundPatchHub::shared().patch()); });
    // The first patch is connected without calling m_followed or m_refresh, so the owner must draw
    // itself once after construction.
    m_patch = CsoundPatchHub::shared().patch();
    if (m_patch)
        for (Signal change : std::as_const(m_changes))
            m_connections.append(connect(m_patch.data(), change, this, [this] { m_nextTurn.request(); }));
}

void CsoundHubFollower::follow(CsoundDocumentPatch *patch)
{
    // The old patch is disconnected first, or its changes would go on redrawing a view that now
    // shows another.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_patch = patch;
    if (patch != nullptr)
        for (Signal change : std::as_const(m_changes))
            m_connections.append(connect(patch, change, this, [this] { m_nextTurn.request(); }));
    if (m_followed)
        m_followed(patch);
    reloadIfShown();
    m_refresh();
}

void CsoundHubFollower::reloadIfShown()
{
    if (m_patch && m_view->isVisible())
        m_patch->reloadFromDisk();
}

bool CsoundHubFollower::eventFilter(QObject *watched, QEvent *event)
{
    // Qt marks a widget visible before it sends Show, so the test in reloadIfShown() passes here.
    if (watched == m_view && event->type() == QEvent::Show) {
        reloadIfShown();
        m_refresh();
    }
    return QObject::eventFilter(watched, event);
}
