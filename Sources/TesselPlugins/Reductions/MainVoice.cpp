/*
 * Splits time at every start and end of the events that have a length, and finds the loudest one
 * in each slice by a sweep. Neighbouring slices with the same winner are merged, then copied as
 * whole events or as trimmed fragments. Events without length are judged afterwards against those
 * slices and against each other. The survivors are sorted by start and appended to a new output,
 * so the source's events keep their times.
 */
#include "TesselPlugins/Reductions/MainVoice.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/SequenceAnalysis/TesselNewChildren.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <queue>
#include <set>

namespace {

// Position is the index into the source's children and the link back to the event to copy.
// Negative durations count as zero, so the end doesn't fall before the start.
struct Record
{
    double start;
    double end;
    double volume;
    std::size_t position;
};

// A volume that orders: NaN is quieter than anything.
double orderedVolume(const TCValue &value)
{
    const double v = TOReadReal(value);
    return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v;
}

// The winner first: loudest, then earliest start, then lowest position.
struct LouderFirst
{
    const std::vector<Record> *records;
    bool operator()(std::size_t a, std::size_t b) const
    {
        const Record &x = (*records)[a];
        const Record &y = (*records)[b];
        if (x.volume != y.volume)
            return x.volume > y.volume;
        if (x.start != y.start)
            return TesselNaNLastLess(x.start, y.start);
        return x.position < y.position;
    }
};

// Half-open: a sound ending at a boundary belongs to the slice before it, not to the one that
// starts there.
struct Interval
{
    double from;
    double to;
    std::size_t winner; ///< a record, or npos when nothing sounds
};

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

} // namespace

std::vector<TesselParameter> MainVoice::parameterSchema() const
{
    return {TesselParameter::parameterWithKey(
        QStringLiteral("minFragment"), QStringLiteral("Min fragment (s)"), TesselParameterKind::Number, 0.05)};
}

void MainVoice::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source)
        return;
    source->sortChronologically();
    const double minFragment = std::max(0.0, TesselParamDouble(*this, QStringLiteral("minFragment")));
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    const QString name = QStringLiteral("%1_MainVoice").arg(TesselNameOf(*source));
    const TesselObjectList &children = source->subObjects();

    std::vector<Record> records;
    records.reserve(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        const double start = TOReadReal(children[i]->valueForKey(u"start"));
        const double duration = TOReadReal(children[i]->valueForKey(u"duration"));
        records.push_back(
            {start, start + std::max(duration, 0.0), orderedVolume(children[i]->valueForKey(u"volume")), i});
    }
    std::vector<std::size_t> sounding;
    std::vector<std::size_t> points;
    // Only events with a positive length enter the sweep; the rest are handled as points.
    for (std::size_t i = 0; i < records.size(); ++i)
        (records[i].end > records[i].start ? sounding : points).push_back(i);
    std::stable_sort(sounding.begin(), sounding.end(), [&](std::size_t a, std::size_t b) {
        if (records[a].start != records[b].start)
            return TesselNaNLastLess(records[a].start, records[b].start);
        return records[a].position < records[b].position;
    });

    // Between two neighbouring boundaries nothing starts or stops, so one winner holds for the
    // whole slice.
    std::vector<double> boundaries;
    boundaries.reserve(sounding.size() * 2);
    for (const std::size_t i : sounding) {
        boundaries.push_back(records[i].start);
        boundaries.push_back(records[i].end);
    }
    std::sort(boundaries.begin(), boundaries.end(), TesselNaNLastLess);
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

    // The sweep: the active records ordered by loudness, their ends in a heap for dropping.
    std::set<std::size_t, LouderFirst> active(LouderFirst{&records});
    using End = std::pair<double, std::size_t>;
    // The reversed comparison puts the earliest end on top.
    std::priority_queue<End, std::vector<End>, std::greater<>> ends;
    std::vector<Interval> intervals;
    std::size_t next = 0;
    for (std::size_t k = 0; k + 1 < boundaries.size(); ++k) {
        const double b = boundaries[k];
        while (next < sounding.size() && records[sounding[next]].start <= b) {
            active.insert(sounding[next]);
            ends.push({records[sounding[next]].end, sounding[next]});
            ++next;
        }
        // An end equal to b is dropped too, as that sound has no part in the slice starting at b.
        while (!ends.empty() && ends.top().first <= b) {
            active.erase(ends.top().second);
            ends.pop();
        }
        intervals.push_back({b, boundaries[k + 1], active.empty() ? none : *active.begin()});
    }

    struct Chosen
    {
        double start;
        TesselObjectPtr copy;
    };
    std::vector<Chosen> chosen;
    for (std::size_t k = 0; k < intervals.size();) {
        const std::size_t winner = intervals[k].winner;
        const double a = intervals[k].from;
        std::size_t j = k;
        // Merging keeps a winner whole when quieter events come and go beneath it: loud 0 to 10
        // over quiet 4 to 6 gives three slices but one event.
        while (j + 1 < intervals.size() && intervals[j + 1].winner == winner)
            ++j;
        const double b = intervals[j].to;
        k = j + 1;
        if (winner == none)
            continue;
        const Record &record = records[winner];
        // An event that lost nothing is copied unchanged, however short it is; the minimum applies
        // to cut ones. Quiet 0 to 10 under loud 4 to 6 leaves quiet fragments 0 to 4 and 6 to 10.
        // A piece that is too short is dropped, and its time is not given to another event.
        if (record.start >= a && record.end <= b) {
            chosen.push_back({record.start, children[record.position]->copy()});
        } else if (b - a >= minFragment) {
            const TesselObjectPtr fragment = children[record.position]->copy();
            fragment->setValueForKey(a, TCKey("start"));
            fragment->setValueForKey(b - a, TCKey("duration"));
            chosen.push_back({a, fragment});
        }
    }

    // A point event survives unless something sounding there, or a point at the same time, wins.
    std::map<double, std::size_t, decltype(&TesselNaNLastLess)> loudestPoint(&TesselNaNLastLess);
    for (const std::size_t i : points) {
        const auto [at, inserted] = loudestPoint.emplace(records[i].start, i);
        if (!inserted && LouderFirst{&records}(i, at->second))
            at->second = i;
    }
    for (const std::size_t i : points) {
        const Record &point = records[i];
        if (loudestPoint.at(point.start) != i)
            continue;
        // Finds the first slice starting after the point, so the one before it is the only slice
        // that can contain it.
        const auto at = std::upper_bound(intervals.begin(), intervals.end(), point.start,
            [](double t, const Interval &interval) { return t < interval.from; });
        if (at != intervals.begin()) {
            const Interval &interval = *(at - 1);
            // Only a strictly louder sound removes the point; at equal volume both stay.
            if (point.start < interval.to && interval.winner != none && records[interval.winner].volume > point.volume)
                continue;
        }
        chosen.push_back({point.start, children[point.position]->copy()});
    }
    // The stable sort keeps sounding events ahead of points that share their start, as they were
    // added first.
    std::stable_sort(chosen.begin(), chosen.end(),
        [](const Chosen &x, const Chosen &y) { return TesselNaNLastLess(x.start, y.start); });
    for (const Chosen &c : chosen)
        TOAppendNewChild(result, c.copy);
    result->update();
    result->setValueForKey(name, TCKey("name"));
}
