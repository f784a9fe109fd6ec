#include "Layout/NextTurn.h"

#include "Layout/EventLoopPass.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <glib.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

/// The actions waiting for a turn on one thread, in the order they were asked for.
///
/// Where the event loop is glib's (Qt's dispatcher on Linux), the turn is a source of the loop's
/// context made after Qt's own: a pass of the loop that finds it waiting dispatches it after the
/// input, sockets, posted events and timers it found, and what is asked for while a pass runs waits
/// for the next. So what came in while a handler ran is answered before the refreshes the handler
/// asked for, where a Qt timer made during the handler could fire in the same pass, ahead of that
/// input. The turn's budget counts from the pass's start. Elsewhere the turn is a zero timer.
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

    bool anyWaiting() const { return !m_waiting.empty(); }

    void remove(NextTurn *turn)
    {
        std::erase_if(m_waiting, [turn](const Entry &entry) { return entry.turn == turn; });
        for (std::vector<Entry> *running : m_running)
            for (Entry &entry : *running)
                if (entry.turn == turn)
                    entry.turn = nullptr;
    }

private:
    struct Entry
    {
        NextTurn *turn;
        QPointer<QObject> owner;
    };

    struct TurnSource
    {
        GSource source;
        NextTurnQueue *queue;
    };

    NextTurnQueue() { attachSource(); }

    ~NextTurnQueue()
    {
        if (!m_source)
            return;
        g_source_destroy(m_source);
        g_source_unref(m_source);
        g_main_context_unref(m_context);
    }

    void attachSource()
    {
        const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
            return;
        // A source ready before the poll makes it return at once; one that is not is checked after
        // it: either is the start of the pass.
        static constexpr auto passStarts = [](GSource *source) -> gboolean {
            NextTurnQueue *queue = reinterpret_cast<TurnSource *>(source)->queue;
            queue->m_passStarted = Clock::now();
            EventLoopPass::started = queue->m_passStarted;
            return queue->m_scheduled;
        };
        static GSourceFuncs funcs = {
            [](GSource *source, gint *timeout) -> gboolean {
                *timeout = -1;
                return passStarts(source);
            },
            passStarts,
            [](GSource *source, GSourceFunc, gpointer) -> gboolean {
                NextTurnQueue *queue = reinterpret_cast<TurnSource *>(source)->queue;
                if (queue->m_scheduled)
                    queue->runTurn(true);
                return G_SOURCE_CONTINUE;
            },
            nullptr, nullptr, nullptr};
        // Qt's dispatcher makes its context the thread's default; it is held while the queue is.
        m_context = g_main_context_ref_thread_default();
        m_source = g_source_new(&funcs, sizeof(TurnSource));
        reinterpret_cast<TurnSource *>(m_source)->queue = this;
        g_source_set_name(m_source, "[Tessel] next turn");
        g_source_set_priority(m_source, G_PRIORITY_DEFAULT);
        // An action that runs a nested loop (a dialog) lets the turns asked for meanwhile run there.
        g_source_set_can_recurse(m_source, TRUE);
        g_source_attach(m_source, m_context);
    }

    void schedule()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        if (m_source)
            return;
        // A timer made now fires in a later pass over the timers than the one running.
        QTimer::singleShot(0, [this] {
            if (m_scheduled)
                runTurn(false);
        });
    }

    void runTurn(bool fromSource)
    {
        m_scheduled = false;
        // What is asked for while this turn runs waits for the next one.
        std::vector<Entry> running(m_waiting.begin(), m_waiting.end());
        m_waiting.clear();
        m_running.push_back(&running);
        const Clock::time_point started = fromSource ? m_passStarted : Clock::now();
        bool ranAny = false;
        std::size_t next = 0;
        while (next < running.size()) {
            const Entry entry = running[next];
            if (entry.turn && entry.owner) {
                const Clock::time_point now = Clock::now();
                const Clock::duration used = now - started;
                // One that would take the pass past the budget, as its last run did, waits for the
                // next; the first of a turn runs while the pass has done next to nothing else, or
                // where the turn before waited, so that each turn gets on.
                const bool fits = used + entry.turn->m_lastCost <= NextTurn::turnBudget;
                const bool first = !ranAny && (m_heldBack || used <= NextTurn::turnBudget / 8);
                if (!fits && !first)
                    break;
                entry.turn->m_pending = false;
                entry.turn->m_action();
                // The action may have ended its runner.
                if (running[next].turn)
                    running[next].turn->m_lastCost = Clock::now() - now;
                ranAny = true;
            }
            ++next;
        }
        m_running.pop_back();
        m_heldBack = !ranAny;
        if (next < running.size()) {
            m_waiting.insert(m_waiting.begin(), running.begin() + std::ptrdiff_t(next), running.end());
            std::erase_if(m_waiting, [](const Entry &entry) { return !entry.turn; });
            if (!m_waiting.empty())
                schedule();
        }
    }

    std::deque<Entry> m_waiting;
    /// The entries of the turns running, innermost last (an action can run a nested loop).
    std::vector<std::vector<Entry> *> m_running;
    bool m_scheduled = false;
    /// The last turn ran nothing: the next runs at least one.
    bool m_heldBack = false;
    Clock::time_point m_passStarted;
    GMainContext *m_context = nullptr;
    GSource *m_source = nullptr;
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

bool NextTurn::anyWaiting()
{
    return NextTurnQueue::ofThisThread().anyWaiting();
}
