/*
 * Shows help in one small floating window that stays on top and is reused for each request. Both
 * show() and showFunction() look up their subject, build its page or a notice that there is none,
 * and hand it to present(), which replaces the page before. The window is made on first use, and
 * closing it keeps both it and its page.
 */
#include "TesselApp/Help/Views/FunctionReferenceWindowController.h"

#include "TesselApp/Help/FunctionReferenceLibrary.h"
#include "TesselApp/Help/ManualChapterLibrary.h"
#include "TesselApp/Help/ManualTopics.h"
#include "TesselApp/Help/Views/FunctionReferenceDetailView.h"
#include "TesselApp/Help/Views/HelpPageParts.h"
#include "TesselApp/Help/Views/ManualSectionDetailView.h"

#include <Windows/WindowFrameAutosave.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

FunctionReferenceWindowController &FunctionReferenceWindowController::shared()
{
    static FunctionReferenceWindowController controller;
    return controller;
}

QWidget *FunctionReferenceWindowController::window()
{
    if (m_window)
        return m_window;
    m_window = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    m_window->setObjectName(QStringLiteral("functionReferenceWindow"));
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    // A tool window must not keep the application alive or end it when it is the last one.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    m_window->setMinimumSize(320, 300);
    m_window->resize(380, 420);
    // Centres by moving the top-left corner: on a free area of 1920 by 1040 at the origin, 959 -
    // 189 and 519 - 209 give (770, 310). Without a screen the position is left alone.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Comes after the default size and position, so those can't overwrite a frame set here.
    windowFrameAutosave(m_window, QStringLiteral("FunctionReferenceWindow"));
    return m_window;
}

void FunctionReferenceWindowController::show(const QString &topic)
{
    const auto found = ManualTopics::byID().constFind(topic);
    // An unknown topic changes nothing; a known one whose chapter or section can't be had still
    // opens the window, with a notice.
    if (found == ManualTopics::byID().cend())
        return;
    std::optional<ManualSection> section;
    if (const std::optional<QString> text = ManualChapterLibrary::chapterText(found->chapter))
        section = ManualChapterLibrary::extractSection(*text, found->label);
    QWidget *page = section ? static_cast<QWidget *>(new ManualSectionDetailView(*section))
                            : HelpPageParts::emptyState(QStringLiteral("Not Found"),
                                found->id + QStringLiteral(" couldn't be found in the manual."));
    present(found->id, page);
}

void FunctionReferenceWindowController::showFunction(const QString &functionName)
{
    QWidget *page = nullptr;
    // A See Also click on the page calls this method again, so the linked function replaces it in
    // the same window.
    if (const std::optional<FunctionReferenceEntry> entry = FunctionReferenceLibrary::entry(functionName))
        page = new FunctionReferenceDetailView(
            *entry, [this](const QString &name) { showFunction(name); }, true);
    else
        page = HelpPageParts::emptyState(QStringLiteral("Not Documented Yet"),
            functionName + QStringLiteral(" doesn't have a reference entry yet."));
    present(functionName, page);
}

void FunctionReferenceWindowController::present(const QString &title, QWidget *content)
{
    QWidget *floating = window();
    floating->setWindowTitle(title);
    if (m_content) {
        // Later: the page may be the one whose See Also link asked for this.
        m_content->hide();
        // Taken out of the layout at once, so the old and new pages don't share the space while
        // the deletion is pending.
        floating->layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    floating->layout()->addWidget(content);
    floating->show();
    floating->raise();
    floating->activateWindow();
}
