#pragma once

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

/// Lets go of `items` a slice a turn on this thread, while `context` lives: freed in one piece, a
/// large list holds the turn for a count change on each object's long cold memory. A short list is
/// let go of at once. On this thread rather than a worker: a worker freeing them would contend with
/// it for its heap's lock.
template <class T> void releaseInSlices(const QObject *context, std::vector<T> items)
{
    static constexpr std::size_t slice = 4096;
    if (items.size() <= slice)
        return;
    auto held = std::make_shared<std::vector<T>>(std::move(items));
    auto step = std::make_shared<std::function<void()>>();
    *step = [context, held, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        held->erase(held->end() - std::ptrdiff_t(std::min(slice, held->size())), held->end());
        if (!held->empty())
            QTimer::singleShot(0, context, [next = weakStep.lock()] { (*next)(); });
    };
    QTimer::singleShot(0, context, [step] { (*step)(); });
}
