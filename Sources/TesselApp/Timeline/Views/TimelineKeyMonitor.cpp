/*
 * Filters Space, Return and Enter presses for the whole application while installed. eventFilter()
 * finds the widget behind the native window, facts() describes the press and the window's state,
 * and TimelineKeyDecision::decide() chooses what happens. Playback and tapping are done by the
 * callbacks in m_actions; returning true then keeps the press from its window.
 */
#include "TesselApp/Timeline/Views/TimelineKeyMonitor.h"

#include "TesselApp/Shell/Views/TesselSelfHandlingWindows.h"

#include <Input/FirstResponderGuard.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

TimelineKeyMonitor::TimelineKeyMonitor(Actions actions, QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
{ }

TimelineKeyMonitor::~TimelineKeyMonitor()
{
    remove();
}

void TimelineKeyMonitor::install()
{
    if (m_installed || !qApp)
        return;
    qApp->installEventFilter(this);
    m_installed = true;
}

void TimelineKeyMonitor::remove()
{
    if (!m_installed)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    m_installed = false;
}

// Answers null for a native window that belongs to no top-level widget; facts() accepts that and
// reports no window.
QWidget *TimelineKeyMonitor::widgetOf(QWindow *window)
{
    if (!window)
        return nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
            return top;
    return nullptr;
}

bool TimelineKeyMonitor::isOrHasSheet(const QWidget *window)
{
    if (!window)
        return false;
    const auto isSheet
        = [](const QWidget *w) { return w->isWindow() && w->isVisible() && w->windowModality() == Qt::WindowModal; };
    if (isSheet(window))
        return true;
    // Looks at direct children alone, so a window-modal dialog parented deeper in the window is
    // not found.
    for (const QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (isSheet(child))
            return true;
    return false;
}

TimelineKeyFacts TimelineKeyMonitor::facts(const QKeyEvent &event, QWidget *window, bool playing)
{
    TimelineKeyFacts facts;
    switch (event.key()) {
    case Qt::Key_Space:
        facts.key = TimelineKeyFacts::Key::space;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        facts.key = TimelineKeyFacts::Key::returnKey;
        break;
    default:
        break;
    }
    facts.playing = playing;
    // The keypad modifier is left out on purpose of the mask, so Enter on the keypad counts as
    // unmodified.
    facts.modifiers
        = (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    facts.hasWindow = window != nullptr;
    facts.sheet = isOrHasSheet(window);
    facts.selfHandlingWindow = window && TesselSelfHandlingWindows::contains(window);
    facts.textFieldElsewhere = FirstResponderGuard::aTextFieldElsewhereHasRealFocus();
    facts.editableTextFocus = window && FirstResponderGuard::isEditableText(window->focusWidget());
    return facts;
}

bool TimelineKeyMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // An application filter meets the same press again at the widgets it is delivered to;
    // accepting it at the native window alone handles it once.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    QWidget *window = widgetOf(static_cast<QWindow *>(watched));
    const bool playing = m_actions.isPlaying && m_actions.isPlaying();
    switch (TimelineKeyDecision::decide(facts(*key, window, playing))) {
    case TimelineKeyAction::pass:
        return false;
    case TimelineKeyAction::togglePlayback:
        if (m_actions.togglePlayback)
            m_actions.togglePlayback();
        // Swallowed even when no callback is set, as the decision has already claimed the key.
        return true;
    case TimelineKeyAction::tap:
        // Key times count on the display server's clock, not the transport's: no latency is taken off.
        if (!m_actions.tap || !m_actions.tap())
            QApplication::beep();
        return true;
    }
    return false;
}
