#include "Layout/NextTurn.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <algorithm>
#include <deque>

/// The actions waiting for a turn on one thread, in the order they were asked for.
class NextTurnQueue
{
public:
    static NextTurnQueue &ofThisThread()
    {
        thread_local NextTurnQueue queue;
        return queue;
    }

    void add(NextTurn *turn)
    {
        m_waiting.push_back({turn, turn->m_owner});
        schedule();
    }

    void remove(NextTurn *turn)
    {
        std::erase_if(m_waiting, [turn](const Entry &entry) { return entry.turn == turn; });
        for (Entry &entry : m_running)
            if (entry.turn == turn)
                entry.turn = nullptr;
    }

private:
    struct Entry
    {
        NextTurn *turn;
        QPointer<QObject> owner;
    };

    void schedule()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        // A timer made now fires in a later pass over the timers than the one running.
        QTimer::singleShot(0, [this] { runTurn(); });
    }

    void runTurn()
    {
        m_scheduled = false;
        // What is asked for while this turn runs waits for the next one.
        m_running.assign(m_waiting.begin(), m_waiting.end());
        m_waiting.clear();
        QElapsedTimer clock;
        clock.start();
        std::size_t next = 0;
        while (next < m_running.size()) {
            if (next > 0 && clock.elapsed() >= NextTurn::turnBudget.count())
                break;
            const Entry entry = m_running[next++];
            if (!entry.turn || !entry.owner)
                continue;
            entry.turn->m_pending = false;
            entry.turn->m_action();
        }
        if (next < m_running.size()) {
            m_waiting.insert(m_waiting.begin(), m_running.begin() + std::ptrdiff_t(next), m_running.end());
            std::erase_if(m_waiting, [](const Entry &entry) { return !entry.turn; });
            schedule();
        }
        m_running.clear();
    }

    std::deque<Entry> m_waiting;
    std::vector<Entry> m_running;
    bool m_scheduled = false;
};

NextTurn::~NextTurn()
{
    if (m_pending)
        NextTurnQueue::ofThisThread().remove(this);
}

void NextTurn::request()
{
    if (m_pending)
        return;
    m_pending = true;
    NextTurnQueue::ofThisThread().add(this);
}
