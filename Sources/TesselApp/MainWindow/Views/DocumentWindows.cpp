#include "TesselApp/MainWindow/Views/DocumentWindows.h"

#include "TesselApp/MainWindow/Views/DocumentWindow.h"

#include <TesselCore/TCHeapSettings.h>
#include <TesselCore/TCParallelChunks.h>

#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QPixmapCache>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <memory>
#include <thread>

DocumentWindows::DocumentWindows(QObject *parent)
    : QObject(parent)
{ }

DocumentWindows::~DocumentWindows()
{
    for (const QPointer<DocumentWindow> &window : std::as_const(m_made))
        delete window.data();
}

DocumentWindow *DocumentWindows::windowFor(const DocumentRecord &record) const
{
    return m_windows.value(&record);
}

QList<DocumentWindow *> DocumentWindows::windows() const
{
    return m_order;
}

void DocumentWindows::showDocument(DocumentRecord &record)
{
    Q_ASSERT(m_oneDocument != nullptr);
    if (DocumentWindow *window = windowFor(record)) {
        bringToFront(record);
        Q_UNUSED(window);
        return;
    }
    auto *window = new DocumentWindow(record, *m_oneDocument);
    m_windows.insert(&record, window);
    m_order.append(window);
    m_made.append(window);
    m_made.removeAll(nullptr);
    window->show();
    window->raise();
    window->activateWindow();
}

void DocumentWindows::bringToFront(DocumentRecord &record)
{
    DocumentWindow *window = windowFor(record);
    if (window == nullptr)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

void DocumentWindows::closeWindow(DocumentRecord &record)
{
    DocumentWindow *window = m_windows.take(&record);
    if (window == nullptr)
        return;
    m_order.removeAll(window);
    // The document and its views are freed from here on, on this thread and the workers' arenas alike.
    TCBeginGivingBackFreedHeap();
    // Off the screen once the event that closed it is over: the close may have come from the
    // window's own event (a click, the window manager's close), and its native window must not end
    // under that.
    QTimer::singleShot(0, this, [window = QPointer<DocumentWindow>(window)] {
        if (window)
            window->leaveScreen();
    });
    window->detachDocument();
    // What the document and its views freed goes back to the system once they are gone: the
    // allocator would otherwise keep it for the next open, and hold more after each one.
    // A turn later: views and caches the window's teardown handed to deleteLater go first.
    connect(window, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, this, [this] {
            // The style keeps what it paints of scroll bars, frames and buttons by size and state
            // until ten megabytes are held: a window's bars pass through new lengths as its strips
            // come in, and each open left a few dozen more, scattered through the heap the
            // document had just freed, each holding its page. The windows still open paint theirs again.
            QPixmapCache::clear();
            // Each worker keeps freed blocks of every small size for itself until it ends: idle
            // ones end now, and their blocks of the document go back with the rest.
            TCParallelChunksEndIdleThreads();
            QThreadPool::globalInstance()->waitForDone(0);
            // The system takes the pages back on a thread of its own: after a large piece that held
            // this thread for most of half a second.
            std::thread([self = QPointer<DocumentWindows>(this)] {
                TCReleaseFreedHeapPages();
                if (QCoreApplication *application = QCoreApplication::instance())
                    QMetaObject::invokeMethod(
                        application,
                        [self] {
                            if (self)
                                TCEndTrimHeap();
                        },
                        Qt::QueuedConnection);
            }).detach();
        });
    });
    // Later: the close may have come from one of the window's own commands or boxes; and once the
    // strip views it holds ended over the turns after, so that its teardown does not end them at once.
    window->whenViewsReleased([window = QPointer<DocumentWindow>(window)] {
        if (window)
            window->deleteLater();
    });
}

void DocumentWindows::askToSaveChanges(
    DocumentRecord &record, const QString &question, std::function<void(CloseAnswer)> answer)
{
    DocumentWindow *window = windowFor(record);
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), question,
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, window);
    box->setObjectName(QStringLiteral("saveChangesQuestion"));
    box->setDefaultButton(QMessageBox::Save);
    box->setEscapeButton(QMessageBox::Cancel);
    box->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto answered = std::make_shared<bool>(false);
    connect(box, &QMessageBox::finished, box, [box, answer, answered] {
        if (*answered)
            return;
        *answered = true;
        const QMessageBox::StandardButton button = box->standardButton(box->clickedButton());
        if (button == QMessageBox::Save)
            answer(CloseAnswer::save);
        else if (button == QMessageBox::Discard)
            answer(CloseAnswer::discard);
        else
            answer(CloseAnswer::cancel);
    });
    // A box that goes unanswered (its window went first) counts as Cancel, so the sweep ends.
    connect(box, &QObject::destroyed, this, [answer, answered] {
        if (*answered)
            return;
        *answered = true;
        answer(CloseAnswer::cancel);
    });
    if (window != nullptr) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    box->open();
}

void DocumentWindows::presentAlert(
    DocumentRecord *record, const QString &text, const QString &informativeText, std::function<void()> dismissed)
{
    DocumentWindow *window = record != nullptr ? windowFor(*record) : nullptr;
    // An alert of no document (a refused open) sits over the window in front, not at the screen's corner.
    QWidget *over = window;
    if (over == nullptr)
        over = QApplication::activeWindow();
    for (auto shown = m_order.crbegin(); over == nullptr && shown != m_order.crend(); ++shown)
        if ((*shown)->isVisible())
            over = *shown;
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, over);
    box->setObjectName(QStringLiteral("documentAlert"));
    box->setInformativeText(informativeText);
    box->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (dismissed) {
        auto done = std::make_shared<bool>(false);
        const auto once = [dismissed, done] {
            if (*done)
                return;
            *done = true;
            dismissed();
        };
        connect(box, &QMessageBox::finished, box, once);
        connect(box, &QObject::destroyed, this, once);
    }
    box->open();
}

namespace {

/// A window-modal box on `window` (application-modal without one) whose buttons answer through
/// `answer` once, with the button's index; a box that goes unanswered gives `unanswered`.
void askWithButtons(QObject *context, QWidget *window, const QString &name, const QString &text,
    const QString &informativeText, const QList<std::pair<QString, QMessageBox::ButtonRole>> &buttons,
    int defaultButton, int unanswered, std::function<void(int)> answer)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::NoButton, window);
    box->setObjectName(name);
    box->setInformativeText(informativeText);
    QList<QAbstractButton *> made;
    for (const auto &[label, role] : buttons)
        made.append(box->addButton(label, role));
    if (defaultButton >= 0)
        box->setDefaultButton(static_cast<QPushButton *>(made[defaultButton]));
    box->setEscapeButton(made[unanswered]);
    box->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::finished, box, [box, made, unanswered, answer, answered] {
        if (*answered)
            return;
        *answered = true;
        const qsizetype index = made.indexOf(box->clickedButton());
        answer(index >= 0 ? int(index) : unanswered);
    });
    QObject::connect(box, &QObject::destroyed, context, [unanswered, answer, answered] {
        if (*answered)
            return;
        *answered = true;
        answer(unanswered);
    });
    if (window != nullptr) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    box->open();
}

} // namespace

void DocumentWindows::offerSaveAs(
    DocumentRecord &record, const QString &text, const QString &informativeText, std::function<void(bool)> answer)
{
    askWithButtons(this, windowFor(record), QStringLiteral("saveAsOffer"), text, informativeText,
        {{QStringLiteral("Save As\u2026"), QMessageBox::AcceptRole},
            {QStringLiteral("Cancel"), QMessageBox::RejectRole}},
        0, 1, [answer](int chosen) { answer(chosen == 0); });
}

void DocumentWindows::offerRecovery(DocumentRecord *record, const QString &text, const QString &informativeText,
    std::function<void(RecoveryAnswer)> answer)
{
    askWithButtons(this, record != nullptr ? windowFor(*record) : nullptr, QStringLiteral("recoveryOffer"), text,
        informativeText,
        {{QStringLiteral("Recover"), QMessageBox::AcceptRole},
            {QStringLiteral("Discard"), QMessageBox::DestructiveRole},
            {QStringLiteral("Decide Later"), QMessageBox::RejectRole}},
        0, 2, [answer](int chosen) {
            answer(chosen == 0    ? RecoveryAnswer::recover
                    : chosen == 1 ? RecoveryAnswer::discard
                                  : RecoveryAnswer::later);
        });
}
