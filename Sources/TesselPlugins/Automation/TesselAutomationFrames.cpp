/*
 * Reduces a dense run of frames to a few automation points, with a curve shape fitted to each
 * segment. performWith() checks the source and works out the frame step; the builder then thins
 * the frames to a coarse grid, picks the points that matter, drops crowded ones, sharpens steep
 * steps against the full frames and fits the shapes. One tolerance, in units of the value, governs
 * the picking, dropping and sharpening. Indices from the simplification refer to the coarse grid,
 * while the later stages index the full frames.
 */
#include "TesselPlugins/Automation/TesselAutomationFrames.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Envelopes/TesselEnvelopeValues.h"

#include <TesselCore/ObjectModel/PitchContour.h>

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace {

struct Shape
{
    bool sCurve;
    double exponent;
};

// The order matters: on equal error the earlier entry wins, so exponent 1 is preferred over more
// curved shapes.
constexpr std::array<Shape, 14> kShapes{{{false, 1}, {false, 1.5}, {false, 2}, {false, 3}, {false, 4}, {false, 0.75},
    {false, 0.5}, {false, 0.33}, {false, 0.25}, {true, 1.5}, {true, 2}, {true, 3}, {true, 4}, {true, 6}}};

struct Point
{
    double time;
    double value;
};

std::int64_t roundedIndex(double value, std::int64_t hi)
{
    // The bounds are tested in double before the cast: NaN and negatives give 0, and anything from
    // hi upwards gives hi.
    const double r = std::round(value);
    if (!(r >= 0))
        return 0;
    return r >= double(hi) ? hi : std::int64_t(r);
}

} // namespace

std::vector<double> TOEnvelopeFrames(const Envelope &envelope)
{
    return TesselEnvelopeValues::of(envelope).values;
}

void TORDPSimplify(const std::vector<double> &times, const std::vector<double> &values, std::size_t first,
    std::size_t last, std::set<std::size_t> &keep, double tolerance)
{
    // Ramer-Douglas-Peucker with an explicit stack, so long inputs cannot exhaust the call stack.
    // Only interior indices are inserted; the caller puts first and last into keep. Distance is
    // measured along the value axis, not at right angles to the chord. For times 0, 1, 2 with
    // values 0, 5, 0 and tolerance 1, the chord at 1 is 0, the distance 5, and index 1 is kept.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{first, last}};
    while (!stack.empty()) {
        const auto [from, to] = stack.back();
        stack.pop_back();
        if (to < from + 2)
            continue;
        const double t0 = times[from], v0 = values[from], t1 = times[to], v1 = values[to];
        std::size_t farthest = from + 1;
        double largest = -1;
        for (std::size_t i = from + 1; i < to; ++i) {
            // Two ends at the same time would divide by zero, so the chord is then taken as flat
            // at v0.
            const double chord = t0 >= t1 ? v0 : v0 + (v1 - v0) * (times[i] - t0) / (t1 - t0);
            const double distance = std::fabs(values[i] - chord);
            if (distance > largest) {
                largest = distance;
                farthest = i;
            }
        }
        if (!(largest > tolerance))
            continue;
        keep.insert(farthest);
        // The later half is pushed first so the earlier one is worked first, as a recursion would.
        stack.push_back({farthest, to});
        stack.push_back({from, farthest});
    }
}

void TOBuildAutomationFromFrames(const Function &function, Automation &automation, const std::vector<double> &frames,
    const QString &key, const std::function<double(double)> &transform, double step, double minimumDuration)
{
    const std::size_t n = frames.size();
    const auto context = function.context();
    if (!(step > 0) || n == 0 || !context)
        return;
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = transform(frames[i]);
    const double total = double(n) * step;
    // Below 8000 frames every frame is used; 10,000 frames give d = 2 and 5000 coarse points. The
    // simplification thus works on fewer than about 8000 points however long the input.
    const std::size_t d = std::max<std::size_t>(1, n / 4000);
    const double coarseStep = double(d) * step;
    std::vector<double> coarseTimes;
    std::vector<double> coarseValues;
    for (std::size_t i = 0; i < n; i += d) {
        coarseTimes.push_back(double(i) * step);
        coarseValues.push_back(values[i]);
    }
    // The last frame starts before total, so a closing point repeats its value there and the curve
    // spans the full length. Even a single frame therefore yields two coarse points.
    if (coarseTimes.back() < total) {
        coarseTimes.push_back(total);
        coarseValues.push_back(values[n - 1]);
    }
    const auto [lowest, highest] = std::minmax_element(coarseValues.begin(), coarseValues.end());
    const double percentage = TesselParamDouble(function, QStringLiteral("tolerance"));
    // The parameter is a percentage of the value range: values from -60 to 0 at 1% give 0.6. Zero
    // or a negative percentage falls back to 1%, and the small floor keeps a flat curve from
    // having tolerance 0.
    const double tolerance = std::max((*highest - *lowest) * (percentage > 0 ? percentage / 100 : 0.01), 0.000001);

    const std::size_t coarseCount = coarseTimes.size();
    std::set<std::size_t> keep{0, coarseCount - 1};
    if (coarseCount > 2)
        TORDPSimplify(coarseTimes, coarseValues, 0, coarseCount - 1, keep, tolerance);

    std::set<std::size_t> stepPoints;
    if (TesselParamBool(function, QStringLiteral("keepAllSteps"), true)) {
        std::size_t previous = *keep.begin();
        for (auto it = std::next(keep.begin()); it != keep.end(); ++it) {
            // Two neighbouring kept points form a step when they lie within three coarse steps but
            // differ by more than the tolerance. Both ends are marked so that the thinning below
            // cannot drop them; 1e-9 absorbs rounding in the times.
            if (coarseTimes[*it] - coarseTimes[previous] <= 3 * coarseStep + 1e-9
                && std::fabs(coarseValues[*it] - coarseValues[previous]) > tolerance) {
                stepPoints.insert(previous);
                stepPoints.insert(*it);
            }
            previous = *it;
        }
    }

    std::vector<Point> points;
    double lastKeptTime = -std::numeric_limits<double>::infinity();
    double lastKeptValue = 0;
    double lastSeen = -std::numeric_limits<double>::infinity();
    for (const std::size_t index : keep) {
        const double t = coarseTimes[index];
        const double v = coarseValues[index];
        bool stays = t - lastKeptTime >= minimumDuration;
        if (!stays) {
            // A point too close to the last kept one goes only if it stands apart from the
            // previous candidate or barely changes the value. lastSeen advances for dropped
            // candidates too, so a tight run of changing points survives as a whole.
            const bool droppable = t - lastSeen > 3 * coarseStep || std::fabs(v - lastKeptValue) <= tolerance;
            stays = !droppable || stepPoints.count(index) || points.empty();
        }
        lastSeen = t;
        if (stays) {
            points.push_back({t, v});
            lastKeptTime = t;
            lastKeptValue = v;
        }
    }
    // The thinning may have dropped the closing point. It is put back at total, after removing
    // points that would crowd it; the first point is never removed.
    if (points.back().time < total) {
        while (points.size() >= 2 && total - points.back().time < minimumDuration)
            points.pop_back();
        points.push_back({total, values[n - 1]});
    }

    const auto lastFrame = std::int64_t(n - 1);
    for (std::size_t p = 0; p + 1 < points.size(); ++p) {
        const double ta = points[p].time, ya = points[p].value;
        const double tb = points[p + 1].time, yb = points[p + 1].value;
        if (!(tb - ta <= 3 * coarseStep + 1e-9) || !(std::fabs(yb - ya) > tolerance))
            continue;
        const std::int64_t i0 = roundedIndex(ta / step, lastFrame);
        const std::int64_t i1 = std::min(roundedIndex(tb / step, lastFrame), lastFrame);
        if (!(i0 < i1))
            continue;
        // a becomes the last frame before the value leaves ya, and b the first frame after it that
        // has reached yb, both judged by the tolerance. Without such a frame, a stays just before
        // i1 and b stays at i1.
        std::int64_t a = i1 - 1;
        for (std::int64_t j = i0 + 1; j <= i1 - 1; ++j)
            if (std::fabs(values[j] - ya) > tolerance) {
                a = j - 1;
                break;
            }
        std::int64_t b = i1;
        for (std::int64_t j = a + 1; j <= i1 - 1; ++j)
            if (std::fabs(values[j] - yb) <= tolerance) {
                b = j;
                break;
            }
        const double departure = double(a + 1) * step;
        const double arrival = double(b) * step;
        // A jump between adjacent frames has no width, so its start is set at most 1 ms earlier to
        // keep the times increasing. With step 0.01, a = 2 and b = 3, departure and arrival are
        // both 0.03 and the pair moves to 0.029 and 0.03.
        const double newFirst = departure < arrival ? departure : arrival - std::min(step / 2, 0.001);
        // The pair moves only if it stays strictly between its neighbours; otherwise both points
        // keep their coarse positions.
        const bool afterPrevious = p == 0 || newFirst > points[p - 1].time;
        const bool beforeNext = p + 2 >= points.size() || arrival < points[p + 2].time;
        if (afterPrevious && beforeNext) {
            points[p] = {newFirst, values[a]};
            points[p + 1] = {arrival, values[b]};
        }
    }

    // All events are created before any is added, so a failed creation leaves the automation
    // without a partial set of points.
    TesselObjectList made;
    for (const Point &point : points) {
        const TesselObjectPtr event = context->makeObjectOfType(QStringLiteral("TesselObject"));
        if (!event)
            return;
        event->setValueForKey(TCValue(point.time), TCKey("start"));
        event->setValueForKey(TCValue(point.value), TCKey(key));
        made.push_back(event);
    }
    for (std::size_t p = 0; p < points.size(); ++p) {
        Shape chosen{false, 1};
        if (p + 1 < points.size()) {
            const double ta = points[p].time, ya = points[p].value;
            const double tb = points[p + 1].time, yb = points[p + 1].value;
            if (tb - ta > 0 && std::fabs(yb - ya) > 1e-9) {
                // Only frames inside the segment are compared. Clamping comes before the cast, and
                // a segment between two frames ends with first > last, so nothing is tested and
                // exponent 1 stands.
                const std::int64_t first = std::max<std::int64_t>(
                    std::int64_t(std::clamp(std::ceil(ta / step), 0.0, double(lastFrame) + 1)), 0);
                const std::int64_t last = std::min<std::int64_t>(
                    std::int64_t(std::clamp(std::floor(tb / step), -1.0, double(lastFrame))), lastFrame);
                // Long segments are sampled sparsely: 500 frames apart gives stride 10 and 51
                // comparisons for each shape.
                const std::int64_t stride = std::max<std::int64_t>(1, (last - first) / 50);
                double bestError = HUGE_VAL;
                bool tested = false;
                for (const Shape &shape : kShapes) {
                    double error = 0;
                    bool any = false;
                    for (std::int64_t frame = first; frame <= last; frame += stride) {
                        const double t = double(frame) * step;
                        // Rounding in the divisions above can let in a frame just outside the
                        // segment, whose fraction would fall outside 0 to 1.
                        if (t < ta || t > tb)
                            continue;
                        const double eased
                            = Automation::easedFraction((t - ta) / (tb - ta), shape.sCurve, shape.exponent);
                        const double difference = ya + (yb - ya) * eased - values[frame];
                        error += difference * difference;
                        any = true;
                    }
                    // The strict comparison keeps the earlier shape on a tie, and tested lets the
                    // first measured shape in whatever its error.
                    if (any && (!tested || error < bestError)) {
                        bestError = error;
                        chosen = shape;
                        tested = true;
                    }
                }
            }
        }
        // A shape describes the segment that starts at its point, so the last point, which starts
        // none, gets "power" with exponent 1.
        made[p]->setValueForKey(chosen.sCurve ? QStringLiteral("sCurve") : QStringLiteral("power"), TCKey("autoShape"));
        made[p]->setValueForKey(TCValue(chosen.exponent), TCKey("autoExp"));
    }
    for (const TesselObjectPtr &event : made)
        automation.addSubObject(event, false);
    automation.update();
    automation.recomputeForcedLegato();
}

std::vector<TesselParameter> TesselFramesToAutomation::parameterSchema() const
{
    return {
        TesselParameter::parameterWithKey(QStringLiteral("windowDuration"), QStringLiteral("Min. Event Duration (s)"),
            TesselParameterKind::Number, 0.05),
        TesselParameter::parameterWithKey(
            QStringLiteral("tolerance"), QStringLiteral("Tolerance (% of range)"), TesselParameterKind::Number, 1.0),
        TesselParameter::parameterWithKey(
            QStringLiteral("keepAllSteps"), QStringLiteral("Keep All Steps"), TesselParameterKind::Bool, true),
    };
}

QString TesselFramesToAutomation::outputType() const
{
    return QStringLiteral("Automation");
}

void TesselFramesToAutomation::performWith(
    const QString &kind, const QString &key, const std::function<double(double)> &transform)
{
    const TesselObjectPtr input = objectForPurpose(QStringLiteral("source"));
    const auto source = std::dynamic_pointer_cast<Envelope>(input);
    // Env2Auto takes any envelope, a pitch contour included; PiCo2Auto only contours.
    if (!source || (kind == u"PitchContour" && source->type() != kind)) {
        TesselReportError(*this, QStringLiteral("needs %1 %2").arg(kind == u"Envelope" ? "an" : "a", kind));
        return;
    }
    const std::vector<double> frames = TOEnvelopeFrames(*source);
    double step = source->windowDuration();
    if (!(step > 0)) {
        const double duration = TOReadReal(source->valueForKey("duration"));
        // Without a window duration the step comes from the total length: 2 s over 200 frames
        // gives 0.01. A step of 0 marks failure and is reported below.
        step = duration > 0 && !frames.empty() ? duration / double(frames.size()) : 0;
    }
    if (frames.empty() || !(step > 0)) {
        TesselReportError(*this, QStringLiteral("the %1 has no sample data").arg(kind));
        return;
    }
    const double minimumDuration = TesselParamDouble(*this, QStringLiteral("windowDuration"));
    if (!(minimumDuration > 0)) {
        TesselReportError(*this, QStringLiteral("minimum event duration must be positive"));
        return;
    }
    // The output is requested only after every check has passed, so the error paths above create
    // no object.
    const auto automation = std::dynamic_pointer_cast<Automation>(outputObjectOfType(QStringLiteral("Automation")));
    if (!automation)
        return;
    TOBuildAutomationFromFrames(*this, *automation, frames, key, transform, step, minimumDuration);
    automation->setValueForKey(TesselNamedAfter(QStringLiteral("%@_Auto"), *source), TCKey("name"));
    setOutputObject(automation);
}
