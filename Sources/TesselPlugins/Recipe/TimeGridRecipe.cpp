/*
 * Fills a pot with consecutive leaves of one width up to a total duration, and hands out a view
 * controller for editing the recipe. The controller comes from a process-wide factory that is
 * installed from outside and guarded by a mutex.
 */
#include "TesselPlugins/Recipe/TimeGridRecipe.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCNumberFormatting.h>
#include <TesselPluginAPI/Recipes/RecipeContext.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

std::mutex &factoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a bare reference, so callers must hold factoryMutex while they use it. Being a local
// static, it is built on first use, even during static initialisation elsewhere.
TimeGridKitchenFactory &kitchenFactory()
{
    static TimeGridKitchenFactory factory;
    return factory;
}

} // namespace

TimeGridRecipe::TimeGridRecipe()
{
    // Defaults fill only keys that have no value yet.
    if (valueForKey(QStringLiteral("width")).isNull())
        setValueForKey(0.5, QStringLiteral("width"));
    if (valueForKey(QStringLiteral("duration")).isNull())
        setValueForKey(10.0, QStringLiteral("duration"));
}

void TimeGridRecipe::cook()
{
    const auto context = this->context();
    if (!context)
        return;
    const double a = TOReadReal(valueForKey(QStringLiteral("width")));
    const double b = TOReadReal(valueForKey(QStringLiteral("duration")));
    if (!(a > 0) || !(b > 0) || !std::isfinite(a) || !std::isfinite(b)) {
        context->reportError(QStringLiteral("TimeGridRecipe: width and duration must both be positive."));
        return;
    }
    const AliasSequencePtr role = context->jelly();
    const double n = std::floor(b / a);
    // One leaf per cell: a width tiny against the duration would mean millions of objects.
    if (n > 1000000) {
        context->reportError(QStringLiteral("TimeGridRecipe: the grid would have more than 1000000 cells."));
        return;
    }
    const auto count = static_cast<long long>(n);
    for (long long i = 0; i <= count; ++i) {
        const TesselObjectPtr leaf = context->leafForKey(TCValue(i), role);
        if (!leaf)
            continue;
        const double start = a * static_cast<double>(i);
        leaf->setValueForKey(start, TCKey("start"));
        // The last leaf takes what is left: width 0.5 and duration 1.2 give leaves at 0, 0.5 and
        // 1.0, lasting 0.5, 0.5 and 0.2.
        leaf->setValueForKey(std::min(a, b - start), TCKey("duration"));
        leaf->setValueForKey(TCFormat("grid%ld", i + 1), TCKey("name"));
    }
    context->finishRole(role);
}

std::unique_ptr<RecipeKitchenViewController> TimeGridRecipe::makeKitchenViewController()
{
    // The factory is copied under the lock and called after its release, so a factory that itself
    // calls setKitchenFactory doesn't deadlock.
    TimeGridKitchenFactory factory;
    {
        std::lock_guard lock(factoryMutex());
        factory = kitchenFactory();
    }
    return factory ? factory(*this) : nullptr;
}

void TimeGridRecipe::setKitchenFactory(TimeGridKitchenFactory factory)
{
    std::lock_guard lock(factoryMutex());
    kitchenFactory() = std::move(factory);
}

QString TimeGridRecipe::labelTextForWidth(double width)
{
    return TCFormat("Grid width: %.2fs", width);
}
