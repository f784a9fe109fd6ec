#pragma once

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <functional>

/// Runs an action once at the event loop's next turn however often it is asked for before then, so a
/// burst of change signals costs one refresh. It belongs to `owner` (a member of it): the timer is
/// tied to the owner and never fires after it is gone.
class NextTurn
{
public:
    NextTurn(QObject *owner, std::function<void()> action)
        : m_owner(owner)
        , m_action(std::move(action))
    { }
    NextTurn(const NextTurn &) = delete;
    NextTurn &operator=(const NextTurn &) = delete;

    void request()
    {
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, m_owner, [this] {
            m_pending = false;
            m_action();
        });
    }

private:
    QObject *m_owner;
    std::function<void()> m_action;
    bool m_pending = false;
};
