/*
 * Measures the panes inside the content view, lets the width rule turn them into a minimum, sets
 * that on the content and widens the window when it has become too narrow. Pane signals, the
 * shared timeline minimum and show or resize events lead to scheduleApply(), which folds a burst
 * into one apply() on the next event loop turn. apply() may in turn queue one growWindow() resize.
 * The pending flags and the largest requested width are the state that ties these turns together.
 */
#include "TesselApp/MainWindow/Views/WindowMinimumWidthProbe.h"

#include "TesselApp/MainWindow/TimelineMinimumWidth.h"
#include "TesselApp/MainWindow/Views/ContentView.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QSplitter>

#include <algorithm>
#include <utility>

namespace {

QSplitter *firstSplitter(QWidget *root)
{
    if (auto *splitter = qobject_cast<QSplitter *>(root))
        return splitter;
    // Children that are windows, such as dialogs parented here, are skipped so that a splitter of
    // theirs is not taken for the content's.
    for (QObject *child : root->children())
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow())
            if (QSplitter *found = firstSplitter(widget))
                return found;
    return nullptr;
}

} // namespace

WindowMinimumWidthProbe::WindowMinimumWidthProbe(ContentView &content)
    : QObject(&content)
    , m_content(content)
{
    content.installEventFilter(this);
    connect(&content, &ContentView::paneWidthsChanged, this, &WindowMinimumWidthProbe::scheduleApply);
    connect(
        &TimelineMinimumWidth::shared(), &TimelineMinimumWidth::changed, this, &WindowMinimumWidthProbe::scheduleApply);
}

double WindowMinimumWidthProbe::shownWidth(const QSplitter &splitter, int index)
{
    if (index < 0 || index >= splitter.count())
        return 0;
    const QWidget *pane = splitter.widget(index);
    const int size = splitter.sizes().value(index);
    // isHidden() looks at the pane's own hidden state, so a pane still counts while its window has
    // yet to be shown.
    if (!pane || pane->isHidden() || size <= 0)
        return 0;
    return size + splitter.handleWidth();
}

std::optional<WindowMinimumWidth::Shown> WindowMinimumWidthProbe::shownWidths(QWidget *root)
{
    QSplitter *outer = root ? firstSplitter(root) : nullptr;
    if (!outer || outer->count() == 0)
        return std::nullopt;
    WindowMinimumWidth::Shown shown;
    // With a single pane, index 0 is also the last pane, the one searched for the inner splitter,
    // so there is no pool to measure.
    shown.pool = outer->count() >= 2 ? shownWidth(*outer, 0) : 0;
    if (QSplitter *inner = firstSplitter(outer->widget(outer->count() - 1)))
        shown.inspector = shownWidth(*inner, 1);
    shown.split = outer->width();
    return shown;
}

void WindowMinimumWidthProbe::scheduleApply()
{
    if (m_applyPending)
        return;
    m_applyPending = true;
    QTimer::singleShot(0, this, [this] {
        // Lowered before apply(), so a resize caused by the new minimum can queue another pass.
        m_applyPending = false;
        apply();
    });
}

void WindowMinimumWidthProbe::apply()
{
    QWidget *window = m_content.window();
    const std::optional<WindowMinimumWidth::Shown> shown = shownWidths(&m_content);
    if (!shown)
        return;
    // The width the window gives the content: a minimum set on the content itself widens it at once.
    const QWidget *place = m_content.parentWidget() ? m_content.parentWidget() : &m_content;
    const int available = place->width();
    std::optional<double> screenWidth;
    if (const QScreen *screen = window->screen())
        screenWidth = screen->availableGeometry().width();
    m_minimum = m_rule.apply(
        *shown, available, m_content.besidesWidth(), TimelineMinimumWidth::shared().value(), screenWidth);
    if (m_content.minimumWidth() != m_minimum)
        m_content.setMinimumWidth(m_minimum);
    // The window grows by what the content lacks: a window of 1000 giving 900 with a minimum of
    // 960 is asked for 1060.
    if (m_minimum > available && !window->isFullScreen() && window->isVisible())
        growWindow(window->width() + m_minimum - available);
}

void WindowMinimumWidthProbe::growWindow(int width)
{
    // Requests made before the timer fires merge into the widest one; the exchange below puts it
    // back to 0 for the next round.
    m_growTo = std::max(m_growTo, width);
    if (m_growPending)
        return;
    m_growPending = true;
    QTimer::singleShot(0, this, [this] {
        m_growPending = false;
        const int target = std::exchange(m_growTo, 0);
        QWidget *window = m_content.window();
        if (target <= window->width() || window->isFullScreen())
            return;
        window->resize(target, window->height());
        // Kept on its screen: moved left when it crosses the right edge, never past the left one.
        if (const QScreen *screen = window->screen()) {
            const QRect area = screen->availableGeometry();
            const QRect frame = window->frameGeometry();
            if (frame.right() > area.right()) {
                // QRect::right() is left + width - 1, hence the + 1. On an area from 0 to 1919, a
                // 1200 wide frame moves to 720, while a 2000 wide one would give -80 and is held
                // at 0.
                const int x = std::max(area.left(), area.right() + 1 - frame.width());
                window->move(x, window->y());
            }
        }
    });
}

bool WindowMinimumWidthProbe::eventFilter(QObject *watched, QEvent *event)
{
    // The window is looked up on show because the content may have been given another one since;
    // the filter then moves from the old window to the new.
    if (watched == &m_content && event->type() == QEvent::Show && m_window != m_content.window()) {
        // The window's own resizes count too.
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = m_content.window();
        if (m_window != &m_content)
            m_window->installEventFilter(this);
    }
    if ((watched == &m_content || watched == m_window)
        && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        scheduleApply();
    return QObject::eventFilter(watched, event);
}
