#include "TesselApp/MainWindow/Views/DocumentWindow.h"

#include "TesselApp/Shell/ApplicationQuit.h"

#include "TesselApp/Csound/CsoundPatchHub.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/Views/FunctionMenuBar.h"
#include "TesselApp/MainWindow/Views/ClipboardMenuCommands.h"
#include "TesselApp/MainWindow/Views/ContentView.h"
#include "TesselApp/MainWindow/Views/DocumentMenuContext.h"
#include "TesselApp/MainWindow/Views/FileMenuCommands.h"
#include "TesselApp/MainWindow/Views/InspectorMeterPane.h"
#include "TesselApp/MainWindow/Views/MainWindowToolbar.h"
#include "TesselApp/MainWindow/Views/MenuStateFollower.h"
#include "TesselApp/MainWindow/Views/PlayerSheets.h"
#include "TesselApp/MainWindow/Views/PoolMenuCommands.h"
#include "TesselApp/MainWindow/Views/PoolPaneView.h"
#include "TesselApp/MainWindow/Views/ViewMenuCommands.h"
#include "TesselApp/Playback/Views/PlaybackMenu.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/DocumentController.h"
#include "TesselApp/Shell/OneDocument.h"
#include "TesselApp/Shell/Views/ApplicationMenus.h"
#include "TesselApp/Shell/Views/DocumentLoadingGate.h"
#include "TesselApp/Shell/Views/DocumentWindowFrameProbe.h"
#include "TesselApp/Shell/Views/SecondaryWindows.h"
#include "TesselApp/Shell/Views/WindowTextSize.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/Views/TimelinePaneView.h"

#include <TesselCore/TCUndoManager.h>

#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSplitter>

#include <algorithm>

DocumentWindow::DocumentWindow(DocumentRecord &record, OneDocument &oneDocument, QWidget *parent)
    : TesselMainWindow(parent)
    , m_record(&record)
    , m_oneDocument(oneDocument)
{
    setObjectName(QStringLiteral("DocumentWindow"));
    TesselDocument &document = record.document();

    m_undoManager = new TCUndoManager(this);
    document.undoManager = m_undoManager;
    // Edits that undo in the key window find the document's manager here.
    setProperty("tesselUndoManager", QVariant::fromValue<QObject *>(m_undoManager));

    m_content
        = new ContentView(document, PlaybackMenu::installedHost(), m_undoManager, ApplicationPreferences::instance());
    m_gate = new DocumentLoadingGate(document, m_content, this);
    // The meters show in the columns' auxiliary panels.
    setCentralWidget(m_gate);
    placeWithoutSavedFrame();
    new DocumentWindowFrameProbe(*this, document);

    // The menus act on this window's document and panes.
    DocumentMenuContext context;
    const QPointer<DocumentWindow> self(this);
    context.document = [self]() -> TesselDocument * {
        return self && self->m_record && self->m_record->hasDocument() ? &self->m_record->document() : nullptr;
    };
    const auto visibility = [self](bool (ContentView::*get)() const, void (ContentView::*set)(bool)) {
        return DocumentMenuContext::Visibility{[self, get] { return self && (self->m_content->*get)(); },
            [self, set](bool shown) {
                if (self)
                    (self->m_content->*set)(shown);
            }};
    };
    context.showPool = visibility(&ContentView::showPool, &ContentView::setShowPool);
    context.showInspector = visibility(&ContentView::showInspector, &ContentView::setShowInspector);
    context.showNotationPreview = visibility(&ContentView::showNotationPreview, &ContentView::setShowNotationPreview);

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
    menu->insertAction(quitAction(), m_close);
    menu->insertAction(quitAction(), m_save);
    menu->insertAction(quitAction(), m_saveAs);
    menu->insertSeparator(quitAction());
    m_fileCommands->addDocumentCommands(context);

    DocumentController &controller = oneDocument.controller();
    connect(m_save, &QAction::triggered, this, [this, &controller] {
        if (m_record)
            controller.save(*m_record);
    });
    connect(m_saveAs, &QAction::triggered, this, [this, &controller] {
        if (m_record)
            controller.saveAs(*m_record);
    });
    connect(m_close, &QAction::triggered, this, &DocumentWindow::requestClose);

    // Edit and View, then Functions and Selection, Players, Help last.
    m_applicationMenus = new ApplicationMenus(*menuBar(), *m_undoManager);
    m_viewCommands = new ViewMenuCommands(*m_applicationMenus->viewMenu(), context, this);
    auto *poolCommands
        = new PoolMenuCommands(*m_applicationMenus->editMenu(), m_applicationMenus->preferencesAction(), context, this);
    // The clipboard's commands come first after Undo and Redo, in front of the pool commands.
    QMenu *edit = m_applicationMenus->editMenu();
    const QList<QAction *> edits = edit->actions();
    const qsizetype afterRedo = edits.indexOf(m_applicationMenus->redoAction()) + 1;
    auto *clipboardCommands = new ClipboardMenuCommands(*this, *edit,
        afterRedo < edits.size() ? edits[afterRedo] : m_applicationMenus->preferencesAction(), context, this);
    connect(m_content, &ContentView::visibilitiesChanged, m_viewCommands, &ViewMenuCommands::refresh);
    m_functionMenus = new FunctionMenuBar(
        *menuBar(), &document, [](const QString &identifier) { SecondaryWindows::open(identifier); });
    auto *players = new PlaybackMenu(*menuBar(), document, this);
    players->setPlayToggle([this] {
        if (auto *pane = qobject_cast<TimelinePaneView *>(&m_content->timelinePane()))
            pane->model().togglePlayback();
    });
    new PlayerSheets(*this, document);
    auto *menuStates = new MenuStateFollower(document, *m_undoManager, this);
    menuStates->follow(*m_applicationMenus->editMenu(), [poolCommands, clipboardCommands] {
        poolCommands->refresh();
        clipboardCommands->refresh();
    });
    menuStates->follow(*m_functionMenus->functionsMenu(), [this] { m_functionMenus->rebuildFunctions(); });
    menuStates->follow(*m_functionMenus->selectionMenu(), [this] { m_functionMenus->rebuildSelection(); });
    menuStates->follow(*players->menu(), [players] { players->update(); });
    m_applicationMenus->addHelpMenu();
    connect(this, &TesselMainWindow::quitRequested, this, [] { ApplicationQuit::request(); });
    m_toolbar = MainWindowToolbar::install(*this, *m_content, *m_viewCommands);

    connect(m_undoManager, &TCUndoManager::editedChanged, this, &QWidget::setWindowModified);
    connect(&record, &DocumentRecord::locationChanged, this, [this] {
        updateTitle();
        if (m_record)
            m_gate->setDocumentURL(m_record->path());
    });

    WindowTextSize::follow(*this);

    updateTitle();
    m_gate->setDocumentURL(record.path());
}

void DocumentWindow::placeWithoutSavedFrame()
{
    setMinimumSize(smallestSize);
    // Without a saved frame the window fills the primary screen's free area; the probe then
    // restores a saved one.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(area.size().expandedTo(minimumSize()));
        move(area.topLeft());
    }
}

DocumentWindow::~DocumentWindow()
{
    detachDocument();
}

void DocumentWindow::detachDocument()
{
    m_content->detachDocument();
    // Its steps reach into the document, which is about to go.
    m_undoManager->removeAllActions();
    if (m_record && m_record->hasDocument() && m_record->document().undoManager == m_undoManager)
        m_record->document().undoManager = nullptr;
    if (m_record)
        disconnect(m_record, nullptr, this, nullptr);
    m_record = nullptr;
    m_gate->detachDocument();
}

void DocumentWindow::whenViewsReleased(std::function<void()> then)
{
    if (auto *pane = qobject_cast<TimelinePaneView *>(&m_content->timelinePane()))
        pane->whenStripsReleased(std::move(then));
    else
        then();
}

void DocumentWindow::leaveScreen()
{
    if (isHidden() || !testAttribute(Qt::WA_WState_Created)) {
        hide();
        return;
    }
    // A hide walks every widget the window holds to take it off the repaint manager's lists, the
    // hidden strips' thousands too, and froze the close of a large piece for half a second. With the
    // native window, its backing store and that manager let go first, what the window shows is
    // hidden as a hide would (hide events, focus, accessibility), at the cost of what shows alone.
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    destroy(true, true);
    for (QObject *child : children())
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow() && !widget->isHidden())
            widget->hide();
    hide();
    // The native window's end leaves the window hidden but still counted as visible; its own
    // hide would have cleared that, and sent it this event.
    setAttribute(Qt::WA_Mapped, false);
    setAttribute(Qt::WA_WState_Visible, false);
    QHideEvent hidden;
    QCoreApplication::sendEvent(this, &hidden);
}

QSplitter &DocumentWindow::columns() const
{
    return m_content->columns();
}

PoolPaneView &DocumentWindow::poolColumn() const
{
    return *qobject_cast<PoolPaneView *>(&m_content->poolPane());
}

TimelinePaneView &DocumentWindow::timeline() const
{
    return *qobject_cast<TimelinePaneView *>(&m_content->timelinePane());
}

InspectorMeterPane &DocumentWindow::inspectorColumn() const
{
    return *qobject_cast<InspectorMeterPane *>(&m_content->inspectorPane());
}

void DocumentWindow::requestClose()
{
    if (!m_record)
        return;
    DocumentController &controller = m_oneDocument.controller();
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
    if (!m_record)
        return;
    m_content->windowShown();
    if (m_shown)
        return;
    m_shown = true;
    m_oneDocument.documentWindowShown(m_record);
}

void DocumentWindow::hideEvent(QHideEvent *event)
{
    TesselMainWindow::hideEvent(event);
    // Minimising keeps the window on screen as far as the Csound windows are concerned.
    if (!isMinimized())
        m_content->windowHidden();
}

void DocumentWindow::changeEvent(QEvent *event)
{
    TesselMainWindow::changeEvent(event);
    // The Csound windows edit the patch of the document window used last.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_record && m_record->hasDocument())
        CsoundPatchHub::shared().setPatch(&m_record->document().csound().csoundPatch());
}

void DocumentWindow::closeEvent(QCloseEvent *event)
{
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
    setWindowTitle(m_record->displayName() + QStringLiteral("[*]"));
    setWindowModified(m_undoManager->isEdited());
}
