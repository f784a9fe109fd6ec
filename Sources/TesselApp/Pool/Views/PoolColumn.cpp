/*
 * Keeps the pool list in step with the document. Signals from the pool, the edit ticker and the
 * preferences lead to one coalesced refreshNow(), which reads the pool's state into fresh inputs
 * and pairs them with callbacks that carry the list's gestures back to the document. A gesture
 * does not touch the list's inputs itself; its effect shows once the document signals a change and
 * the next refresh reads it. The callbacks hold the document weakly, and detachDocument() ends the
 * traffic in both directions, after which a refresh does nothing.
 */
#include "TesselApp/Pool/Views/PoolColumn.h"

#include "TesselApp/Shell/Views/MediaPreviewWindowController.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/PoolFileViewer.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/ApplicationPreferences.h"

#include <TesselCore/LocalizedStandardComparison.h>
#include <TesselCore/TCUndoManager.h>

#include <Pool/DocumentTreeView.h>
#include <Pool/PoolCreateButton.h>

#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

PoolColumn::PoolColumn(TesselDocument &document, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
{
    setObjectName(QStringLiteral("poolColumn"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(6, 3, 6, 3);
    m_create = new PoolCreateButton({}, this);
    toolbar->addWidget(m_create);
    toolbar->addStretch(1);
    layout->addLayout(toolbar);
    m_tree = new DocumentTreeView(this);
    layout->addWidget(m_tree, 1);
    setMinimumWidth(180);

    // The button keeps this handler, so it captures a weak pointer; a click after the document has
    // gone does nothing.
    const QPointer<TesselDocument> weak(&document);
    m_create->setOnCreateEmpty([weak](bool automation) {
        if (weak)
            weak->createEmptyPoolObject(automation);
    });

    DocumentPool &pool = document.pool();
    // Each connection is stored because detachDocument() cuts exactly these. A new signal that
    // leads to a refresh belongs in this list too.
    m_connections.append(connect(&pool, &DocumentPool::poolTreeRevisionChanged, this, &PoolColumn::scheduleRefresh));
    m_connections.append(connect(&pool, &DocumentPool::structureRevisionChanged, this, &PoolColumn::scheduleRefresh));
    m_connections.append(connect(&pool, &DocumentPool::selectedTreeNodeIDsChanged, this, &PoolColumn::scheduleRefresh));
    m_connections.append(
        connect(&document.editTicker(), &EditRevisionTicker::tickChanged, this, &PoolColumn::scheduleRefresh));
    // Without a preferences instance the column still works; it only misses the colour and its
    // changes.
    if (TesselPreferences *preferences = ApplicationPreferences::instance())
        m_connections.append(
            connect(preferences, &TesselPreferences::preferenceChanged, this, &PoolColumn::scheduleRefresh));
    // Filled directly rather than through scheduleRefresh(), so the list has its contents when the
    // constructor returns.
    refreshNow();
}

// Cuts the signals first, so that nothing the document emits from here on asks for a refresh, then
// forgets the document and empties the list and the button of everything that came from it.
void PoolColumn::detachDocument()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    // A refresh requested earlier in this turn may still run; it finds null here and returns.
    m_document = nullptr;
    m_create->setOnCreateEmpty({});
    // The empty inputs also release the roots the list was given, and the empty callbacks replace
    // the ones bound to the document.
    m_tree->setInputs(DocumentTreeInputs{}, DocumentTreeCallbacks{});
}

void PoolColumn::scheduleRefresh()
{
    m_refresh.request();
}

// Rebuilds inputs and callbacks from scratch, so the list needs no partial updates. Does nothing
// once the document is gone.
void PoolColumn::refreshNow()
{
    if (!m_document)
        return;
    TesselDocument &document = *m_document;
    DocumentPool &pool = document.pool();

    DocumentTreeInputs inputs;
    inputs.roots = pool.roots();
    inputs.treeRevision = pool.poolTreeRevision;
    inputs.selectedIDs = pool.selectedTreeNodeIDs();
    // Left at the default of the inputs when there are no preferences.
    if (TesselPreferences *preferences = ApplicationPreferences::instance())
        inputs.selectionColour = preferences->selectionColour().toQColor();
    inputs.audioFileCandidates = pool.audioFileNames();
    inputs.videoFileCandidates = pool.videoFileNames();
    for (const AutomationLinkCandidate &candidate : pool.automationLinkCandidates())
        inputs.automationLinkCandidates.append({candidate.id, candidate.name});
    inputs.compareText = &localizedStandardCompare;

    // The callbacks outlive this call, so they must capture this pointer and not the local
    // reference above.
    const QPointer<TesselDocument> weak(&document);
    // Each callback reaches the document only while it lives.
    const auto with = [weak](auto action) {
        // The wrapper returns nothing, whatever the action returns. Callbacks that must answer the
        // list, such as canDropInto or moveTargets, therefore test the pointer themselves and
        // choose their own answer for a missing document.
        return [weak, action](auto &&...arguments) {
            if (weak)
                action(*weak, std::forward<decltype(arguments)>(arguments)...);
        };
    };
    DocumentTreeCallbacks callbacks;
    callbacks.onSelectionChange
        = with([](TesselDocument &d, const QSet<QString> &ids) { d.pool().setSelectedTreeNodeIDs(ids); });
    callbacks.onDeleteRequested = with([](TesselDocument &d, const QSet<QString> &ids) {
        for (const QString &id : ids)
            d.pool().deleteTreeNode(id);
    });
    callbacks.onDuplicateRequested
        = with([](TesselDocument &d, const QSet<QString> &ids) { d.pool().duplicateTreeNodes(ids); });
    callbacks.onCreateAlias
        = with([](TesselDocument &d, const QSet<QString> &ids) { d.pool().createAliasSequence(ids); });
    callbacks.onLinkAudioFile
        = with([](TesselDocument &d, const QString &id, const QString &file) { d.pool().linkAudioFile(id, file); });
    callbacks.onLinkVideoFile
        = with([](TesselDocument &d, const QString &id, const QString &file) { d.pool().linkVideoFile(id, file); });
    callbacks.onRepairPath = with([](TesselDocument &d, const QString &id, std::function<void(bool)> done) {
        d.pool().repairPath(id, std::move(done));
    });
    callbacks.onRelinkFile
        = with([](TesselDocument &d, const QString &id, const QString &path) { d.pool().relinkFile(id, path); });
    // Needs only the path and the title, so it is not tied to the document's lifetime.
    callbacks.onPreviewFile
        = [](const QString &path, const QString &title) { MediaPreviewWindowController::shared().show(path, title); };
    callbacks.onOpenTextFile = with([](TesselDocument &d, const QString &path, const QString &name,
                                        const QString &type) { PoolFileViewer::open(path, name, type, d); });
    // An empty list stands for a missing document; the query below answers with no value in the
    // same case.
    callbacks.linkableParameterKeys
        = [weak](const QString &id) { return weak ? weak->pool().linkableParameterKeys(id) : QStringList(); };
    callbacks.poolLinkedAutomationID = [weak](const QString &id, const QString &key) -> std::optional<QString> {
        return weak ? weak->pool().poolLinkedAutomationID(id, key) : std::nullopt;
    };
    // Links are set through the inspector, while the matching query above reads them from the
    // pool.
    callbacks.onSetPoolLink = with(
        [](TesselDocument &d, const QString &id, const QString &key, const std::optional<QString> &automationID) {
            d.inspector().setPoolLink(id, key, automationID, std::nullopt);
        });
    callbacks.onMoveOutOfSequence
        = with([](TesselDocument &d, const QSet<QString> &ids) { d.pool().moveTreeNodesOutOfSequence(ids); });
    callbacks.onCopyOutOfSequence
        = with([](TesselDocument &d, const QSet<QString> &ids) { d.pool().copyTreeNodesOut(ids); });
    callbacks.onFoldSelection
        = with([](TesselDocument &d, const QSet<QString> &ids) { d.pool().foldTreeSelection(ids); });
    callbacks.onUnfold = with([](TesselDocument &d, const QSet<QString> &ids) { d.pool().unfoldTreeNodes(ids); });
    callbacks.moveTargets = [weak](const QString &id) {
        QList<std::pair<QString, QString>> targets;
        if (weak)
            for (const PoolMoveTarget &target : weak->pool().moveTargets(id))
                targets.append({target.id, target.name});
        return targets;
    };
    callbacks.onMoveIntoSequence = with([](TesselDocument &d, const QSet<QString> &ids, const QString &target) {
        d.pool().moveTreeNodesIntoSequence(ids, target);
    });
    // Gives every node the same state instead of flipping each one: with one locked and one
    // unlocked node and `locked` true, both end up locked. Muting works alike.
    callbacks.onToggleLocked = with([](TesselDocument &d, const QSet<QString> &ids, bool locked) {
        for (const QString &id : ids)
            d.pool().setLocked(id, locked);
    });
    callbacks.onToggleMuted = with([](TesselDocument &d, const QSet<QString> &ids, bool muted) {
        for (const QString &id : ids)
            d.pool().setMuted(id, muted);
    });
    // The pool takes the placement before the target, the reverse of the order the list reports.
    callbacks.onReorder
        = with([](TesselDocument &d, const QString &dragged, const QString &target, PoolReorderPlacement placement) {
              d.pool().dropTreeNode(dragged, placement, target);
          });
    // A missing document refuses the drop.
    callbacks.canDropInto = [weak](const QString &dragged, const QString &target) {
        return weak && weak->pool().canDropTreeNode(dragged, target);
    };
    callbacks.onDropFiles
        = with([](TesselDocument &d, const QStringList &paths) { d.pool().importDroppedFiles(paths); });
    m_tree->setInputs(inputs, std::move(callbacks));
}
