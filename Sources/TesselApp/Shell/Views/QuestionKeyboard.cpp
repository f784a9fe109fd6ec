/*
 * Attaches a small filter object to a question and to the window it belongs to, and brings the
 * question back to the front when that window becomes active.
 */
#include "TesselApp/Shell/Views/QuestionKeyboard.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

QuestionKeyboard::QuestionKeyboard(QWidget *question)
    : QObject(question)
    , m_question(question)
{ }

void QuestionKeyboard::keep(QWidget *question)
{
    if (!question)
        return;
    auto *keeper = new QuestionKeyboard(question);
    if (QWidget *parent = question->parentWidget())
        parent->window()->installEventFilter(keeper);
    question->installEventFilter(keeper);
    // The question may already be open, in which case its Show event has passed and the filter
    // would not see it.
    keeper->take();
}

bool QuestionKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == m_question)
        take();
    else if (event->type() == QEvent::WindowActivate && watched != m_question)
        take();
    // Events are only observed; returning true would swallow the activation.
    return false;
}

void QuestionKeyboard::take()
{
    // A turn later: the activation that took the keyboard away is still being handled.
    QTimer::singleShot(0, this, [this] {
        // Tested when the timer fires, as the question may have been closed or activated
        // meanwhile.
        if (!m_question || !m_question->isVisible() || m_question->isActiveWindow())
            return;
        m_question->raise();
        m_question->activateWindow();
    });
}
