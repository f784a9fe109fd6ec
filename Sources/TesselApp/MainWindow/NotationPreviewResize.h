#pragma once

#include <optional>

/// The notation pane's width under a drag of its handle. Dragging left widens the pane; below 280
/// it closes (to open again at 420); a drag may leave it between 280 and 420 only while it lasts.
struct NotationPreviewResize
{
    static constexpr double closeBelow = 280;
    static constexpr double smallestKept = 420;
    static constexpr double largest = 900;
    static constexpr double afterClosing = 420;

    /// Pane width and drag state before a step; what the step leaves.
    struct State
    {
        bool shown = true;
        double width = afterClosing;
        std::optional<double> dragStartWidth;

        bool operator==(const State &) const = default;
    };

    /// A drag moved by `translation` points (right is positive) since it began.
    static State dragChanged(State state, double translation);
    static State dragEnded(State state, double translation);
    /// A stored width that is not a finite number above 0 counts as none.
    static double initialWidth(std::optional<double> stored);
};
