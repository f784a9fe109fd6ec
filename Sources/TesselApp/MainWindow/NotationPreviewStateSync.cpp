/*
 * Carries the notation preview's state between a window and its document: the preview's signals
 * and the window's calls write into the document's view state, and `windowShown` is the way back.
 * The preview is a plain reference, so it has to exist whenever `windowShown` or its delayed step
 * runs, while the document may go earlier.
 */
#include "TesselApp/MainWindow/NotationPreviewStateSync.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Notation/NotationPreview.h"

#include <QtCore/QTimer>

NotationPreviewStateSync::NotationPreviewStateSync(TesselDocument &document, NotationPreview &preview, QObject *parent)
    : QObject(parent)
    , m_document(&document)
    , m_preview(preview)
{
    connect(&preview, &NotationPreview::isDetachedChanged, this, [this] {
        if (m_document)
            m_document->viewState().notationPreviewDetached = m_preview.isDetached();
    });
    connect(&preview, &NotationPreview::autoUpdateEnabledChanged, this, [this] {
        if (m_document)
            m_document->viewState().notationPreviewAutoUpdate = m_preview.autoUpdateEnabled();
    });
}

void NotationPreviewStateSync::windowShown()
{
    if (!m_document)
        return;
    const DocumentViewState &state = m_document->viewState();
    // If this emits the change signal, the constructor's handler writes the same value back.
    m_preview.setAutoUpdateEnabled(state.notationPreviewAutoUpdate);
    if (state.showNotationPreview && state.notationPreviewDetached)
        QTimer::singleShot(0, this, [this] {
            // With `this` as context the step is dropped when this object goes first; the document
            // is tested again because a turn has passed.
            if (m_document)
                m_preview.showDetached(*m_document);
        });
}

void NotationPreviewStateSync::shownChanged(bool shown)
{
    if (m_document)
        m_document->viewState().showNotationPreview = shown;
}

void NotationPreviewStateSync::widthChanged(double width)
{
    if (m_document)
        m_document->viewState().notationPreviewWidth = width;
}
