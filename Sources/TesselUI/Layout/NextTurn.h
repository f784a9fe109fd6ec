#pragma once

#include "Layout/EventLoopPass.h"

#include <QtCore/QObject>

#include <chrono>
#include <functional>

/// Runs an action once at the event loop's next turn however often it is asked for before then, so a
/// burst of change signals costs one refresh. It belongs to `owner` (a member of it) and never runs
/// after it is gone.
///
/// An action asked for while a pass of the event loop runs (the handler of a key, a menu item, a
/// timer) waits for a later pass: the input and other events that came in meanwhile are answered
/// first. The actions of a turn share it while they are quick: one starts only while the pass, since
/// the loop woke, and the action's own last run fit in `turnBudget`; the rest wait for the following
/// turn. After a large edit each pane's refresh is then a block of its own, with input and other
/// events answered between them, rather than one long block.
class NextTurn
{
public:
    /// The refreshes of one large edit (a strip's cards, the inspector's rows, the pool) each take some
    /// 5-12 ms: three of them in one pass, beside the timers' slices that came due in it, held the
    /// window close to 50 ms.
    static constexpr std::chrono::milliseconds turnBudget = EventLoopPass::budget;

    NextTurn(QObject *owner, std::function<void()> action)
        : m_owner(owner)
        , m_action(std::move(action))
    { }
    ~NextTurn();
    NextTurn(const NextTurn &) = delete;
    NextTurn &operator=(const NextTurn &) = delete;

    void request();
    /// Whether an action of this thread waits for its turn (a view's layout is then still to come).
    static bool anyWaiting();

private:
    friend class NextTurnQueue;

    QObject *m_owner;
    std::function<void()> m_action;
    bool m_pending = false;
    /// How long the action's last run took.
    std::chrono::nanoseconds m_lastCost{0};
};
