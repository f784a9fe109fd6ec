#pragma once

#include <utility>

/// Calls a copy of a stored callback: the receiver may replace the inputs that hold it, or delete
/// the widget, while it runs.
template <typename Function, typename... Arguments> void callCopied(const Function &function, Arguments &&...arguments)
{
    const Function copy = function;
    if (copy)
        copy(std::forward<Arguments>(arguments)...);
}
