/*
 * Answers the value of a curve at given times, taking the child objects as its breakpoints. A
 * query fetches a prepared curve for its key from a cache, which the owning thread refreshes from
 * the live points, and then evaluates that immutable snapshot. The cache is shared between threads
 * under one lock, while the points themselves are read on the owning thread. The easing functions
 * turn a fraction of a segment into a curved fraction, from an exponent and a shape stored on a
 * point. A separate pass edits the points so that each lasts until the next one starts.
 */
#include "Automation.h"

#include "TOObjectModelInternal.h"
#include "TOValueReading.h"

#include <cmath>

TESSEL_REGISTER_OBJECT_KIND(Automation, "TesselObject")

using namespace TODetail;

// -------------------------------------------------------------------------------------------------
// Easing

QString Automation::progressionKeyPrefixForValueKey(const QString &valueKey)
{
    // The match is exact: "pan" reads "panExp" and "panShape", while a key such as "volume" reads
    // "autoExp" and "autoShape".
    return valueKey == u"pan" ? QStringLiteral("pan") : QStringLiteral("auto");
}

TCValue Automation::progressionValueOn(const TesselObject &point, const QString &field, const QString &valueKey)
{
    const QString prefix = progressionKeyPrefixForValueKey(valueKey);
    TCValue value = point.valueForKey(QString(prefix + field));
    // A pan point without its own setting takes the general one. For other keys the prefix is
    // already "auto", so a second lookup would find nothing new.
    if (value.isNull() && prefix == u"pan")
        value = point.valueForKey(QString(QLatin1StringView("auto") + field));
    return value;
}

double Automation::easedT(double t, const TesselObject &point, const QString &valueKey)
{
    const TCValue exponent = progressionValueOn(point, QStringLiteral("Exp"), valueKey);
    const TCValue shape = progressionValueOn(point, QStringLiteral("Shape"), valueKey);
    // A missing exponent counts as 1, which leaves t unchanged in both shapes.
    return easedFractionAt(t, shape, exponent.isNull() ? 1.0 : TOReadReal(exponent));
}

QStringList Automation::shapeNames()
{
    return {QStringLiteral("power"), QStringLiteral("sCurve")};
}

bool Automation::isSCurveShape(const TCValue &shape)
{
    return shape.isText() && shape.textView() == u"sCurve";
}

double Automation::easedFractionAt(double t, const TCValue &shape, double exponent)
{
    return easedFraction(t, isSCurveShape(shape), exponent);
}

double Automation::easedFraction(double t, bool sCurve, double exponent)
{
    // A NaN fails the comparison too and becomes 0.001, so the reciprocals below never divide by
    // zero. t is expected within 0...1, since a negative base with a fractional exponent makes
    // std::pow answer NaN.
    const double p = exponent > 0 ? exponent : 0.001;
    if (!sCurve) {
        if (p == 1)
            return t;
        // At t = 0.5 an exponent of 2 gives 0.25, and an exponent of 0.5 gives 1 - 0.5² = 0.75,
        // the same bend mirrored.
        return p < 1 ? 1 - std::pow(1 - t, 1 / p) : std::pow(t, p);
    }
    // Each half of the s-shape is eased on its own and scaled to half the height, so the halves
    // meet at 0.5. With exponent 0.5, t = 0.25 gives (1 - 0.5²) / 2 = 0.375 and t = 0.75 gives
    // 0.625.
    if (p < 1) {
        if (t <= 0.5)
            return (1 - std::pow(1 - 2 * t, 1 / p)) * 0.5;
        return std::pow(2 * t - 1, 1 / p) * 0.5 + 0.5;
    }
    // With exponent 2, t = 0.25 gives 0.125 and t = 0.75 gives 0.875. Exponent 1 also comes here
    // and yields t itself.
    if (t <= 0.5)
        return std::pow(2 * t, p) * 0.5;
    return 1 - 0.5 * std::pow(2 * (1 - t), p);
}

// -------------------------------------------------------------------------------------------------
// Prepared curves

std::shared_ptr<const TOPreparedCurve> Automation::buildCurve(
    const QString &key, double base, std::uint64_t revision) const
{
    // A child with its absolute start. The pointer is borrowed from the child list, so it must not
    // outlive this build.
    struct Point
    {
        double start;
        const TesselObject *object;
    };
    std::vector<Point> points;
    points.reserve(subObjects().size());
    for (const TesselObjectPtr &child : subObjects())
        points.push_back({TOReadReal(child->dictionary().find(u"start")) + base, child.get()});
    // Stability matters for points that share a start: they keep their child order, which decides
    // the values before and after a jump.
    stableSortSafely(points, [](const Point &a, const Point &b) { return a.start < b.start; });

    auto curve = std::make_shared<TOPreparedCurve>();
    curve->revision = revision;
    curve->base = base;
    curve->count = points.size();
    // The arrays hold at least one slot even without points; `count` keeps the true number, so
    // readers must go by that and not by the array sizes.
    const std::size_t slotCount = std::max<std::size_t>(points.size(), 1);
    curve->starts.assign(slotCount, 0.0);
    curve->values.assign(slotCount, 0.0);
    curve->exponents.assign(slotCount, 1.0);
    curve->sCurve.assign(slotCount, 0);
    curve->shapes.reserve(qsizetype(points.size()));

    const QString prefix = progressionKeyPrefixForValueKey(key);
    const QString expKey = prefix + QLatin1StringView("Exp");
    const QString shapeKey = prefix + QLatin1StringView("Shape");
    const bool fallsBack = prefix == u"pan";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TCDictionary &values = points[i].object->dictionary();
        curve->starts[i] = points[i].start;
        curve->values[i] = TOReadReal(values.find(key));
        const TCValue *exponent = values.find(expKey);
        // The same fallback as progressionValueOn, done on the dictionary directly with key
        // strings built once for all points.
        if (!exponent && fallsBack)
            exponent = values.find(u"autoExp");
        if (exponent)
            curve->exponents[i] = TOReadReal(*exponent);
        const TCValue *shape = values.find(shapeKey);
        if (!shape && fallsBack)
            shape = values.find(u"autoShape");
        // A null is appended for a missing shape so that `shapes` stays index-aligned with the
        // other arrays.
        curve->shapes.append(shape ? *shape : TCValue());
        curve->sCurve[i] = shape && isSCurveShape(*shape) ? 1 : 0;
    }
    // The end values are kept as stored, not converted to reals as in `values`; without points
    // both keep their defaults.
    if (!points.empty()) {
        curve->firstValue = points.front().object->dictionary().value(key);
        curve->lastValue = points.back().object->dictionary().value(key);
    }
    return curve;
}

std::shared_ptr<const TOPreparedCurve> Automation::preparedCurveForKey(const QString &key)
{
    // Another thread may not read the start or the revision of the live tree, so it gets whatever
    // is stored, or a null pointer.
    if (!isOnOwningThread()) {
        std::lock_guard lock(m_cacheLock);
        return m_curves.value(key);
    }
    const double base = absoluteStart();
    const std::uint64_t revision = subtreeRevision();
    {
        std::lock_guard lock(m_cacheLock);
        const auto found = m_curves.constFind(key);
        // The base is compared as well as the revision because it is added into every start: a
        // curve built at another base would answer for shifted times.
        if (found != m_curves.constEnd() && *found && (*found)->revision == revision && (*found)->base == base)
            return *found;
    }
    // Built outside the lock, so other threads can go on fetching stored curves meanwhile. Those
    // still holding the replaced curve keep it alive through their shared pointer.
    std::shared_ptr<const TOPreparedCurve> curve = buildCurve(key, base, revision);
    std::lock_guard lock(m_cacheLock);
    m_curves.insert(key, curve);
    return curve;
}

TCArray Automation::values(const QString &key, const TCArray &absoluteTimes)
{
    const std::shared_ptr<const TOPreparedCurve> curve = preparedCurveForKey(key);
    if (!curve) {
        // One null per requested time keeps the answer as long as the question.
        TCArray none;
        none.reserve(absoluteTimes.size());
        for (qsizetype i = 0; i < absoluteTimes.size(); ++i)
            none.append(TCValue());
        return none;
    }
    return curve->evaluate(absoluteTimes);
}

void Automation::values(const QString &key, const double *absoluteTimes, std::size_t count, double *out)
{
    const std::shared_ptr<const TOPreparedCurve> curve = preparedCurveForKey(key);
    if (!curve) {
        std::fill(out, out + count, std::numeric_limits<double>::quiet_NaN());
        return;
    }
    curve->evaluate(absoluteTimes, count, out);
}

TCValue Automation::value(const QString &key, double absoluteTime)
{
    const std::shared_ptr<const TOPreparedCurve> curve = preparedCurveForKey(key);
    return curve ? curve->evaluate(absoluteTime) : TCValue();
}

// -------------------------------------------------------------------------------------------------
// Forced legato

TesselObjectList TOSortedByLocalStartReading(const TesselObjectList &points, std::vector<double> *starts)
{
    std::vector<double> own;
    own.reserve(points.size());
    bool ordered = true;
    for (const TesselObjectPtr &point : points) {
        const double start = TOReadReal(point->dictionary().find(u"start"));
        // Written as a negated <= so that a NaN start counts as out of order and goes through the
        // sort below.
        if (!own.empty() && !(own.back() <= start))
            ordered = false;
        own.push_back(start);
    }
    if (ordered) {
        if (starts)
            *starts = std::move(own);
        return points;
    }
    // Indices are sorted instead of points, so each start is read once and both results follow one
    // order: starts 2, 0, 1 give the order 1, 2, 0.
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    stableSortSafely(order, [&own](std::size_t a, std::size_t b) { return own[a] < own[b]; });
    TesselObjectList sorted;
    sorted.reserve(points.size());
    std::vector<double> sortedStarts;
    sortedStarts.reserve(points.size());
    for (std::size_t index : order) {
        sorted.push_back(points[index]);
        sortedStarts.push_back(own[index]);
    }
    if (starts)
        *starts = std::move(sortedStarts);
    return sorted;
}

void Automation::recomputeForcedLegato()
{
    std::vector<double> starts;
    TesselObjectList points = TOSortedByLocalStartReading(subObjects(), &starts);
    // When the earliest point starts after 0, a copy of it at 0 holds its value from the
    // beginning. The list is then read again, since the new child must take part in the gaps:
    // starts 1 and 3 become 0, 1, 3 with durations 1, 2, 0.
    if (!points.empty() && starts.front() > 0) {
        TesselObjectPtr first = points.front()->copyWithoutSubs();
        first->setStartToIntegerZero();
        addSubObject(first, false);
        points = TOSortedByLocalStartReading(subObjects(), &starts);
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double gap = i + 1 < points.size() ? std::max(starts[i + 1] - starts[i], 0.0) : 0.0;
        const TCValue *duration = points[i]->dictionary().find(u"duration");
        // Durations already within 1e-9 of the gap are not written, which spares needless changes
        // to the point.
        if (!duration || std::fabs(TOReadReal(*duration) - gap) > 1e-9)
            points[i]->setValueForKey(TCValue(gap), Keys::duration());
    }
}
