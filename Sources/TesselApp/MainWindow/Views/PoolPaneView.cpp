/*
 * Shows a document's pool as a create button, a tree and a resizable auxiliary panel, and asks the
 * questions its commands raise. Signals from the document and the preferences only request a
 * refresh: refreshInTurns builds the tree's nodes in slices, then refreshNow hands the tree its
 * inputs and brings the question boxes up to date. User actions go back to the document through
 * the callbacks from makeTreeCallbacks. detachDocument cuts these ties and leaves m_document null,
 * which the refresh and layout paths check for.
 */
#include "TesselApp/MainWindow/Views/PoolPaneView.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/BatchTarget.h"
#include "TesselApp/Functions/Views/PotKitchenWindowController.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/MainWindow/FFTExportPanel.h"
#include "TesselApp/MainWindow/Views/AuxiliaryPanelView.h"
#include "TesselApp/MainWindow/Views/PaneResizeHandle.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/PoolFileViewer.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/Views/MediaPreviewWindowController.h"
#include "TesselApp/Shell/Views/QuestionKeyboard.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Video/DocumentVideo.h"

#include <TesselCore/LocalizedStandardComparison.h>

#include <Pool/DocumentTreeView.h>
#include <Pool/PoolCreateButton.h>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <utility>

PoolPaneView::PoolPaneView(TesselDocument &document, TesselAudioHost *host, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
    , m_host(host)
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
    // The panel may take all but 72 points of the column.
    m_tree->setMinimumHeight(40);
    layout->addWidget(m_tree, 1);
    m_handle = new PaneResizeHandle(this);
    layout->addWidget(m_handle);
    const QPointer<PoolPaneView> self(this);
    // The panel reports the width it needs, and the column takes that or baseMinimumWidth,
    // whichever is larger. The need is rounded up, so 300.2 counts as 301 and nothing is cut off.
    m_panel = new AuxiliaryPanelView(document, host, [self](double width) {
        if (!self)
            return;
        self->m_auxiliaryMinimumWidth = width;
        self->setMinimumWidth(std::max(baseMinimumWidth, int(std::ceil(width))));
    });
    m_panel->setParent(this);
    layout->addWidget(m_panel);
    setMinimumWidth(baseMinimumWidth);
    // The panel's height follows the column, never the other way round: the layout's sum of
    // fixed heights must not hold the column up.
    setMinimumHeight(1);

    const QPointer<TesselDocument> weak(&document);
    // The button keeps this function, so it holds the document weakly; detachDocument later
    // replaces it with an empty one.
    m_create->setOnCreateEmpty([weak](bool automation) {
        if (weak)
            weak->createEmptyPoolObject(automation);
    });

    DocumentPool &pool = document.pool();
    // Each connection is recorded so that detachDocument can cut them, the one to the preferences
    // included, while the pane itself lives on.
    const auto follow = [this](const auto *sender, auto signal) {
        m_connections.append(connect(sender, signal, this, &PoolPaneView::scheduleRefresh));
    };
    follow(&pool, &DocumentPool::poolTreeRevisionChanged);
    follow(&pool, &DocumentPool::structureRevisionChanged);
    follow(&pool, &DocumentPool::selectedTreeNodeIDsChanged);
    follow(&pool, &DocumentPool::videoFileNodeIDsPendingCacheGenerationChanged);
    follow(&pool, &DocumentPool::videoFileNodeIDsPendingAudioExtractionPromptChanged);
    follow(&document.editTicker(), &EditRevisionTicker::tickChanged);
    follow(&document.viewState(), &DocumentViewState::poolAuxiliaryKindChanged);
    follow(&document.viewState(), &DocumentViewState::outputSetupChanged);
    if (TesselPreferences *preferences = ApplicationPreferences::instance())
        follow(preferences, &TesselPreferences::preferenceChanged);
    // No callback holds anything of a refresh: they are made once.
    m_treeCallbacks = makeTreeCallbacks(document);
    // The panel sizes the column now; the list of a large pool is built at the next turn, so that
    // it is not one block with the window's other panes when a piece opens.
    m_panel->setKind(document.viewState().poolAuxiliaryKind());
    layOutPanel();
    scheduleRefresh();
}

PoolPaneView::~PoolPaneView()
{
    // The boxes are children of the window and not of the pane, so they would stay up without
    // this. It has to happen here, because their finished handlers use m_questions, which is gone
    // once the members are destroyed.
    settleQuestions();
}

// Closes the open questions without an answer. The boxes are walked in a copy, since each close
// runs a finished handler that removes an entry from m_questions.
void PoolPaneView::settleQuestions()
{
    // Closing a box takes it out of the table.
    const QList<QPointer<QMessageBox>> boxes = m_questions.values();
    for (const QPointer<QMessageBox> &box : boxes)
        if (box) {
            // Has to be set before close, whose finished handler reads it to tell this from a
            // choice made by the user.
            box->setProperty("tesselSettled", true);
            box->close();
        }
}

QMessageBox *PoolPaneView::question(const QString &which) const
{
    // Gives null when no box is up under that name.
    return m_questions.value(which).data();
}

void PoolPaneView::openAudioFunction(TesselDocument &document, const QString &function, const QStringList &ids)
{
    // The selection becomes exactly the ids given before a sheet is asked for. Two or more ids
    // then go to the batch sheet with this one function, a single id to the function's own sheet.
    document.pool().setSelectedTreeNodeIDs(QSet<QString>(ids.begin(), ids.end()));
    if (ids.size() >= 2)
        document.notices().setBatchSheetTarget(
            QVariant::fromValue(BatchFunction{BatchFunction::Kind::function, function}));
    else
        document.notices().setFunctionSheetTarget(function);
}

// Connections go first, so nothing done after that comes back through them as a refresh. A refresh
// that was requested earlier can still arrive; it finds m_document null and does nothing. The tree
// is given empty inputs and callbacks, so it no longer shows or reaches the document.
void PoolPaneView::detachDocument()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    settleQuestions();
    m_document = nullptr;
    m_create->setOnCreateEmpty({});
    m_treeCallbacks = {};
    m_tree->setInputs(DocumentTreeInputs{}, DocumentTreeCallbacks{});
    m_panel->detachDocument();
}

void PoolPaneView::scheduleRefresh()
{
    m_refresh.request();
}

void PoolPaneView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The column's height bounds the panel, so each resize fits the panel again. m_panelHeight is
    // not touched here: a panel squeezed by a low column grows back when the column does.
    m_columnHeight = height();
    layOutPanel();
}

void PoolPaneView::layOutPanel()
{
    // Without a document, or with the kind none, both the handle and the panel are hidden.
    const bool shown = m_document && m_document->viewState().poolAuxiliaryKind() != AuxiliaryPanelKind::none;
    const QPointer<PoolPaneView> self(this);
    // Runs at each step of a drag: the new height is stored and the layout done again, which is
    // what makes the panel follow the pointer.
    PaneResizeHandle::place(*m_handle, *m_panel, shown, m_panelHeight, m_columnHeight, [self](double height) {
        if (!self)
            return;
        self->m_panelHeight = height;
        self->layOutPanel();
    });
}

namespace {

// One value for all panes, and not a constant because setForestTurnShare changes it.
std::chrono::nanoseconds forestTurnShare = NextTurn::turnBudget / 4;

} // namespace

// Returns the share that was in force, so that a caller can put it back afterwards.
std::chrono::nanoseconds PoolPaneView::setForestTurnShare(std::chrono::nanoseconds share)
{
    return std::exchange(forestTurnShare, share);
}

void PoolPaneView::refreshInTurns()
{
    // A large pool's nodes are built over turns of their own; the list follows in the turn after.
    if (m_document && !m_document->pool().cachedRoots) {
        // The clock is read again after the build, because a build can finish and still overrun
        // its share. With a share of 2 ms, one done in 1 ms goes straight on to refreshNow, while
        // one done after 3 ms leaves the list to the next turn. If the cached roots still stand by
        // then, this block is skipped.
        const auto started = std::chrono::steady_clock::now();
        if (!m_document->pool().buildRootsUntil(started + forestTurnShare)
            || std::chrono::steady_clock::now() - started > forestTurnShare) {
            m_refresh.request();
            return;
        }
    }
    refreshNow();
}

void PoolPaneView::refreshNow()
{
    if (!m_document)
        return;
    TesselDocument &document = *m_document;
    DocumentPool &pool = document.pool();

    m_panel->setKind(document.viewState().poolAuxiliaryKind());
    layOutPanel();

    // The candidate lists are top-level names and kinds, which only a tree or structure refresh changes.
    const std::pair<qint64, qint64> revisions{pool.poolTreeRevision, pool.structureRevision()};
    // The pair is stored along with the lists, so a refresh that comes from a mere change of
    // selection reuses them.
    if (revisions != m_candidateRevisions) {
        m_candidateRevisions = revisions;
        m_audioCandidates = pool.audioFileNames();
        m_videoCandidates = pool.videoFileNames();
        m_automationCandidates.clear();
        for (const AutomationLinkCandidate &candidate : pool.automationLinkCandidates())
            m_automationCandidates.append({candidate.id, candidate.name});
    }
    DocumentTreeInputs inputs;
    inputs.roots = pool.roots();
    inputs.treeRevision = pool.poolTreeRevision;
    inputs.selectedIDs = pool.selectedTreeNodeIDs();
    if (TesselPreferences *preferences = ApplicationPreferences::instance())
        inputs.selectionColour = preferences->selectionColour().toQColor();
    inputs.audioFileCandidates = m_audioCandidates;
    inputs.videoFileCandidates = m_videoCandidates;
    inputs.automationLinkCandidates = m_automationCandidates;
    inputs.compareText = &localizedStandardCompare;
    m_tree->setInputs(inputs, m_treeCallbacks);
    // Runs on each refresh, so a question appears, changes or goes along with the state it asks
    // about.
    presentQuestions();
}

// Makes the functions through which the tree acts on the document and asks about it. Most actions
// are wrapped in with, which drops the call when the document is gone. Functions that return a
// value are written out, since they owe the tree an answer in that case too: an empty list,
// nullopt, 0 or false.
DocumentTreeCallbacks PoolPaneView::makeTreeCallbacks(TesselDocument &document)
{
    const QPointer<TesselDocument> weak(&document);
    const QPointer<PoolPaneView> self(this);
    // Each callback reaches the document only while it lives.
    const auto with = [weak](auto action) {
        // The wrapper takes whatever arguments the tree passes and puts the document in front, so
        // an action below has its callback's parameters after a TesselDocument reference.
        return [weak, action](auto &&...arguments) {
            if (weak)
                action(*weak, std::forward<decltype(arguments)>(arguments)...);
        };
    };
    using IDs = QSet<QString>;
    DocumentTreeCallbacks callbacks;
    callbacks.onSelectionChange = with([](TesselDocument &d, const IDs &ids) {
        // The list also reports the pool's own changes back; only a new choice clears the events.
        if (ids == d.pool().selectedTreeNodeIDs())
            return;
        // Choosing nodes in the tree empties the strips' selection, so the two do not stand side
        // by side after a click. An empty choice leaves the strips as they are.
        d.pool().setSelectedTreeNodeIDs(ids);
        if (!ids.isEmpty())
            d.strips().setSelection({});
    });
    callbacks.onDeleteRequested = [self](const IDs &ids) {
        if (!self)
            return;
        // Nothing is deleted yet. The ids wait here until the next refresh asks about them through
        // presentQuestions; a second request before the answer replaces the first.
        self->m_pendingDeletion = ids;
        self->scheduleRefresh();
    };
    callbacks.onDuplicateRequested = with([](TesselDocument &d, const IDs &ids) { d.pool().duplicateTreeNodes(ids); });
    callbacks.onCreateAlias = with([](TesselDocument &d, const IDs &ids) { d.pool().createAliasSequence(ids); });
    callbacks.onLinkAudioFile
        = with([](TesselDocument &d, const QString &id, const QString &file) { d.pool().linkAudioFile(id, file); });
    callbacks.onLinkVideoFile
        = with([](TesselDocument &d, const QString &id, const QString &file) { d.pool().linkVideoFile(id, file); });
    callbacks.onUnlinkAudioFile = with([](TesselDocument &d, const QString &id) {
        d.pool().setAudioFileName(id, std::nullopt, FileLinkFieldAction::leaveUnchanged(),
            FileLinkSelfLink::NoLinkChange{}, QStringLiteral("Unlink Audio File"));
    });
    callbacks.onUnlinkVideoFile = with([](TesselDocument &d, const QString &id) {
        d.pool().setVideoFileName(id, std::nullopt, FileLinkFieldAction::leaveUnchanged(),
            FileLinkSelfLink::NoLinkChange{}, QStringLiteral("Unlink Video File"));
    });
    callbacks.onRepairPath = with([](TesselDocument &d, const QString &id, std::function<void(bool)> done) {
        d.pool().repairPath(id, std::move(done));
    });
    callbacks.onRelinkFile
        = with([](TesselDocument &d, const QString &id, const QString &path) { d.pool().relinkFile(id, path); });
    // Needs only the path and the title, so it is not wrapped and does not depend on the document.
    callbacks.onPreviewFile
        = [](const QString &path, const QString &title) { MediaPreviewWindowController::shared().show(path, title); };
    callbacks.onOpenTextFile = with([](TesselDocument &d, const QString &path, const QString &name,
                                        const QString &type) { PoolFileViewer::open(path, name, type, d); });
    callbacks.linkableParameterKeys
        = [weak](const QString &id) { return weak ? weak->pool().linkableParameterKeys(id) : QStringList(); };
    callbacks.poolLinkedAutomationID = [weak](const QString &id, const QString &key) -> std::optional<QString> {
        return weak ? weak->pool().poolLinkedAutomationID(id, key) : std::nullopt;
    };
    callbacks.onSetPoolLink = with(
        [](TesselDocument &d, const QString &id, const QString &key, const std::optional<QString> &automationID) {
            d.inspector().setPoolLink(id, key, automationID, std::nullopt);
        });
    callbacks.onGeneratePreviewCacheRequested
        = with([](TesselDocument &d, const QStringList &ids) { d.pool().askAboutPreviewCache(ids); });
    callbacks.onExtractAudioRequested = with([](TesselDocument &d, const QStringList &ids) {
        for (const QString &id : ids)
            d.video().extractAudioFromVideoFile(id);
    });
    callbacks.onCreateEnvelopeRequested = with(
        [](TesselDocument &d, const QStringList &ids) { openAudioFunction(d, QStringLiteral("Audio2Envelope"), ids); });
    callbacks.onCreateFFTRequested = with(
        [](TesselDocument &d, const QStringList &ids) { openAudioFunction(d, QStringLiteral("Audio2FFT"), ids); });
    callbacks.onCreateSplitChannelEnvelopesRequested
        = with([](TesselDocument &d, const QString &id) { d.pool().createSplitChannelEnvelopes(id); });
    callbacks.audioFileChannelCount
        = [weak](const QString &id) { return weak ? int(weak->pool().audioFileChannelCount(id)) : 0; };
    callbacks.onExportFFTFileRequested = with([](TesselDocument &d, const QString &id) { FFTExportPanel::run(d, id); });
    callbacks.onMoveOutOfSequence
        = with([](TesselDocument &d, const IDs &ids) { d.pool().moveTreeNodesOutOfSequence(ids); });
    callbacks.onCopyOutOfSequence = with([](TesselDocument &d, const IDs &ids) { d.pool().copyTreeNodesOut(ids); });
    callbacks.onFoldSelection = with([](TesselDocument &d, const IDs &ids) { d.pool().foldTreeSelection(ids); });
    callbacks.onUnfold = with([](TesselDocument &d, const IDs &ids) { d.pool().unfoldTreeNodes(ids); });
    // The tree takes plain pairs of id and name, so the pool's own target type is converted here.
    callbacks.moveTargets = [weak](const QString &id) {
        QList<std::pair<QString, QString>> targets;
        if (weak)
            for (const PoolMoveTarget &target : weak->pool().moveTargets(id))
                targets.append({target.id, target.name});
        return targets;
    };
    callbacks.onMoveIntoSequence = with([](TesselDocument &d, const IDs &ids, const QString &target) {
        d.pool().moveTreeNodesIntoSequence(ids, target);
    });
    callbacks.canRecomputeEnvelope
        = [weak](const QString &id) { return weak && weak->pool().canRecomputeEnvelope(id); };
    callbacks.onRecomputeEnvelope = with([](TesselDocument &d, const IDs &ids) { d.pool().recomputeEnvelopes(ids); });
    callbacks.canRecomputeFFT = [weak](const QString &id) { return weak && weak->pool().canRecomputeFFT(id); };
    callbacks.onRecomputeFFT = with([](TesselDocument &d, const IDs &ids) { d.pool().recomputeFFTs(ids); });
    callbacks.canEditFFT = [weak](const QString &id) { return weak && weak->pool().canEditFFT(id); };
    callbacks.onEditFFT = with([](TesselDocument &d, const QString &id) { d.notices().setFftEditorTarget(id); });
    // Gives each node the same stated value instead of flipping it, so a mixed selection ends up
    // uniform. The muted callback below works the same way.
    callbacks.onToggleLocked = with([](TesselDocument &d, const IDs &ids, bool locked) {
        for (const QString &id : ids)
            d.pool().setLocked(id, locked);
    });
    callbacks.onToggleMuted = with([](TesselDocument &d, const IDs &ids, bool muted) {
        for (const QString &id : ids)
            d.pool().setMuted(id, muted);
    });
    callbacks.onOpenKitchen
        = with([](TesselDocument &d, const QString &pot) { PotKitchenWindowController::open(d, pot); });
    // The argument order changes here: the tree gives dragged, target and placement, while
    // dropTreeNode takes the placement between the two ids.
    callbacks.onReorder
        = with([](TesselDocument &d, const QString &dragged, const QString &target, PoolReorderPlacement placement) {
              d.pool().dropTreeNode(dragged, placement, target);
          });
    callbacks.canDropInto = [weak](const QString &dragged, const QString &target) {
        return weak && weak->pool().canDropTreeNode(dragged, target);
    };
    callbacks.onDropFiles
        = with([](TesselDocument &d, const QStringList &paths) { d.pool().importDroppedFilesInBackground(paths); });
    return callbacks;
}

// Brings three questions in line with the state behind them: the pane's own m_pendingDeletion and
// two lists in the pool. A question is therefore raised by filling its list and requesting a
// refresh, not by a direct call. m_document is used without a check, so the caller must have made
// sure of it, as refreshNow does.
void PoolPaneView::presentQuestions()
{
    TesselDocument &document = *m_document;
    const QPointer<TesselDocument> weak(&document);
    const QPointer<PoolPaneView> self(this);
    using namespace PoolPaneDialogs;

    const bool deleting = !m_pendingDeletion.isEmpty();
    // The question's text is built only while there is something to ask; otherwise an empty
    // Question stands in, which present does not read.
    present(QStringLiteral("delete"), deleting, deleting ? deleteQuestion(document, m_pendingDeletion) : Question{},
        [weak, self](const QString &clicked) {
            if (!self)
                return;
            // Emptied before the answer is carried out, and on cancel too: ids left here would
            // raise the question again at the next refresh.
            const QSet<QString> pending = std::exchange(self->m_pendingDeletion, {});
            // The choice is read from the button's text, so these strings must match the labels
            // the question gives its buttons. "Delete" alone keeps the cached data. The empty
            // string of a cancelled box, like a text not listed here, falls through to cancel.
            const DeleteChoice choice = clicked == u"Delete, With Cached Data"   ? DeleteChoice::withCachedData
                : clicked == u"Delete, Keep Cached Data" || clicked == u"Delete" ? DeleteChoice::keepCachedData
                                                                                 : DeleteChoice::cancel;
            if (weak)
                answerDelete(*weak, pending, choice);
        });
    const bool caching = !document.pool().videoFileNodeIDsPendingCacheGeneration().isEmpty();
    // The pool hears of a refusal as well: cancelling gives an empty string, which is not
    // "Generate" and so is passed on as false.
    present(QStringLiteral("previewCache"), caching, caching ? previewCacheQuestion(document) : Question{},
        [weak](const QString &clicked) {
            if (weak)
                weak->pool().answerPreviewCacheQuestion(clicked == u"Generate");
        });
    const bool extracting = !document.pool().videoFileNodeIDsPendingAudioExtractionPrompt().isEmpty();
    present(QStringLiteral("audioExtraction"), extracting, extracting ? audioExtractionQuestion(document) : Question{},
        [weak](const QString &clicked) {
            // The list is looked at again, since it can have been emptied between the opening of
            // the box and the click.
            if (weak && !weak->pool().videoFileNodeIDsPendingAudioExtractionPrompt().isEmpty())
                weak->pool().answerAudioExtractionQuestion(clicked == u"Extract");
        });
}

// Keeps one box for each name. When shown is false, a box that is up is closed; when it is true, a
// box that is up gets new texts, and otherwise a new one is opened. answer receives the text of
// the clicked button, or an empty string for cancel, and is not called for a box marked as
// settled.
void PoolPaneView::present(const QString &which, bool shown, const PoolPaneDialogs::Question &question,
    std::function<void(const QString &clicked)> answer)
{
    // A name not yet in the table gets a null entry here. The reference holds only until that
    // entry is removed, which closing the box brings about, so slot must not be used after the
    // close below.
    QPointer<QMessageBox> &slot = m_questions[which];
    if (!shown) {
        if (QMessageBox *box = slot.data()) {
            // The list was emptied elsewhere: the box goes without answering.
            box->setProperty("tesselSettled", true);
            box->close();
        }
        return;
    }
    if (slot) {
        // The texts follow edits made while the question is up.
        slot->setText(question.title);
        slot->setInformativeText(question.message);
        return;
    }
    auto *box = new QMessageBox(window());
    box->setObjectName(which + QStringLiteral("Question"));
    box->setIcon(QMessageBox::Warning);
    box->setText(question.title);
    box->setInformativeText(question.message);
    box->setWindowModality(Qt::WindowModal);
    // The box deletes itself. The table holds only a QPointer, which turns null by itself and
    // never keeps a dead box.
    box->setAttribute(Qt::WA_DeleteOnClose);
    for (const PoolPaneDialogs::Button &button : question.buttons) {
        using Role = PoolPaneDialogs::Button::Role;
        const QMessageBox::ButtonRole role = button.role == Role::destructive ? QMessageBox::DestructiveRole
            : button.role == Role::cancel                                     ? QMessageBox::RejectRole
                                                                              : QMessageBox::AcceptRole;
        QPushButton *made = box->addButton(button.text, role);
        // Names the escape button outright instead of leaving it to QMessageBox to find one.
        // Without an escape button the box ignores Escape and close, and settleQuestions relies on
        // close.
        if (button.role == Role::cancel)
            box->setEscapeButton(made);
        if (button.isDefault)
            box->setDefaultButton(made);
    }
    slot = box;
    // The name is captured and looked up again, as the slot reference may no longer be valid by
    // then. The pane is the receiver, so a box that finishes after the pane is gone calls nothing.
    connect(box, &QMessageBox::finished, this, [this, which, box, answer = std::move(answer)] {
        // A question raised again from here on gets a box of its own.
        if (m_questions.value(which) == box)
            m_questions.remove(which);
        if (box->property("tesselSettled").toBool())
            return;
        // Escape and closing the window count as the cancel button.
        QAbstractButton *clicked = box->clickedButton();
        // Only buttons without the reject role give their text, so the callers need no separate
        // test for each way of cancelling.
        answer(clicked && box->buttonRole(clicked) != QMessageBox::RejectRole ? clicked->text() : QString());
    });
    // open returns at once and the answer arrives later through finished, so the refresh that
    // raised the question is not held up.
    box->open();
    QuestionKeyboard::keep(box);
}
