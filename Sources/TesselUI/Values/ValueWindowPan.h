#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

/// A value-window pan in progress: the live window and where its press began. A new mouse press
/// starts from the live window (or the committed one) and hands back what the last press left.
struct ValueWindowPan
{
    using Window = std::pair<double, double>;
    struct Origin
    {
        std::int64_t press = 0;
        Window window;
        double offset = 0;

        friend bool operator==(const Origin &, const Origin &) = default;
    };

    std::optional<Window> live;
    std::optional<Origin> origin;

    /// Moves the live window to the origin shifted by `offset` since the press began; answers the
    /// live window an earlier press left, if any.
    std::optional<Window> pan(double offset, std::int64_t press, const Window &committed)
    {
        std::optional<Window> previous;
        // A non-number offset leaves the window as it is shown.
        if (!std::isfinite(offset))
            return previous;
        if (!origin || origin->press != press) {
            previous = live;
            origin = Origin{press, live.value_or(committed), offset};
        }
        const double shift = offset - origin->offset;
        live = Window{origin->window.first + shift, origin->window.second + shift};
        return previous;
    }

    /// Ends the pan: the window to commit, absent when none was live.
    std::optional<Window> end()
    {
        std::optional<Window> result = live;
        live.reset();
        origin.reset();
        return result;
    }

    friend bool operator==(const ValueWindowPan &, const ValueWindowPan &) = default;
};
