#pragma once

#include "TesselCore/ObjectModel/TOPreparedCurve.h"
#include "TesselCore/ObjectModel/TesselObject.h"

#include <QtCore/QHash>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/// A document object whose children are the breakpoints of curves over time: every numeric key of
/// the points (but timing and progression keys) is a curve of its own.
///
/// Prepared curves are built only on the thread that owns the tree (the one that made the
/// automation, or the last one that called `adoptOwningThread`), since building reads the live
/// points. Other threads take the stored curve as it is, without checking whether it is stale
/// (that would read live values too); with none stored they answer no values.
class Automation : public TesselObject
{
public:
    using TesselObject::TesselObject;

    QString getType() const override { return QStringLiteral("Automation"); }

    /// One answer per time (numbers as reals, text read leniently): a number, or null.
    TCArray values(const QString &key, const TCArray &absoluteTimes);
    /// The same over doubles, NaN where the curve has no value.
    void values(const QString &key, const double *absoluteTimes, std::size_t count, double *out);
    /// One time; null where the curve has no value.
    TCValue value(const QString &key, double absoluteTime);

    /// The cached curve of the key, rebuilt first when stale (on the owning thread only).
    std::shared_ptr<const TOPreparedCurve> preparedCurveForKey(const QString &key);
    /// Makes the points legato: a point at time 0, each duration the gap to the next point.
    void recomputeForcedLegato();

    /// Makes the calling thread the one that owns the tree (for a detached tree handed to a worker).
    void adoptOwningThread() { m_owningThread.store(std::this_thread::get_id(), std::memory_order_relaxed); }
    bool isOnOwningThread() const
    {
        return m_owningThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    static QString progressionKeyPrefixForValueKey(const QString &valueKey);
    /// The point's value under prefix + field ("Exp" or "Shape"); "pan" falls back to "auto".
    static TCValue progressionValueOn(const TesselObject &point, const QString &field, const QString &valueKey);
    static double easedT(double t, const TesselObject &point, const QString &valueKey);
    static QStringList shapeNames();
    /// Exponent not above 0 (or NaN) counts as 0.001; below 1 the curve of the reciprocal is
    /// mirrored; "sCurve" is the s-shape, every other shape the power curve.
    static double easedFractionAt(double t, const TCValue &shape, double exponent);
    static double easedFraction(double t, bool sCurve, double exponent);
    static bool isSCurveShape(const TCValue &shape);

private:
    std::shared_ptr<const TOPreparedCurve> buildCurve(const QString &key, double base, std::uint64_t revision) const;

    std::atomic<std::thread::id> m_owningThread{std::this_thread::get_id()};
    std::mutex m_cacheLock;
    QHash<QString, std::shared_ptr<const TOPreparedCurve>> m_curves;
};

/// The points in ascending order of their own "start" (missing = 0), equal starts in list order,
/// and their starts in that order.
TesselObjectList TOSortedByLocalStartReading(const TesselObjectList &points, std::vector<double> *starts);
