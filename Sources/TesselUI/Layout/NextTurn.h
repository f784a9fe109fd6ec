#pragma once

#include <QtCore/QObject>

#include <chrono>
#include <functional>

/// Runs an action once at the event loop's next turn however often it is asked for before then, so a
/// burst of change signals costs one refresh. It belongs to `owner` (a member of it) and never runs
/// after it is gone.
///
/// The actions asked for before a turn share it while they are quick; once the turn has run for
/// `turnBudget`, the rest wait for the following turn. After a large edit each pane's refresh is then
/// a block of its own, with input and other events answered between them, rather than one long block.
class NextTurn
{
public:
    static constexpr std::chrono::milliseconds turnBudget{40};

    NextTurn(QObject *owner, std::function<void()> action)
        : m_owner(owner)
        , m_action(std::move(action))
    { }
    ~NextTurn();
    NextTurn(const NextTurn &) = delete;
    NextTurn &operator=(const NextTurn &) = delete;

    void request();

private:
    friend class NextTurnQueue;

    QObject *m_owner;
    std::function<void()> m_action;
    bool m_pending = false;
};
