#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QString>

#include <vector>

/// Which leaf events of a sequence carry a value for a key at a given time. Each leaf is clipped
/// to the windows of its ancestors; span ends are exclusive.
class TesselLeafSpans
{
public:
    TesselLeafSpans(const TesselObjectPtr &sequence, const QString &key);

    /// The values of the recorded spans with from <= t < to, in recording order.
    std::vector<TCValue> valuesAtTime(double t) const;

    const std::vector<double> &starts() const { return m_starts; }
    const std::vector<double> &ends() const { return m_ends; }
    const std::vector<TCValue> &values() const { return m_values; }

private:
    void collect(const TesselObjectPtr &sequence, double from, double to, const QString &key);

    std::vector<double> m_starts;
    std::vector<double> m_ends;
    std::vector<TCValue> m_values;
};
