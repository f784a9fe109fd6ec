/*
 * Sets up the inspector and prepares the next edit of a multiple selection ahead of time. Changes
 * of the selection, the structure or the edit ticker restart one single-shot timer; when it runs
 * out, the selected objects are looked up and the edited sequence gets its gesture ready. The
 * look-up is kept between edits and dropped when the selection or the object index moves on.
 */
#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/EditRevisionTicker.h"
#include "TesselApp/Document/ReleasedInSlices.h"
#include "TesselApp/Document/SequenceGestures.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/ParameterRepertoire.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

DocumentInspector::DocumentInspector(TesselDocument &document)
    : parameterRepertoire(std::make_shared<ParameterRepertoire>())
    , m_document(document)
{
    m_selectionSettle.setSingleShot(true);
    m_selectionSettle.setInterval(selectionSettleMilliseconds);
    connect(&m_selectionSettle, &QTimer::timeout, this, &DocumentInspector::prepareSelectionEdit);
    // Starting a running timer begins its interval anew, so a burst of changes leads to one
    // preparation: with changes at 0 and 100 ms and an interval of 150 ms, it runs at about 250
    // ms. Below two selected events a waiting preparation is called off.
    const auto settleAgain = [this] {
        if (m_document.strips().selection().size() >= 2)
            m_selectionSettle.start();
        else
            m_selectionSettle.stop();
    };
    connect(&document.strips(), &DocumentStrips::selectionChanged, this, [this, settleAgain] {
        // Dropped before the timer starts, so that the preparation looks up the new selection.
        dropResolvedSelection();
        settleAgain();
    });
    // Objects leaving the document are not kept alive by an earlier look-up. An edit that kept the
    // index kept every object the look-up found: it holds, and is not made again after each edit.
    connect(&document.pool(), &DocumentPool::structureRevisionChanged, this, [this, settleAgain] {
        if (m_resolvedSelection && m_resolvedSelection->indexRevision != m_document.objectIndexRevision())
            dropResolvedSelection();
        settleAgain();
    });
    connect(&document.editTicker(), &EditRevisionTicker::tickChanged, this, settleAgain);
}

DocumentInspector::~DocumentInspector() = default;

void DocumentInspector::dropResolvedSelection()
{
    if (!m_resolvedSelection)
        return;
    // The lists are moved out and handed over first; the reset then has only what is left of the
    // struct to destroy, not a long list of objects in one go.
    releaseInSlices(this, std::move(m_resolvedSelection->objects));
    if (m_resolvedSelection->inMemoryOrder)
        releaseInSlices(this, std::move(*m_resolvedSelection->inMemoryOrder));
    m_resolvedSelection.reset();
}

void DocumentInspector::setSelection(const QSet<QString> &ids)
{
    m_document.strips().setSelection(ids);
    if (!ids.isEmpty())
        m_document.pool().setSelectedTreeNodeIDs({});
}

void DocumentInspector::prepareSelectionEdit()
{
    if (m_document.strips().selection().size() < 2)
        return;
    // Called for its effect: it fills the kept look-up, which the next edit then finds ready, so
    // the returned list is not used here.
    selectionInMemoryOrder();
    m_document.sequenceGestures().prepareGestureOnEditedSequence();
}
