/*
 * Feeds the object inspector from the document and turns its actions back into document
 * operations. Signals from the document's parts call scheduleRefresh; at a later turn refreshNow
 * gathers the inputs, builds the callbacks and hands both to m_view. It then updates the Csound
 * class picker and picks the edit ticker to follow. An edit made in the view changes the document
 * through a callback, and the resulting signals bring the new values back by the same route. After
 * detachDocument a refresh does nothing.
 */
#include "TesselApp/MainWindow/Views/InspectorRowsView.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/MainWindow/CsoundClassPicker.h"
#include "TesselApp/MainWindow/InspectorColumnRules.h"
#include "TesselApp/MainWindow/Views/CsoundInstrumentClassPickerRow.h"
#include "TesselApp/Plugins/ChildViewPluginLoader.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/FileLinkFieldAction.h"
#include "TesselApp/Shell/CodeEditorPresenter.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Strips/StripServices.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <Controls/TesselHorizontalDivider.h>
#include <Inspector/ObjectInspectorView.h>

#include <QtWidgets/QVBoxLayout>

InspectorRowsView::InspectorRowsView(TesselDocument &document, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
{
    setObjectName(QStringLiteral("inspectorRows"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new ObjectInspectorView(this);
    layout->addWidget(m_view, 1);

    DocumentPool &pool = document.pool();
    // These connections last until detachDocument. The ticker of the inspected object changes with
    // the selection, so it is kept apart in m_objectTicker.
    const auto follow = [this](const auto *sender, auto signal) {
        m_connections.append(connect(sender, signal, this, &InspectorRowsView::scheduleRefresh));
    };
    follow(&pool, &DocumentPool::structureRevisionChanged);
    follow(&pool, &DocumentPool::selectedTreeNodeIDsChanged);
    follow(&document.strips(), &DocumentStrips::selectionChanged);
    follow(&document.strips(), &DocumentStrips::stripsChanged);
    follow(&document.strips(), &DocumentStrips::activeStripIDChanged);
    follow(&document.editTicker(), &EditRevisionTicker::tickChanged);
    follow(&document.inspector(), &DocumentInspector::absoluteValueVisibleKeysChanged);
    follow(&document.inspector(), &DocumentInspector::refusedEditChanged);
    follow(&document.viewState(), &DocumentViewState::showsCsoundClassPickerChanged);
    follow(&document.csound().csoundPatch(), &CsoundDocumentPatch::fileNamesChanged);
    follow(&document.csound().csoundPatch(), &CsoundDocumentPatch::settingsChanged);
    follow(&ChildViewPluginLoader::shared(), &ChildViewPluginLoader::pluginsChanged);
    // At the next turn: the rows look the inspected object up in the pool's tree, which a large
    // piece just opened builds first, and the window's other panes are built in this one.
    scheduleRefresh();
}

void InspectorRowsView::detachDocument()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    disconnect(m_objectTicker);
    m_document = nullptr;
    // The callbacks hold a guarded pointer of their own, which clearing m_document does not clear.
    // Replacing them with empty ones stops the view from reaching a document that is still alive
    // but detached.
    m_view->setInputs(ObjectInspectorInputs{}, ObjectInspectorCallbacks{});
}

void InspectorRowsView::scheduleRefresh()
{
    m_refresh.request();
}

// Moves the one object ticker connection to the object now named by the column rules. The
// connection tests false once it is cut or its ticker is destroyed, so the same object is
// connected again in that case. Going from "A" to "B" drops A's ticker and connects B's; going
// from "A" to none just drops it. When there is no object before or after, nothing is done.
void InspectorRowsView::followObjectTicker()
{
    const std::optional<QString> object = InspectorColumnRules::objectTickerID(*m_document);
    if (object == m_followed && (m_objectTicker || !object))
        return;
    disconnect(m_objectTicker);
    m_followed = object;
    if (object)
        m_objectTicker = connect(&m_document->editTicker(*object), &EditRevisionTicker::tickChanged, this,
            &InspectorRowsView::scheduleRefresh);
}

namespace {

// Copies the id, name and keys of a list's elements into the view's own candidate type, keeping
// their order. Being generic, it serves both the pool's and the inspector's lists.
QList<InspectorLinkCandidate> candidates(const auto &list)
{
    QList<InspectorLinkCandidate> made;
    for (const auto &candidate : list)
        made.append({candidate.id, candidate.name, candidate.keys});
    return made;
}

} // namespace

// Rebuilds everything the view shows in one pass, so the rows, candidates and callbacks handed
// over belong to the same inspected object. It may be called directly or through m_refresh.
void InspectorRowsView::refreshNow()
{
    if (!m_document)
        return;
    TesselDocument &document = *m_document;
    DocumentInspector &inspector = document.inspector();
    DocumentPool &pool = document.pool();
    // A large selection's rows come over several turns; the rows shown stay until they are ready,
    // closed to edits, which would otherwise reach the new selection through the old rows.
    std::optional<QList<InspectorRow>> rows = inspector.inspectorRowsWithin(std::chrono::milliseconds(8));
    // No rows within the 8 ms: another turn is asked for and the rest is skipped, so the picker
    // and the followed ticker also stay as they were. The first call that does get rows enables
    // the view again.
    if (!rows) {
        m_view->setEnabled(false);
        m_refresh.request();
        return;
    }
    m_view->setEnabled(true);
    ObjectInspectorInputs inputs;
    inputs.title = inspector.inspectorTitle();
    inputs.rows = std::move(*rows);
    inputs.emptyMessage = inspector.inspectorEmptyMessage();
    inputs.inspectedObjectID = inspector.inspectedID();
    // Refusals are kept by object and key, so the inspected ID has to be set before this loop.
    for (InspectorRow &row : inputs.rows)
        row.refusal = inspector.refusalFor(inputs.inspectedObjectID, row.key);
    inputs.editable = InspectorColumnRules::isEditable(document);
    inputs.automationCandidates = candidates(pool.automationLinkCandidates());
    inputs.parameterLinkCandidates = candidates(inspector.parameterLinkCandidates(inputs.inspectedObjectID));
    inputs.audioFileCandidates = InspectorColumnRules::fileCandidates(document, true);
    inputs.videoFileCandidates = InspectorColumnRules::fileCandidates(document, false);
    // With nothing inspected, or an object the pool's tree does not hold, the node is empty and
    // both current file names stay unset.
    const std::optional<TesselNode> node
        = inputs.inspectedObjectID ? pool.treeNode(*inputs.inspectedObjectID) : std::nullopt;
    inputs.currentAudioFileName = node ? node->audioFile : std::nullopt;
    inputs.currentVideoFileName = node ? node->videoFile : std::nullopt;
    // The suggestions are gathered just for an editable inspector; otherwise the groups stay
    // empty.
    if (inputs.editable)
        inputs.keySuggestionGroups = inspector.parameterSuggestionGroups();

    const QPointer<TesselDocument> weak(m_document);
    // Each callback reaches the document only while it lives.
    const auto with = [weak](auto action) {
        return [weak, action](auto &&...arguments) {
            if (weak)
                action(*weak, std::forward<decltype(arguments)>(arguments)...);
        };
    };
    // Copied at refresh time, so a file link goes to the object whose rows are on show, even if
    // another one has become the inspected object by the time of the click.
    const std::optional<QString> id = inputs.inspectedObjectID;
    // File links act on the inspected object alone.
    const auto onInspected = [with, id](auto action) {
        // Puts the object ID in front of the view's own arguments. Linking "a.wav" arrives with
        // the name alone, and the action runs with the document, the ID and "a.wav". Without an
        // inspected object the call is dropped.
        return with([id, action](TesselDocument &d, auto &&...arguments) {
            if (id)
                action(d, *id, std::forward<decltype(arguments)>(arguments)...);
        });
    };
    ObjectInspectorCallbacks callbacks;
    // The selection is read when the edit arrives, not when the rows were built. With two or more
    // objects selected the value goes to the whole selection, with none or one to the
    // single-object call. This is why old rows must be closed to edits while new ones are still
    // being made.
    callbacks.onEdit = with([](TesselDocument &d, const QString &key, const QString &value) {
        if (d.strips().selection().size() >= 2)
            d.inspector().setParameterForSelection(key, value);
        else
            d.inspector().setParameter(key, value);
    });
    // Uses the same threshold of two as onEdit, so that removing a parameter reaches the same
    // objects as setting it.
    callbacks.onRemove = with([](TesselDocument &d, const QString &key) {
        if (d.strips().selection().size() >= 2)
            d.inspector().removeParameterFromSelection(key);
        else
            d.inspector().removeParameter(key);
    });
    using Optional = std::optional<QString>;
    callbacks.onSetLink
        = with([](TesselDocument &d, const QString &key, const Optional &source, const Optional &sourceKey) {
              d.inspector().setInspectorLink(key, source, sourceKey);
          });
    callbacks.onSetLinkTransfer = with([](TesselDocument &d, const QString &key, const QString &text) {
        d.inspector().setInspectorLinkTransfer(key, text);
    });
    callbacks.onSetLinkMode = with([](TesselDocument &d, const QString &key, const QString &mode) {
        d.inspector().setInspectorLinkMode(key, mode);
    });
    callbacks.onSetParameterLink
        = with([](TesselDocument &d, const QString &key, const Optional &source, const Optional &sourceKey) {
              d.inspector().setInspectorParameterLink(key, source, sourceKey);
          });
    callbacks.onSetParameterLinkTransfer = with([](TesselDocument &d, const QString &key, const QString &text) {
        d.inspector().setInspectorParameterLinkTransfer(key, text);
    });
    callbacks.onToggleAbsoluteValueVisible
        = with([](TesselDocument &d, const QString &key) { d.inspector().toggleAbsoluteValueVisible(key); });
    callbacks.onToggleLock
        = with([](TesselDocument &d, const QString &key) { d.pool().toggleInspectorParameterLock(key); });
    callbacks.onRevealInPool
        = onInspected([](TesselDocument &d, const QString &target) { d.strips().revealInPool(target); });
    callbacks.onSelectLinkedFile = with(
        [](TesselDocument &d, const QString &key, const QString &name) { d.pool().revealLinkedFile(key, name); });
    callbacks.onLinkAudioFile = onInspected(
        [](TesselDocument &d, const QString &target, const QString &name) { d.pool().linkAudioFile(target, name); });
    callbacks.onLinkVideoFile = onInspected(
        [](TesselDocument &d, const QString &target, const QString &name) { d.pool().linkVideoFile(target, name); });
    // Makes the four unlink and block actions. The optional tells two cases apart: std::nullopt
    // takes the object's own file name away, while an empty QString is a name that is present but
    // empty. The other two arguments leave the remaining link fields as they are, so the file name
    // alone changes. The result takes the document and the ID, as onInspected supplies them.
    const auto setFile = [](bool audio, std::optional<QString> name, QString actionName) {
        return [audio, name, actionName](TesselDocument &d, const QString &target) {
            if (audio)
                d.pool().setAudioFileName(
                    target, name, FileLinkFieldAction::leaveUnchanged(), FileLinkSelfLink::NoLinkChange{}, actionName);
            else
                d.pool().setVideoFileName(
                    target, name, FileLinkFieldAction::leaveUnchanged(), FileLinkSelfLink::NoLinkChange{}, actionName);
        };
    };
    callbacks.onUnlinkAudioFile = onInspected(setFile(true, std::nullopt, QStringLiteral("Unlink Audio File")));
    callbacks.onUnlinkVideoFile = onInspected(setFile(false, std::nullopt, QStringLiteral("Unlink Video File")));
    // An empty name of its own stops an ancestor's file from applying.
    callbacks.onBlockInheritedAudioFile
        = onInspected(setFile(true, QString(), QStringLiteral("Stop Inheriting Audio File")));
    callbacks.onBlockInheritedVideoFile
        = onInspected(setFile(false, QString(), QStringLiteral("Stop Inheriting Video File")));
    callbacks.onAddParameters = with([](TesselDocument &d, const QList<std::pair<QString, QString>> &pairs,
                                         const QString &group) { d.inspector().addMissingParameters(pairs, group); });
    // This one does not touch the document: the edited text goes back through the request's own
    // onCommit. Without an installed presenter nothing opens.
    callbacks.openEditor = [](const InspectorEditorRequest &request) {
        if (CodeEditorPresenter *editor = CodeEditorPresenter::installed())
            editor->show(request.key, request.value, request.readOnly, request.equationPrefix,
                SyntaxLanguages::rawValue(request.language), request.onCommit);
    };
    // Both are moved away here, so nothing below may read them; the picker and the ticker take
    // what they need from the document.
    m_view->setInputs(std::move(inputs), std::move(callbacks));

    const std::optional<qint64> group = CsoundClassPicker::shownGroup(document);
    if (group && !m_picker) {
        // Made on first use: most columns never show it.
        m_divider = new TesselHorizontalDivider(this);
        layout()->addWidget(m_divider);
        m_picker = new CsoundInstrumentClassPickerRow(document, this);
        layout()->addWidget(m_picker);
    }
    // The divider and the picker are made together, so testing m_picker covers both. Visibility
    // depends on whether a group is present, not on its number, so group 0 is shown too. The
    // picker is refreshed with the current group even when it existed before.
    if (m_picker) {
        m_divider->setVisible(group.has_value());
        m_picker->setVisible(group.has_value());
        if (group)
            m_picker->refresh(*group);
    }
    // Done at each completed refresh, since the inspected object may have changed since the last
    // one.
    followObjectTicker();
}
