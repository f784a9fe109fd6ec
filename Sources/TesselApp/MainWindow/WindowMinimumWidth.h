#pragma once

#include <optional>

/// The document window's minimum width from what it shows: the timeline's minimum, the pool and
/// inspector columns as kept, and what lies beside the columns (the notation pane and its handle).
/// Columns that shrink while the window itself is being resized keep their earlier width in the
/// minimum; columns narrowed in a window of unchanged width lower it.
class WindowMinimumWidth
{
public:
    /// Shown widths of the columns, each with its divider; `split` is the outer splitter's width.
    struct Shown
    {
        double pool = 0;
        double inspector = 0;
        double split = 0;
    };

    /// The minimum for one measurement. `screenWidth` is the available width of the window's screen.
    int apply(const Shown &shown, double contentWidth, double besides, double timelineMinimum,
        std::optional<double> screenWidth);

    double keptPool() const { return m_keptPool; }
    double keptInspector() const { return m_keptInspector; }

private:
    static double kept(double kept, double measured, bool stable);

    double m_keptPool = 0;
    double m_keptInspector = 0;
    double m_lastContentWidth = 0;
    /// The width the columns were found to need beyond the content; never measured here.
    double m_splitDemand = 0;
};
