/*
 * Runs the spectral editor's windows: one controller per edited object joins an edit session, a
 * window, the view and the menu, and a table finds open controllers by object id. Showing an
 * object either brings its window forward or builds the whole set. Key presses reach the
 * controller through an application-wide event filter, ahead of the focused widget and the menu
 * shortcuts. Closing runs through one question, whether it starts at the window or at the
 * document, and the answer saves, discards or keeps the window open. A close that goes ahead
 * unhooks the controller from the shared registries, writes pending edits back and then deletes
 * controller and window together.
 */
#include "TesselApp/Spectral/Views/FFTEditorWindowController.h"

#include "TesselApp/Spectral/Views/FFTEditorCanvasView.h"
#include "TesselApp/Spectral/Views/FFTEditorMenu.h"
#include "TesselApp/Spectral/Views/FFTEditorView.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselObjectDataCache.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/DocumentWindowRegistry.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Shell/Views/TesselSelfHandlingWindows.h"
#include "TesselApp/Spectral/FFTEditorKeys.h"
#include "TesselApp/Spectral/FFTEditorMinimumHeights.h"
#include "TesselApp/Spectral/FFTPreviewExport.h"

#include "TesselUI/Input/FirstResponderGuard.h"
#include "TesselUI/Windows/WindowFrameAutosave.h"

#include "TesselCore/ProgressThrottle.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <cmath>
#include <limits>

namespace {

// Pairs of object id and controller in opening order, so the front entry is the editor that has
// been open longest. The pointers don't own: show() adds an entry, and windowWillClose() has to
// take it out before the controller deletes itself, or lookups would return a dangling pointer.
std::vector<std::pair<QString, FFTEditorWindowController *>> &openControllers()
{
    static std::vector<std::pair<QString, FFTEditorWindowController *>> table;
    return table;
}

// Holds the function that asks what to do with unsaved edits. It returns a reference to one static
// shared by all controllers, which is how setCloseQuestion() swaps the message box for another
// function.
FFTEditorWindowController::CloseQuestion &closeQuestion()
{
    static FFTEditorWindowController::CloseQuestion question
        = [](QWidget *window, const QString &text, const QString &informative) {
              QMessageBox box(window);
              box.setIcon(QMessageBox::Warning);
              box.setText(text);
              box.setInformativeText(informative);
              auto *save = box.addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
              auto *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
              auto *discard = box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
              box.setDefaultButton(save);
              // Escape counts as Cancel, and the fall-through at the end also returns Cancel, so a
              // box dismissed without a clear choice neither saves nor loses edits.
              box.setEscapeButton(cancel);
              box.exec();
              if (box.clickedButton() == discard)
                  return FFTEditorWindowController::CloseChoice::Discard;
              if (box.clickedButton() == save)
                  return FFTEditorWindowController::CloseChoice::Save;
              return FFTEditorWindowController::CloseChoice::Cancel;
          };
    return question;
}

} // namespace

/// The editor's main window: its close asks the controller, its size stays above the minimum.
class FFTEditorWindow : public QMainWindow
{
public:
    explicit FFTEditorWindow(FFTEditorWindowController &controller)
        : m_controller(controller)
    {
        setObjectName(QStringLiteral("FFTEditorWindow"));
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // The question is skipped once settleBeforeDocumentClose() has already asked it and set
        // m_closing. Without that test the user could be asked a second time for the same close.
        if (!m_controller.m_closing && !m_controller.windowShouldClose()) {
            event->ignore();
            return;
        }
        event->accept();
        // Runs only for an accepted close, because it starts the teardown: afterwards the
        // controller is out of the table and due for deletion.
        m_controller.windowWillClose();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QMainWindow::resizeEvent(event);
        // enforceMinimumSize() may resize the window, which can deliver another resize event from
        // inside this one. The flag lets that nested event pass without starting the check again.
        if (!m_enforcing) {
            m_enforcing = true;
            m_controller.enforceMinimumSize();
            m_enforcing = false;
        }
    }

private:
    FFTEditorWindowController &m_controller;
    // True while a resize event of this window is running the minimum size check.
    bool m_enforcing = false;
};

void FFTEditorWindowController::setCloseQuestion(CloseQuestion question)
{
    // Replaces the question for every controller, including those already open, since
    // windowShouldClose() looks it up at each call.
    closeQuestion() = std::move(question);
}

// Initialisers run in the order the members are declared, not in the order written here.
// m_objectID must therefore stay declared ahead of m_session, as it reads the session before that
// pointer is moved away.
FFTEditorWindowController::FFTEditorWindowController(
    TesselDocument &document, std::shared_ptr<FFTEditSession> session, QString objectName, bool removeObjectOnDiscard)
    : m_objectID(session->object()->uuid())
    , m_objectName(std::move(objectName))
    , m_session(std::move(session))
    , m_document(&document)
    , m_removeObjectOnDiscard(removeObjectOnDiscard)
{ }

FFTEditorWindowController::~FFTEditorWindowController()
{
    // Repeats the unhooking of windowWillClose(), which covers a controller destroyed without its
    // window having been closed.
    qApp->removeEventFilter(this);
    DocumentWindowRegistry::shared().forgetSettler(this);
    // The window, and with it the view, is deleted here in the body, before the QObject base
    // destroys the controller's own children. The view keeps a plain reference to the editor
    // state, so the state must outlive it.
    if (m_window)
        delete m_window.data();
}

// An object has at most one editor here. If one is already open for this id, the session, name and
// discard flag passed in are not used and the existing window comes to the front.
void FFTEditorWindowController::show(TesselDocument &document, std::shared_ptr<FFTEditSession> session,
    const QString &objectName, bool removeObjectOnDiscard)
{
    // Read before the session is moved into the new controller further down.
    const QString id = session->object()->uuid();
    FFTEditorWindowController *c = controller(id);
    if (!c) {
        c = new FFTEditorWindowController(document, std::move(session), objectName, removeObjectOnDiscard);
        auto *window = new FFTEditorWindow(*c);
        c->m_window = window;
        window->setWindowTitle(QStringLiteral("FFT — ") + objectName);
        window->resize(1180, 720);
        DocumentWindowRegistry::shared().registerWindow(window, document, c);
        // The order matters from here: the view takes a reference to the state, and the size check
        // below returns early without a central widget and measures nothing without a state.
        c->m_state = new FFTEditorState(c->m_session, c);
        c->m_view = new FFTEditorView(*c->m_state, objectName, false);
        c->m_view->setPlayAction([c] { c->togglePlay(); });
        window->setCentralWidget(c->m_view);
        windowFrameAutosave(window, QStringLiteral("FFTEditorWindow"), QSize(1180, 720));
        // Comes after the frame autosave call, so whatever size the window has by then is still
        // held to the minimum.
        c->enforceMinimumSize();
        c->m_menu = new FFTEditorMenu(*c, window->menuBar());
        c->m_menu->setState(c->m_state);
        TesselSelfHandlingWindows::add(window);
        qApp->installEventFilter(c);
        openControllers().emplace_back(id, c);
    }
    QMainWindow *window = c->m_window;
    window->show();
    window->raise();
    window->activateWindow();
    // Waits for the next turn of the event loop, after activation has had its chance to give a
    // widget the focus. A text field left focused would make handleKey() treat key presses as
    // typing. Passing the window as context drops the call if the window is destroyed first.
    QTimer::singleShot(0, window, [window] {
        if (QWidget *focused = window->focusWidget())
            focused->clearFocus();
    });
}

// Gives the id and name of the editor that has been open longest, or nothing when the table is
// empty.
std::optional<std::pair<QString, QString>> FFTEditorWindowController::openEditor()
{
    if (openControllers().empty())
        return std::nullopt;
    const auto *c = openControllers().front().second;
    return std::pair{c->m_objectID, c->m_objectName};
}

void FFTEditorWindowController::bringOpenEditorToFront(const std::optional<QString> &message)
{
    if (openControllers().empty())
        return;
    QMainWindow *window = openControllers().front().second->m_window;
    if (!window)
        return;
    window->raise();
    window->activateWindow();
    if (!message)
        return;
    auto *box = new QMessageBox(
        QMessageBox::Information, QStringLiteral("One FFT editor at a time"), QString(), QMessageBox::Ok, window);
    box->setText(QStringLiteral("One FFT editor at a time"));
    box->setInformativeText(*message);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, unlike exec(), so the caller isn't held up. The box therefore lives
    // on the heap and deletes itself on closing.
    box->open();
}

FFTEditorWindowController *FFTEditorWindowController::controller(const QString &objectID)
{
    for (const auto &[id, c] : openControllers())
        if (id == objectID)
            return c;
    return nullptr;
}

// Swaps in another session only while the editor is untouched: revision 0 and an empty selection.
// Otherwise it returns false and changes nothing, so edits or a selection can't be lost. State and
// menu are both moved over, since each would otherwise go on working with the previous session.
bool FFTEditorWindowController::replaceSession(std::shared_ptr<FFTEditSession> session)
{
    if (m_session->revision() != 0 || !m_state || !m_state->selection().isEmpty())
        return false;
    m_session = std::move(session);
    m_state->adopt(m_session);
    if (m_menu) {
        m_menu->setSession(m_session);
        m_menu->setState(m_state);
    }
    enforceMinimumSize();
    return true;
}

// On failure the session stays as it is and the user hears a beep; the notice appears only while
// the document still exists.
void FFTEditorWindowController::save()
{
    if (m_session->save())
        return;
    QApplication::beep();
    if (m_document)
        m_document->notices().setErrorMessage(QStringLiteral("Couldn't save ") + m_objectName
            + QStringLiteral(" — the document has no folder to write into."));
}

void FFTEditorWindowController::revertToSaved()
{
    if (m_state) {
        m_state->revertToSaved();
        return;
    }
    if (const auto &saved = m_session->lastSavedSnapshot()) {
        m_session->restoreWholeSpectrum(*saved, QStringLiteral("Revert to saved"));
        // Cleared after the restore, so the session ends up counted as saved whatever the restore
        // did to the flag.
        m_session->setHasUnsavedEdits(false);
    }
}

void FFTEditorWindowController::exportFFTFile()
{
    // The pool exports by object id and knows nothing of this session, so pending edits must be in
    // the object first. This write happens even if the user then cancels the save panel.
    m_session->flushToObject();
    FilePanelService *panels = FilePanelService::installed();
    if (!panels)
        return;
    FilePanelService::SaveRequest request;
    request.message = QStringLiteral("Export this spectrum as a Tessel FFT file.");
    request.proposedName = m_objectName;
    request.nameFilters = {QStringLiteral("Tessel FFT file (*.tesselfft)")};
    request.defaultSuffix = QStringLiteral("tesselfft");
    const auto chosen = panels->chooseSaveDestination(request);
    if (!chosen || !m_document)
        return;
    // The pool reports its own progress and outcome.
    m_document->pool().exportFFTFile(m_objectID, *chosen);
}

// Asks for a destination, then writes the audio on a worker thread so the interface stays
// responsive. The outcome comes back to the main thread as a document notice.
void FFTEditorWindowController::exportAudioPreview()
{
    if (!m_session->canPreview()) {
        QApplication::beep();
        if (m_document)
            m_document->notices().setFunctionNotice(
                m_objectName + QStringLiteral(" cannot be played, so there is nothing to export."));
        return;
    }
    FilePanelService *panels = FilePanelService::installed();
    if (!panels)
        return;
    FilePanelService::SaveRequest request;
    const std::int64_t channels = m_session->channelCount();
    request.message = channels < 2
        ? QStringLiteral("Export what the preview plays, as a mono audio file.")
        : QStringLiteral("Export what the preview plays, as a %1-channel audio file.").arg(channels);
    request.proposedName = m_objectName;
    request.nameFilters = {QStringLiteral("WAV (*.wav)"), QStringLiteral("AIFF (*.aif *.aiff)")};
    request.defaultSuffix = QStringLiteral("wav");
    const auto chosen = panels->chooseSaveDestination(request);
    if (!chosen)
        return;
    const QString path = *chosen;
    const QUuid task
        = DocumentLoadProgress::shared().begin(m_objectName, QStringLiteral("Exporting the audio preview…"));
    DocumentLoadProgress::shared().update(task, std::nullopt, std::nullopt, 1000);
    auto throttle = std::make_shared<ProgressThrottle>(0.05);
    // The controller may be deleted while the export runs. The worker only carries this guarded
    // pointer along; it is tested and used in the call queued to qApp, on the main thread.
    QPointer<FFTEditorWindowController> self(this);
    const QString name = m_objectName;
    // A shared copy keeps the session alive until the export ends, even if the editor closes
    // meanwhile.
    std::shared_ptr<FFTEditSession> session = m_session;
    (void)QtConcurrent::run([self, session, path, task, throttle, name] {
        const auto error = FFTPreviewExport::write(session, path, [task, throttle](double f) {
            // Progress arrives as a fraction and is shown in thousandths, matching the 1000 set
            // above: 0.437 becomes 437. The throttle drops reports so that the progress display
            // isn't updated for every small step.
            if (throttle->shouldReport(f))
                DocumentLoadProgress::shared().update(task, std::nullopt, std::llround(f * 1000));
        });
        // Reached on success and on failure alike, so a failed export doesn't leave its task in
        // the progress display.
        DocumentLoadProgress::shared().finish(task);
        const QString message = error
            ? QStringLiteral("Couldn't export the audio preview — ") + *error + QLatin1Char('.')
            : QStringLiteral("Exported the audio preview of ") + name + QStringLiteral(" to ")
                + QFileInfo(path).fileName() + QLatin1Char('.');
        QMetaObject::invokeMethod(qApp, [self, message] {
            if (self && self->m_document)
                self->m_document->notices().setFunctionNotice(message);
        });
    });
}

void FFTEditorWindowController::togglePlay()
{
    if (m_state)
        m_state->togglePlay();
}

// Returns true when the close may go ahead. Without unsaved edits nothing is asked. Discard undoes
// the edits before returning true, Save returns true only if the save worked, and Cancel keeps the
// window open.
bool FFTEditorWindowController::windowShouldClose()
{
    if (!m_session->hasUnsavedEdits())
        return true;
    const QString text = QStringLiteral("Save changes to \"") + m_objectName + QStringLiteral("\"?");
    const QString informative = m_removeObjectOnDiscard
        ? QStringLiteral("Discarding throws the edits away and removes \"") + m_objectName
            + QStringLiteral("\" from the pool, leaving the original analysis as it was.")
        : QStringLiteral("Discarding throws away everything edited since this window opened.");
    switch (closeQuestion()(m_window, text, informative)) {
    case CloseChoice::Discard:
        discard();
        return true;
    case CloseChoice::Save:
        if (m_session->save())
            return true;
        QApplication::beep();
        return false;
    case CloseChoice::Cancel:
        return false;
    }
    return false;
}

// Takes one of two routes. An object that was there before is put back to the snapshot from the
// session's opening, and that is written into the object. An object flagged for removal is deleted
// from the pool, and its cache files go to the trash.
void FFTEditorWindowController::discard()
{
    if (!m_removeObjectOnDiscard) {
        if (!m_session->openingSnapshot().isNull())
            m_session->restoreWholeSpectrum(m_session->openingSnapshot(), QStringLiteral("Revert to session start"));
        m_session->flushToObject();
        return;
    }
    if (!m_document)
        return;
    DocumentPool &pool = m_document->pool();
    // Collected before the deletion, while the object is still in the pool to be asked about.
    const auto files = pool.cacheFilesOwned({m_objectID});
    pool.deleteTreeNode(m_objectID, false);
    // A refused deletion (a locked copy) keeps the object, and so its cache files.
    if (m_document->objectIndex().value(m_objectID))
        return;
    QStringList paths;
    for (const auto &file : files)
        paths << file.url;
    TesselObjectDataCache::moveToTrash(paths);
}

void FFTEditorWindowController::windowWillClose()
{
    // Stops key events from reaching a controller that is on its way out.
    qApp->removeEventFilter(this);
    if (m_window)
        TesselSelfHandlingWindows::remove(m_window);
    auto &table = openControllers();
    // With the entry gone, a show() for the same object builds a new controller instead of finding
    // this one.
    table.erase(std::remove_if(table.begin(), table.end(), [this](const auto &entry) { return entry.second == this; }),
        table.end());
    DocumentWindowRegistry::shared().forgetSettler(this);
    // The view writes the edits back as it goes.
    if (m_view)
        m_view->flush();
    // This runs inside the window's own closeEvent(), and the destructor deletes that window.
    // Deleting at once would destroy the window while its handler is still on the stack, so it
    // waits for the event loop.
    deleteLater();
}

// The height left for the content on the window's screen. With 1040 available, a frame of 30 and a
// menu bar of 22, that is 988. Without a window or screen it returns the largest double, which
// amounts to no limit.
double FFTEditorWindowController::screenContentHeight() const
{
    const QScreen *screen = m_window && m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!m_window || !screen)
        return std::numeric_limits<double>::max();
    const int frame = m_window->frameGeometry().height() - m_window->geometry().height();
    const int menu = m_window->menuBar() ? m_window->menuBar()->sizeHint().height() : 0;
    return screen->availableGeometry().height() - frame - menu;
}

double FFTEditorWindowController::minimumContentHeight(double contentWidth)
{
    if (!m_state)
        return 0;
    const long long font
        = ApplicationPreferences::instance() ? ApplicationPreferences::instance()->uiFontSizeAdjustment() : 0;
    return FFTEditorMinimumHeights::shared().height(
        m_state->engine() != nullptr, font, contentWidth, screenContentHeight(), [this](double w) {
            // Measures on a throwaway view that is never shown, built with room reserved for the
            // tallest tool settings, so the minimum doesn't depend on which tool is active in the
            // visible view.
            FFTEditorView measuring(*m_state, m_objectName, true);
            measuring.setAttribute(Qt::WA_DontShowOnScreen);
            // A layout without height-for-width gives no positive height here, in which case its
            // plain minimum height is used.
            return static_cast<double>(measuring.layout()->totalHeightForWidth(static_cast<int>(w)) > 0
                    ? measuring.layout()->totalHeightForWidth(static_cast<int>(w))
                    : measuring.layout()->totalMinimumSize().height());
        });
}

void FFTEditorWindowController::enforceMinimumSize()
{
    if (!m_window || !m_window->centralWidget())
        return;
    QWidget *content = m_window->centralWidget();
    // The height is measured for at least the minimum width, because that is the width the content
    // will have after the resize below.
    const double w = std::max<double>(content->width(), FFTEditorMinimumHeights::minimumWidth);
    const double h = minimumContentHeight(w);
    content->setMinimumSize(static_cast<int>(FFTEditorMinimumHeights::minimumWidth), static_cast<int>(h));
    if (content->width() < FFTEditorMinimumHeights::minimumWidth || content->height() < h) {
        const QPoint topLeft = m_window->pos();
        // The minimum applies to the content, while resize() takes the whole window, so the menu
        // bar and whatever else surrounds the content is added back. With a window of 730, content
        // of 700 and a minimum of 760, the extra is 30 and the window becomes 790 high.
        const int extra = m_window->height() - content->height();
        m_window->resize(static_cast<int>(w), static_cast<int>(std::max<double>(content->height(), h)) + extra);
        // Puts the window back where it was, in case the resize shifted it.
        m_window->move(topLeft);
    }
}

bool FFTEditorWindowController::needsSettling() const
{
    return m_window && m_session->hasUnsavedEdits() && (m_window->isVisible() || m_window->isMinimized());
}

// Asks about unsaved edits on behalf of a closing document. False means the user cancelled or the
// save failed, and the window stays open.
bool FFTEditorWindowController::settleBeforeDocumentClose()
{
    if (!m_window)
        return true;
    m_window->raise();
    m_window->activateWindow();
    if (!windowShouldClose())
        return false;
    // Set before close(), so that closeEvent() accepts without asking again.
    m_closing = true;
    m_window->close();
    return true;
}

// Decides whether the editor takes this key and, if `perform` is true, carries it out. With false
// it only answers, which lets eventFilter() claim a key without triggering its action twice.
bool FFTEditorWindowController::handleKey(QKeyEvent *event, bool perform)
{
    FFTEditorKeys::Press press;
    press.key = event->key();
    press.text = event->text();
    const Qt::KeyboardModifiers m = event->modifiers();
    // Qt on macOS reports the Command key as ControlModifier and the Control key as MetaModifier,
    // hence the crossed names.
    press.command = m.testFlag(Qt::ControlModifier);
    press.option = m.testFlag(Qt::AltModifier);
    press.control = m.testFlag(Qt::MetaModifier);
    press.shift = m.testFlag(Qt::ShiftModifier);
    press.keypad = m.testFlag(Qt::KeypadModifier);
    press.editingText = FirstResponderGuard::isEditableText(QApplication::focusWidget());
    const QString jump
        = ApplicationPreferences::instance() ? ApplicationPreferences::instance()->jumpToStartShortcutKey() : QString();
    const auto decision = FFTEditorKeys::decide(press, *m_state, jump);
    if (decision.action == FFTEditorKeys::Action::Pass)
        return false;
    if (perform) {
        // Play goes through the controller's own togglePlay(), the same path as the view's play
        // button.
        if (decision.action == FFTEditorKeys::Action::TogglePlay)
            togglePlay();
        else
            FFTEditorKeys::perform(decision, *m_state);
    }
    return true;
}

// Installed on the application, so it sees events for every object, including other windows and
// dialogs; the checks below narrow them down to this editor.
bool FFTEditorWindowController::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && m_window && m_view && m_window->isActiveWindow()) {
        // The cursor follows the modifier keys at once, without the mouse having to move.
        const int k = static_cast<QKeyEvent *>(event)->key();
        if (k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta)
            m_view->canvasView()->stack()->applyCursor(static_cast<QKeyEvent *>(event)->modifiers());
    }
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !m_window || !m_state)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Key events also pass through the native window object, which is not a widget. Letting those
    // go by means a key is handled once, at the widget, and keys meant for other windows are left
    // alone.
    if (!widget || widget->window() != m_window.data())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::ShortcutOverride) {
        // Claimed here so that no menu shortcut takes a key the editor consumes.
        if (handleKey(key, false))
            event->accept();
        // Accepting the override makes Qt send the key on as an ordinary KeyPress, which comes
        // back through this filter and is performed below.
        return false;
    }
    // True stops the event here, so the focused widget doesn't also react to a key the editor
    // used.
    return handleKey(key, true);
}
