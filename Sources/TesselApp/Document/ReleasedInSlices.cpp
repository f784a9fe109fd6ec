/*
 * Spreads the release of a long object list over event-loop turns: 10000 objects take three, of
 * 4096, 4096 and 1808.
 */
#include "TesselApp/Document/ReleasedInSlices.h"

#include <QtCore/QTimer>

#include <functional>
#include <memory>

void releaseInSlices(QObject *context, TesselObjectList objects)
{
    constexpr std::size_t slice = 4096;
    if (objects.size() <= slice)
        return;
    auto held = std::make_shared<TesselObjectList>(std::move(objects));
    auto step = std::make_shared<std::function<void()>>();
    *step = [context, held, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        for (std::size_t n = 0; n < slice && !held->empty(); ++n)
            held->pop_back();
        // The pending timer owns the step; the step refers to itself weakly, because a strong
        // pointer would form a cycle.
        if (!held->empty())
            QTimer::singleShot(0, context, [next = weakStep.lock()] { (*next)(); });
    };
    QTimer::singleShot(0, context, [step] { (*step)(); });
}
