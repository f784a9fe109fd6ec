/*
 * Lays out a document window as nested splitters with a notation slot beside them, and keeps pane
 * visibility and widths in step with the document. Changes come from the setters, the splitters,
 * the resize handle or the document's view state; each updates the members first, then the
 * widgets, the stored state and the signals. paneWidthsChanged goes out whenever the needed window
 * width may differ. The window calls windowShown and windowHidden around its time on screen, and
 * detachDocument must run while the document is still alive to release the panes from it.
 */
#include "TesselApp/MainWindow/Views/ContentView.h"

#include "TesselApp/Csound/CsoundPatchHub.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/MainWindow/MainWindowPreferenceSync.h"
#include "TesselApp/MainWindow/NotationPreviewStateSync.h"
#include "TesselApp/MainWindow/Views/ContentViewEffects.h"
#include "TesselApp/MainWindow/Views/NotationPreviewResizeHandle.h"
#include "TesselApp/MainWindow/Views/WindowMinimumWidthProbe.h"
#include "TesselApp/Notation/NotationPreview.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/TCUndoManager.h>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QSplitter>

#include <algorithm>
#include <cmath>

ContentView::ContentView(TesselDocument &document, TesselAudioHost *host, TCUndoManager *undoManager,
    TesselPreferences *preferences, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
    , m_host(host)
    , m_undoManager(undoManager)
{
    setObjectName(QStringLiteral("contentView"));
    const DocumentViewState &state = document.viewState();
    // Written straight to the members, not through the setters, so building the view neither
    // signals nor writes back to the document.
    m_showPool = state.showPool;
    m_showInspector = state.showInspector;
    m_notation.shown = state.showNotationPreview;
    m_notation.width = NotationPreviewResize::initialWidth(state.notationPreviewWidth);

    MainWindowPanes &panes = MainWindowPanes::shared();
    m_pool = panes.pool(document, host);
    m_timeline = panes.timeline(document, host);
    m_inspector = panes.inspector(document, host);
    // A pane that named its own widget keeps that name.
    m_pool.widget->setObjectName(
        m_pool.widget->objectName().isEmpty() ? QStringLiteral("poolPane") : m_pool.widget->objectName());
    m_timeline.widget->setMinimumSize(470, timelineMinimumHeight);

    m_detail = new QSplitter(Qt::Horizontal);
    m_detail->setObjectName(QStringLiteral("contentDetail"));
    m_detail->setChildrenCollapsible(false);
    m_detail->addWidget(m_timeline.widget);
    m_detail->addWidget(m_inspector.widget);
    m_detail->setStretchFactor(0, 1);
    m_detail->setStretchFactor(1, 0);
    m_columns = new QSplitter(Qt::Horizontal);
    m_columns->setObjectName(QStringLiteral("contentColumns"));
    m_columns->addWidget(m_pool.widget);
    m_columns->addWidget(m_detail);
    // The pool alone can be dragged shut; columnsMoved turns that into hiding it.
    m_columns->setCollapsible(0, true);
    m_columns->setCollapsible(1, false);
    m_columns->setStretchFactor(0, 0);
    m_columns->setStretchFactor(1, 1);

    m_handle = new NotationPreviewResizeHandle;
    m_notationSlot = new QWidget;
    m_notationSlot->setObjectName(QStringLiteral("notationPreviewSlot"));
    auto *slotLayout = new QHBoxLayout(m_notationSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_preview = NotationPreview::make(document, this);
    // A null pane leaves the slot empty, but the slot and its layout still exist for
    // applyNotationPane.
    if ((m_notationPane = m_preview->makePane(document)))
        slotLayout->addWidget(m_notationPane);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_columns, 1);
    row->addWidget(m_handle);
    row->addWidget(m_notationSlot);

    // The bounds are in place before the first sizes are set, since the splitters fit sizes to the
    // minimum and maximum widths.
    applyColumnBounds();
    m_columns->setSizes({int(poolIdeal), 1000});
    m_detail->setSizes({1000, int(inspectorIdeal)});
    m_pool.widget->setVisible(m_showPool);
    m_inspector.widget->setVisible(m_showInspector);

    m_previewSync = new NotationPreviewStateSync(document, *m_preview, this);
    // Without preferences m_preferenceSync stays null, which windowShown allows for.
    if (preferences)
        m_preferenceSync = new MainWindowPreferenceSync(document, *preferences, host, this);
    m_probe = new WindowMinimumWidthProbe(*this);
    m_effects = new ContentViewEffects(document, host, preferences, *this);

    if (const MainWindowPanes::ToolbarItems &items = panes.navigationItems)
        m_paneItems = items(document, this);
    for (const MainWindowPane *pane : {&m_pool, &m_timeline, &m_inspector})
        m_paneItems += pane->toolbarItems;

    // A column the document shows again (Reveal in Pool shows the pool) comes back in the window.
    connect(&document.viewState(), &DocumentViewState::columnsShownChanged, this, [this] {
        if (m_document) {
            setShowPool(m_document->viewState().showPool);
            setShowInspector(m_document->viewState().showInspector);
        }
    });
    connect(m_columns, &QSplitter::splitterMoved, this, &ContentView::columnsMoved);
    connect(m_detail, &QSplitter::splitterMoved, this, &ContentView::paneWidthsChanged);
    applyNotationPane();
}

TesselDocument *ContentView::document() const
{
    return m_document.data();
}

ContentView::~ContentView()
{
    // Runs while the child widgets still exist, as QWidget's own destructor deletes them
    // afterwards.
    detachDocument();
}

// The auxiliary panel's need can raise both limits. For the pool, a need of 250.4 gives 251 to
// 460, while 500 gives 500 to 500 and so fixes the column. Rounding up keeps a fraction of a pixel
// from being cut off, and 0 restores the column's own limits.
void ContentView::applyColumnBounds()
{
    const double pool = std::max(m_poolAuxiliary, 0.0);
    const double inspector = std::max(m_inspectorAuxiliary, 0.0);
    m_pool.widget->setMinimumWidth(int(std::ceil(std::max(pool, poolMinimum))));
    m_pool.widget->setMaximumWidth(int(std::ceil(std::max(pool, poolMaximum))));
    m_inspector.widget->setMinimumWidth(int(std::ceil(std::max(inspector, inspectorMinimum))));
    m_inspector.widget->setMaximumWidth(int(std::ceil(std::max(inspector, inspectorMaximum))));
    emit paneWidthsChanged();
}

void ContentView::setPoolAuxiliaryMinimumWidth(double width)
{
    // An infinite or NaN width counts as no need, because converting it to int later would be
    // undefined.
    m_poolAuxiliary = std::isfinite(width) ? width : 0;
    applyColumnBounds();
}

void ContentView::setInspectorAuxiliaryMinimumWidth(double width)
{
    m_inspectorAuxiliary = std::isfinite(width) ? width : 0;
    applyColumnBounds();
}

void ContentView::columnsMoved()
{
    // Dragging the pool column shut counts as hiding it.
    if (m_showPool && m_columns->sizes().value(0) == 0)
        setShowPool(false);
    emit paneWidthsChanged();
}

void ContentView::setShowPool(bool shown)
{
    if (m_showPool == shown)
        return;
    m_showPool = shown;
    m_pool.widget->setVisible(shown);
    // A column dragged shut would come back with no width, so it gets its ideal. In 1200 pixels
    // that gives 300 and 900; in a splitter narrower than the ideal the rest is asked for as 1,
    // never 0 or less.
    if (shown && m_columns->sizes().value(0) == 0) {
        const int total = m_columns->width();
        m_columns->setSizes({int(poolIdeal), std::max(1, total - int(poolIdeal))});
    }
    // After detachDocument the column still switches, but nothing is stored.
    if (m_document)
        m_document->viewState().setShowPool(shown);
    emit visibilitiesChanged();
    emit paneWidthsChanged();
}

void ContentView::setShowInspector(bool shown)
{
    if (m_showInspector == shown)
        return;
    m_showInspector = shown;
    m_inspector.widget->setVisible(shown);
    if (m_document)
        m_document->viewState().setShowInspector(shown);
    emit visibilitiesChanged();
    emit paneWidthsChanged();
}

void ContentView::setShowNotationPreview(bool shown)
{
    if (m_notation.shown == shown)
        return;
    m_notation.shown = shown;
    m_previewSync->shownChanged(shown);
    applyNotationPane();
    emit visibilitiesChanged();
}

double ContentView::besidesWidth() const
{
    // With the pane attached at 400 this gives 408, the handle included. A hidden or detached pane
    // takes no room here.
    return m_notation.shown && !m_preview->isDetached() ? m_notation.width + previewHandleWidth : 0;
}

void ContentView::applyNotationPane()
{
    // The handle and the slot appear together, and only while the pane is both wanted and
    // attached.
    const bool attached = m_notation.shown && !m_preview->isDetached();
    m_handle->setVisible(attached);
    m_notationSlot->setVisible(attached);
    m_notationSlot->setFixedWidth(int(std::lround(m_notation.width)));
    emit paneWidthsChanged();
}

void ContentView::notationDragChanged(double translation)
{
    // Kept to tell what the drag changed: a drag can alter the width, the visibility or both, and
    // only the part that differs is passed on.
    const NotationPreviewResize::State before = m_notation;
    m_notation = NotationPreviewResize::dragChanged(m_notation, translation);
    if (m_notation.width != before.width)
        m_previewSync->widthChanged(m_notation.width);
    if (m_notation.shown != before.shown) {
        m_previewSync->shownChanged(m_notation.shown);
        emit visibilitiesChanged();
    }
    applyNotationPane();
}

void ContentView::notationDragEnded(double translation)
{
    const double before = m_notation.width;
    m_notation = NotationPreviewResize::dragEnded(m_notation, translation);
    // Compared with the width before the release, so an end that settles nothing new is not
    // reported again.
    if (m_notation.width != before)
        m_previewSync->widthChanged(m_notation.width);
    applyNotationPane();
}

// Points the document and the shared patch hub at this window. It may run more than once, each
// time the window comes on screen.
void ContentView::windowShown()
{
    if (!m_document)
        return;
    TesselDocument &document = *m_document;
    document.undoManager = m_undoManager;
    CsoundPatchHub::shared().setPatch(&document.csound().csoundPatch());
    document.startWatchingLinkedFiles();
    if (m_preferenceSync)
        m_preferenceSync->windowShown();
    m_previewSync->windowShown();
    // The unique connection keeps repeated showings from stacking up calls to applyNotationPane.
    connect(
        m_preview, &NotationPreview::isDetachedChanged, this, &ContentView::applyNotationPane, Qt::UniqueConnection);
}

void ContentView::windowHidden()
{
    // The patch is named because the hub is shared by the process and may by now hold another
    // document's.
    if (m_document)
        CsoundPatchHub::shared().clearIfShowing(&m_document->csound().csoundPatch());
}

// Runs once: a second call, such as the destructor's after an explicit one, finds the document
// null and returns.
void ContentView::detachDocument()
{
    if (!m_document)
        return;
    // Comes first because it still needs m_document, which is cleared last.
    windowHidden();
    for (MainWindowPane *pane : {&m_pool, &m_timeline, &m_inspector})
        if (pane->detachDocument)
            pane->detachDocument();
    m_effects->detachDocument();
    m_document = nullptr;
}
