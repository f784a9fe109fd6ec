#pragma once

#include <QtCore/QMetaObject>
#include <QtWidgets/QApplication>

#include <functional>
#include <memory>
#include <optional>

/// Merges the values submitted within one turn of the main event loop and delivers the merge once,
/// on the next turn. Held by `shared_ptr`: a scheduled flush keeps its coalescer alive.
template <typename Value> class FrameCoalescer : public std::enable_shared_from_this<FrameCoalescer<Value>>
{
public:
    using Combine = std::function<Value(const std::optional<Value> &pending, const Value &next)>;
    using Schedule = std::function<void(std::function<void()>)>;

    /// A queued call on the application object: the flush runs after the current event.
    static void queuedOnApplication(std::function<void()> action)
    {
        QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
    }

    static std::shared_ptr<FrameCoalescer> make(Combine combine, Schedule schedule = queuedOnApplication)
    {
        return std::shared_ptr<FrameCoalescer>(new FrameCoalescer(std::move(combine), std::move(schedule)));
    }

    /// The newest value replaces what is pending.
    static Value newest(const std::optional<Value> &, const Value &next) { return next; }

    /// Merges `value` at once; the `onFlush` of the submit that scheduled the flush receives the merge.
    void submit(const Value &value, std::function<void(const Value &)> onFlush)
    {
        m_pending = m_combine(m_pending, value);
        if (m_flushScheduled)
            return;
        m_flushScheduled = true;
        m_schedule([self = this->shared_from_this(), onFlush = std::move(onFlush)] { self->flush(onFlush); });
    }

    bool isFlushScheduled() const { return m_flushScheduled; }
    const std::optional<Value> &pending() const { return m_pending; }

private:
    FrameCoalescer(Combine combine, Schedule schedule)
        : m_combine(std::move(combine))
        , m_schedule(std::move(schedule))
    { }

    void flush(const std::function<void(const Value &)> &onFlush)
    {
        // Cleared first, so that a submit from inside onFlush schedules the next turn's flush.
        m_flushScheduled = false;
        if (!m_pending)
            return;
        const Value value = std::move(*m_pending);
        m_pending.reset();
        if (onFlush)
            onFlush(value);
    }

    std::optional<Value> m_pending;
    bool m_flushScheduled = false;
    Combine m_combine;
    Schedule m_schedule;
};
