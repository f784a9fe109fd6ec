/*
 * One floating tool window mirrors the shared list of running tasks. A change of the list leads to
 * refresh, which rebuilds the rows from scratch and then shows or hides the window. The window
 * active before it came up is remembered, and a focus listener keeps a history of the others, so
 * that hiding can hand the activation back. While tasks remain, changes of the application's state
 * hide and show the window without touching its rows.
 */
#include "TesselApp/Shell/Views/LoadProgressWindowController.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Shell/Views/CentreOnScreen.h"
#include "TesselApp/Shell/Views/LoadProgressBar.h"

#include <Windows/OverFullScreen.h>
#include <Windows/PanelTitleBar.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

LoadProgressWindowController &LoadProgressWindowController::shared()
{
    // Created on first use, which must come after the application object because the constructor
    // makes widgets. It is never deleted, so no destructor runs during static teardown, when the
    // application may be gone.
    static auto *controller = new LoadProgressWindowController();
    return *controller;
}

LoadProgressWindowController::LoadProgressWindowController()
{
    m_window = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    m_window->setObjectName(QStringLiteral("LoadProgressWindow"));
    m_window->setWindowTitle(QStringLiteral("Working\u2026"));
    // Titled only: window managers give every framed window close, minimise and maximise buttons.
    auto *body = new QWidget(m_window);
    body->setObjectName(QStringLiteral("progressRows"));
    const PanelTitleBar *title = PanelTitleBar::install(*m_window, *body);
    // The title bar's height is added on top, so the 160 stay for the rows.
    m_window->resize(420, 160 + title->sizeHint().height());
    OverFullScreen::apply(m_window);
    centreOnPrimaryScreen(*m_window);
    m_rows = new QVBoxLayout(body);
    m_rows->setContentsMargins(20, 20, 20, 20);
    m_rows->setSpacing(16);
    m_rows->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    // 380 for the rows plus the 20 margin on either side, equal to the initial width of 420.
    m_window->setMinimumWidth(380 + 40);

    DocumentLoadProgress &progress = DocumentLoadProgress::shared();
    connect(&progress, &DocumentLoadProgress::changed, this, &LoadProgressWindowController::refresh);
    // A change made on the main thread paints at once, without running the event loop.
    progress.setPaintNow([this] {
        if (m_window && m_window->isVisible())
            m_window->repaint();
    });
    // A save panel closes just before its task starts: the focus is between windows then, and the
    // window to give it back to is the last one that had it and still shows.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        // A null focus window, reported when the focus leaves the application's windows, is
        // ignored so the history survives the gap. The progress window is left out, or it could be
        // chosen to receive its own focus back.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (focused != nullptr && top != m_window && top->windowHandle() == focused) {
                // Dropping the old entry first keeps a window in the list once: with A, B, C,
                // focusing C gives C, A, B. Entries of deleted windows go in the same pass.
                m_recentlyActive.removeIf([top](const QPointer<QWidget> &seen) { return !seen || seen == top; });
                m_recentlyActive.prepend(top);
                break;
            }
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Without tasks there is nothing to show, so activating the application must not bring up
        // an empty window.
        if (!m_window || DocumentLoadProgress::shared().entries().isEmpty())
            return;
        if (state == Qt::ApplicationActive)
            m_window->show();
        else
            m_window->hide();
    });
}

void LoadProgressWindowController::rebuildRows()
{
    // takeAt hands over the layout item, which is deleted here. The row widget goes through
    // deleteLater instead, so a rebuild that happens during a click on its own Cancel button does
    // not destroy the button while it is still emitting.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const DocumentLoadProgress::Entry &entry : DocumentLoadProgress::shared().entries()) {
        auto *row = new QWidget;
        auto *column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto *name = new QLabel(entry.fileName);
        name->setObjectName(QStringLiteral("progressFileName"));
        QFont headline = name->font();
        headline.setBold(true);
        name->setFont(headline);
        column->addWidget(name);
        auto *message = new QLabel(entry.message);
        message->setObjectName(QStringLiteral("progressMessage"));
        column->addWidget(message);
        // A total below 1 means the amount of work is not known, and the test also keeps zero out
        // of the division. With 3 of 8 done the fraction is 0.375 and the label reads 38%.
        if (entry.total >= 1) {
            const double fraction = double(entry.completed) / double(entry.total);
            auto *bar = new LoadProgressBar;
            bar->setFraction(fraction);
            column->addWidget(bar);
            auto *percent = new QLabel(QString::number(LoadProgressBar::percent(fraction)) + u'%');
            percent->setObjectName(QStringLiteral("progressPercent"));
            column->addWidget(percent);
        } else {
            auto *spinner = new QProgressBar;
            spinner->setObjectName(QStringLiteral("progressSpinner"));
            // An empty range from 0 to 0 makes QProgressBar show a busy animation instead of a
            // value.
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setMaximumHeight(8);
            column->addWidget(spinner);
        }
        if (entry.cancellable) {
            auto *buttons = new QHBoxLayout;
            buttons->addStretch();
            auto *cancel = new QPushButton(QStringLiteral("Cancel"));
            cancel->setObjectName(QStringLiteral("progressCancel"));
            // A task already being cancelled keeps its button but disabled, so the request is not
            // sent twice.
            cancel->setEnabled(!entry.cancelling);
            // The entry reference is good only inside the loop, so the click handler captures a
            // copy of the id.
            const QUuid id = entry.id;
            connect(cancel, &QPushButton::clicked, this, [id] { DocumentLoadProgress::shared().cancel(id); });
            buttons->addWidget(cancel);
            column->addLayout(buttons);
        }
        m_rows->addWidget(row);
    }
}

void LoadProgressWindowController::refresh()
{
    const QList<DocumentLoadProgress::Entry> entries = DocumentLoadProgress::shared().entries();
    if (entries.isEmpty()) {
        // Clears the old rows before hiding, so they are not there when the next task brings the
        // window up.
        rebuildRows();
        hideAndGiveBackFocus();
        return;
    }
    m_window->setWindowTitle(entries.size() == 1 ? entries.first().message : QStringLiteral("Working\u2026"));
    rebuildRows();
    // An already visible window gets new rows and nothing more. Raising and activating it on each
    // progress step would pull the focus away from wherever the user is working.
    if (m_window->isVisible())
        return;
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
        QWidget *active = QApplication::activeWindow();
        if (active != nullptr && active != m_window)
            m_focusBefore = active;
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    } else {
        m_window->show();
        m_window->raise();
    }
}

void LoadProgressWindowController::hideAndGiveBackFocus()
{
    // A window that is already hidden holds no focus to give back, so the remembered one is just
    // forgotten.
    if (!m_window->isVisible()) {
        m_focusBefore = nullptr;
        return;
    }
    // Must be read before hiding, which changes the active window.
    const bool wasActive = QApplication::activeWindow() == m_window;
    m_window->hide();
    QWidget *before = m_focusBefore;
    m_focusBefore = nullptr;
    // The user has meanwhile moved to another window, so the focus stays there.
    if (!wasActive && QApplication::activeWindow() != nullptr && QApplication::activeWindow() != m_window)
        return;
    // The candidates are tried in order: the remembered window, its parent's window if it is now
    // hidden, the latest visible one in the history, then the first visible document window. If
    // none is found, no window is activated.
    if (before != nullptr && !before->isVisible())
        before = before->parentWidget() != nullptr ? before->parentWidget()->window() : nullptr;
    for (qsizetype i = 0; before == nullptr && i < m_recentlyActive.size(); ++i)
        if (m_recentlyActive.at(i) && m_recentlyActive.at(i)->isVisible())
            before = m_recentlyActive.at(i);
    if (before == nullptr)
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == u"DocumentWindow" && top->isVisible()) {
                before = top;
                break;
            }
    if (before != nullptr) {
        before->raise();
        before->activateWindow();
    }
}
