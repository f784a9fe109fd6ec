/*
 * Builds the window around one DocumentRecord and then keeps the title, placeholder, status bar
 * and error box in step with the document through signal connections. The slots test m_record
 * first, and detachDocument sets it to null, so a signal that arrives late does nothing. Closing
 * is a round trip: the close action and the window's own close event both reach requestClose, and
 * the record is closed only when the controller answers yes. Showing or activating the window
 * points the shared Csound hub at this document's patch, and detachDocument takes that back.
 */
#include "TesselApp/Document/Views/DocumentWindow.h"

#include "TesselApp/Shell/ApplicationQuit.h"

#include "TesselApp/Canvas/Views/ActiveStripLanes.h"
#include "TesselApp/Csound/CsoundPatchHub.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentController.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/Views/CustomFunctionSheets.h"
#include "TesselApp/Functions/Views/FunctionMenuBar.h"
#include "TesselApp/Functions/Views/FunctionSheetTargets.h"
#include "TesselApp/Inspector/Views/InspectorColumn.h"
#include "TesselApp/Playback/Views/PlaybackMenu.h"
#include "TesselApp/Pool/Views/PoolColumn.h"
#include "TesselApp/Pool/Views/PoolConnectionGraphWindowController.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/OneDocument.h"
#include "TesselApp/Shell/Views/ApplicationMenus.h"
#include "TesselApp/Shell/Views/DocumentLoadingGate.h"
#include "TesselApp/Shell/Views/DocumentWindowFrameProbe.h"
#include "TesselApp/Shell/Views/FileMenuCommands.h"
#include "TesselApp/Shell/Views/LogWindowController.h"
#include "TesselApp/Shell/Views/SecondaryWindows.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/TCUndoManager.h>

#include <Pool/PoolDragTracker.h>
#include <Text/TesselFont.h>
#include <Text/TesselFontScope.h>

#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>

#include <algorithm>
#include <chrono>

DocumentWindow::DocumentWindow(DocumentRecord &record, OneDocument &oneDocument, QWidget *parent)
    : TesselMainWindow(parent)
    , m_record(&record)
    , m_oneDocument(oneDocument)
{
    setObjectName(QStringLiteral("DocumentWindow"));
    TesselDocument &document = record.document();

    // The window owns the manager as its Qt parent, while the document merely points to it. That
    // is why detachDocument resets the document's pointer before the window and the manager are
    // destroyed.
    m_undoManager = new TCUndoManager(this);
    document.undoManager = m_undoManager;

    m_placeholder = new QLabel;
    m_placeholder->setObjectName(QStringLiteral("documentPlaceholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_columns = new QSplitter(Qt::Horizontal);
    m_columns->setObjectName(QStringLiteral("documentColumns"));
    m_columns->setChildrenCollapsible(false);
    m_poolColumn = new PoolColumn(document);
    m_columns->addWidget(m_poolColumn);
    m_columns->addWidget(m_placeholder);
    // The centre until the timeline pane exists: the active strip's lanes.
    m_lanes = new ActiveStripLanes(document);
    m_columns->addWidget(m_lanes);
    m_inspectorColumn = new InspectorColumn(document);
    m_columns->addWidget(m_inspectorColumn);
    // The indexes follow the order of the addWidget calls: 0 pool, 1 placeholder, 2 lanes, 3
    // inspector. Only the lanes take up extra width when the window grows. A column inserted
    // earlier shifts these numbers and the list of sizes below, whose 1220 pixels in total
    // QSplitter scales to the width it really has.
    m_columns->setStretchFactor(0, 0);
    m_columns->setStretchFactor(1, 0);
    m_columns->setStretchFactor(2, 1);
    m_columns->setStretchFactor(3, 0);
    m_columns->setSizes({260, 160, 540, 260});
    m_gate = new DocumentLoadingGate(document, m_columns, this);
    setCentralWidget(m_gate);
    placeWithoutSavedFrame();
    new DocumentWindowFrameProbe(*this, document);
    applyTesselFont(m_placeholder, TesselFontRole::label);
    statusBar()->setObjectName(QStringLiteral("documentStatusBar"));
    applyTesselFont(statusBar(), TesselFontRole::detail);

    // File menu: the document commands in front of Quit.
    QMenu *menu = fileMenu();
    m_fileCommands = new FileMenuCommands(*menu, quitAction(), oneDocument, this);
    m_save = new QAction(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("saveAction"));
    m_save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_saveAs = new QAction(QStringLiteral("Save As\u2026"), this);
    m_saveAs->setObjectName(QStringLiteral("saveAsAction"));
    m_saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    m_close = new QAction(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("closeAction"));
    m_close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    // Each insertion lands directly in front of Quit and so behind the one before it, which gives
    // Close, Save, Save As, separator, Quit.
    menu->insertAction(quitAction(), m_close);
    menu->insertAction(quitAction(), m_save);
    menu->insertAction(quitAction(), m_saveAs);
    menu->insertSeparator(quitAction());

    DocumentController &controller = oneDocument.controller();
    // The actions outlive the document, since detachDocument leaves them in the menu; the test of
    // m_record turns a later trigger into a no-op.
    connect(m_save, &QAction::triggered, this, [this, &controller] {
        if (m_record)
            controller.save(*m_record);
    });
    connect(m_saveAs, &QAction::triggered, this, [this, &controller] {
        if (m_record)
            controller.saveAs(*m_record);
    });
    connect(m_close, &QAction::triggered, this, &DocumentWindow::requestClose);

    // Edit and View, then Functions and Selection with the sheets their items ask for, Help last.
    m_applicationMenus = new ApplicationMenus(*menuBar(), *m_undoManager);
    m_functionMenus = new FunctionMenuBar(
        *menuBar(), &document, [](const QString &identifier) { SecondaryWindows::open(identifier); });
    new FunctionSheetTargets(document, this);
    new CustomFunctionSheets(document, this);
    new PlaybackMenu(*menuBar(), document, this);
    // A menu bar shows its menus in the order they were added, so this call has to stay behind the
    // construction of the other menus.
    m_applicationMenus->addHelpMenu();
    connect(this, &TesselMainWindow::quitRequested, this, [] { ApplicationQuit::request(); });

    // View: the connections of the document's pool objects.
    QAction *connections = m_applicationMenus->viewMenu()->addAction(QStringLiteral("Show Connections\u2026"));
    connections->setObjectName(QStringLiteral("showConnectionsAction"));
    connect(connections, &QAction::triggered, this, [this] {
        if (m_record)
            PoolConnectionGraphWindowController::show(m_record->document());
    });

    connect(m_undoManager, &TCUndoManager::editedChanged, this, &QWidget::setWindowModified);
    connect(m_undoManager, &TCUndoManager::changeCountChanged, this, &DocumentWindow::updatePlaceholder);
    // This connection isn't kept in m_documentConnections, because detachDocument cuts everything
    // that leads from the record to this window in one call.
    connect(&record, &DocumentRecord::locationChanged, this, [this] {
        updateTitle();
        updatePlaceholder();
        if (m_record)
            m_gate->setDocumentURL(m_record->path());
    });
    DocumentNotices &notices = document.notices();
    // Connections in this list are cut one by one in detachDocument. The list also holds the one
    // to the shared PoolDragTracker, which doesn't belong to the document and would otherwise go
    // on delivering drops to a window without one.
    m_documentConnections.append(
        connect(&notices, &DocumentNotices::functionNoticeChanged, this, &DocumentWindow::showFunctionNotice));
    m_documentConnections.append(
        connect(&notices, &DocumentNotices::errorMessageChanged, this, &DocumentWindow::showErrorMessage));
    m_documentConnections.append(
        connect(&document, &TesselDocument::documentWillChange, this, &DocumentWindow::updatePlaceholder));
    // Until the timeline pane takes them: a pool row let go over a strip row loads the object there.
    m_documentConnections.append(
        connect(&PoolDragTracker::shared(), &PoolDragTracker::dropped, this, [this](const PoolDragTracker::Drop &drop) {
            if (m_record && m_record->hasDocument())
                m_record->document().strips().loadPoolDrop(drop.objectID, drop.target);
        }));
    // Asking for a log tab opens the document's log window.
    m_documentConnections.append(connect(&notices, &DocumentNotices::logWindowTabChanged, this, [this] {
        if (m_record && m_record->hasDocument() && m_record->document().notices().logWindowTab())
            LogWindowController::show(m_record->document());
    }));

    // The window's interface text follows the font-size preference; other windows keep the base sizes.
    if (TesselPreferences *preferences = ApplicationPreferences::instance()) {
        TesselFontScope *scope = TesselFontScope::install(this);
        const auto follow = [scope, preferences] {
            // An assigned value is not clamped as a loaded one is; no window text gets near these bounds.
            scope->setAdjustment(
                static_cast<int>(std::clamp<qint64>(preferences->uiFontSizeAdjustment(), -1000, 1000)));
        };
        follow();
        // The scope is the context object, so the connection ends with it and the captured scope
        // pointer isn't used after its destruction.
        connect(preferences, &TesselPreferences::preferenceChanged, scope, [follow](const QString &key) {
            if (key == u"pref.uiFontSizeAdjustment")
                follow();
        });
    }

    // The connections above report later changes only. The present state is therefore shown once
    // by hand, including a notice or an error that was set before this window existed.
    updateTitle();
    updatePlaceholder();
    m_gate->setDocumentURL(record.path());
    showFunctionNotice();
    showErrorMessage();
}

void DocumentWindow::placeWithoutSavedFrame()
{
    setMinimumSize(smallestSize);
    // Without a saved frame the window fills the primary screen's free area; the probe then
    // restores a saved one.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The minimum size wins over a small screen: a free area of 1920 by 400 gives a window of
        // 1920 by 420.
        resize(area.size().expandedTo(minimumSize()));
        move(area.topLeft());
    }
}

DocumentWindow::~DocumentWindow()
{
    // The child widgets still exist here, because QWidget deletes them after this body has run, so
    // the columns and the gate can still be told to let go. If the window was detached before,
    // m_record is null and the steps on the record are skipped.
    detachDocument();
}

// The order matters: the document's signals are cut first, then whatever needs the document is
// undone while m_record still leads to it, and only then is m_record reset.
void DocumentWindow::detachDocument()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_documentConnections))
        disconnect(connection);
    m_documentConnections.clear();
    m_poolColumn->detachDocument();
    m_inspectorColumn->detachDocument();
    // Its steps reach into the document, which is about to go.
    m_undoManager->removeAllActions();
    if (m_record && m_record->hasDocument()) {
        // The hub is shared by all document windows, so it is asked to clear only this document's
        // patch. The patch is identified by its address, which can be had only while the document
        // exists.
        CsoundPatchHub::shared().clearIfShowing(&m_record->document().csound().csoundPatch());
        // Only the window's own manager is taken out; a different one that was set in the meantime
        // stays.
        if (m_record->document().undoManager == m_undoManager)
            m_record->document().undoManager = nullptr;
    }
    if (m_record)
        disconnect(m_record, nullptr, this, nullptr);
    m_record = nullptr;
    m_lanes->detachDocument();
    m_gate->detachDocument();
    // Closing the box emits finished. Its handler holds its own pointer to the record, so it still
    // clears the stored error message if the document is there, although m_record is already null.
    if (m_errorBox)
        m_errorBox->close();
}

void DocumentWindow::requestClose()
{
    if (!m_record)
        return;
    DocumentController &controller = m_oneDocument.controller();
    // The answer may come after a question to the user, when the record or the controller may be
    // gone, so both are held weakly. The window itself isn't captured and needn't exist any more.
    // A refused close leaves everything as it is.
    const QPointer<DocumentRecord> record(m_record);
    const QPointer<DocumentController> owner(&controller);
    controller.canCloseDocument(*m_record, [record, owner](bool shouldClose) {
        if (shouldClose && record && owner)
            owner->close(*record);
    });
}

void DocumentWindow::showEvent(QShowEvent *event)
{
    TesselMainWindow::showEvent(event);
    showCsoundPatch();
    // Show events can come more than once, for instance after the window was hidden. The patch is
    // set each time, but the first-show notification and the start of the file watching happen
    // once per window.
    if (m_shown || !m_record)
        return;
    m_shown = true;
    m_oneDocument.documentWindowShown(m_record);
    m_record->document().startWatchingLinkedFiles();
}

void DocumentWindow::changeEvent(QEvent *event)
{
    TesselMainWindow::changeEvent(event);
    // Qt sends ActivationChange on losing activation as well as on gaining it; isActiveWindow
    // leaves only the gain, so the window that was activated last determines the patch.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        showCsoundPatch();
}

void DocumentWindow::showCsoundPatch()
{
    if (m_record && m_record->hasDocument())
        CsoundPatchHub::shared().setPatch(&m_record->document().csound().csoundPatch());
}

void DocumentWindow::closeEvent(QCloseEvent *event)
{
    // A detached window has nothing left to ask about and closes at once. Until then each close
    // event is ignored and becomes a request, so code that wants the window really closed has to
    // call detachDocument first.
    if (!m_record) {
        event->accept();
        return;
    }
    // The controller decides; it closes this window when the document may go.
    event->ignore();
    requestClose();
}

void DocumentWindow::updateTitle()
{
    if (!m_record)
        return;
    // Qt replaces "[*]" with its edited mark while windowModified is set and hides it otherwise;
    // without it in the title, setWindowModified would have nowhere to show the state.
    setWindowTitle(m_record->displayName() + QStringLiteral("[*]"));
    setWindowModified(m_undoManager->isEdited());
}

void DocumentWindow::updatePlaceholder()
{
    if (!m_record || !m_record->hasDocument())
        return;
    // Only the top level is counted, not nested objects: 0 gives "0 top-level objects", 1 the
    // singular form.
    const qsizetype count = qsizetype(m_record->document().model().objects().size());
    const QString objects = count == 1 ? QStringLiteral("1 top-level object")
                                       : QString::number(count) + QStringLiteral(" top-level objects");
    m_placeholder->setText(m_record->displayName() + u'\n' + objects);
}

void DocumentWindow::showFunctionNotice()
{
    if (!m_record || !m_record->hasDocument())
        return;
    TesselDocument &document = m_record->document();
    const std::optional<QString> &notice = document.notices().functionNotice();
    if (!notice) {
        statusBar()->clearMessage();
        return;
    }
    // No timeout is passed here, so the text stays until the notice is replaced or becomes empty,
    // which leads to the clearMessage branch above. The delay of 4000 ms goes to the object data
    // facet together with the text.
    statusBar()->showMessage(*notice);
    document.objectData().dismissNotice(*notice, std::chrono::milliseconds(noticeMilliseconds));
}

void DocumentWindow::showErrorMessage()
{
    if (!m_record || !m_record->hasDocument())
        return;
    const std::optional<QString> &message = m_record->document().notices().errorMessage();
    if (!message)
        return;
    // A further error while the box is open replaces its text instead of stacking a second box.
    // Because the box deletes itself on closing and m_errorBox is a QPointer, the next error after
    // that finds null and makes a new one.
    if (m_errorBox) {
        m_errorBox->setText(*message);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), *message, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("documentErrorBox"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_errorBox = box;
    const QPointer<DocumentRecord> record(m_record);
    connect(box, &QMessageBox::finished, this, [record] {
        if (record && record->hasDocument())
            record->document().notices().setErrorMessage(std::nullopt);
    });
    // Unlike exec, open returns at once, so the document may go while the box is up; the handler
    // above therefore checks a weak pointer to the record.
    box->open();
}
