/*
 * Converts between velocity and dB on a linear scale, and moves integer keys shared by many
 * children up to their parent. The two conversions are inverse to each other within the range, and
 * rounding absorbs small floating-point errors on the way back.
 */
#include "TesselPlugins/Interchange/TesselMIDIVelocity.h"

#include "TesselPlugins/Conventions/TesselNumericPreferences.h"

#include <algorithm>
#include <cmath>
#include <map>

TesselMIDIVelocityRange TesselMIDIVelocityRange::fromPreferences()
{
    const double floorDB = TesselNumericPreferences::valueOr(QStringLiteral("pref.midiVelocityFloorDB"), -80);
    const double ceilingDB = TesselNumericPreferences::valueOr(QStringLiteral("pref.midiVelocityCeilingDB"), 0);
    // The strict comparison also keeps the divisor in velocityForDecibels from being zero.
    if (!std::isfinite(floorDB) || !std::isfinite(ceilingDB) || !(floorDB < ceilingDB))
        return {};
    return {floorDB, ceilingDB};
}

double TesselMIDIVelocityRange::decibelsForVelocity(double velocity) const
{
    return floorDB + (velocity - 1) / 126.0 * (ceilingDB - floorDB);
}

qint64 TesselMIDIVelocityRange::velocityForDecibels(double decibels) const
{
    // With -80 and 0, -40 dB gives 0.5 * 126 = 63 and so velocity 64; 10 dB is cut to 126 and
    // gives 127.
    const double scaled = std::round((decibels - floorDB) / (ceilingDB - floorDB) * 126.0);
    // NaN fails both comparisons and takes the low end.
    const double clamped = scaled >= 0 ? std::min(scaled, 126.0) : 0.0;
    return qint64(clamped) + 1;
}

void TOHoistIntegerKey(const TesselObjectPtr &parent, const TesselObjectList &children, const QString &key,
    const std::function<qint64(const TesselObject &)> &valueOf)
{
    if (children.empty())
        return;
    std::vector<qint64> values;
    values.reserve(children.size());
    std::map<qint64, std::size_t> counts;
    for (const TesselObjectPtr &child : children) {
        values.push_back(valueOf(*child));
        ++counts[values.back()];
    }
    qint64 best = 0;
    std::size_t bestCount = 0;
    bool shared = false;
    for (const auto &[value, count] : counts) {
        if (count > bestCount) {
            best = value;
            bestCount = count;
            // A higher count cancels a tie found among lower ones.
            shared = false;
        } else if (count == bestCount) {
            shared = true;
        }
    }
    const TCKey tcKey(key);
    // Values 0, 0, 1, 1 tie, so each child gets its own and the parent is not touched.
    if (shared) {
        for (std::size_t i = 0; i < children.size(); ++i)
            children[i]->setValueForKey(TCValue(values[i]), tcKey);
        return;
    }
    parent->setValueForKey(TCValue(best), tcKey);
    for (std::size_t i = 0; i < children.size(); ++i) {
        // A key left from before is removed, so that the parent's value is the only copy.
        if (values[i] == best)
            children[i]->removeObjectForKey(tcKey);
        else
            children[i]->setValueForKey(TCValue(values[i]), tcKey);
    }
}
