/*
 * Builds an automation curve by pairing two parallel number arrays by index; the event overload
 * hands its values to the dictionary one, so both accept and refuse the same input.
 */
#include "TesselPlayback/TesselAutomationPoint.h"

#include <TesselPluginAPI/Playback/PlayableEvent.h>

namespace {

std::optional<std::vector<double>> numbers(const TCDictionary &values, const QString &key)
{
    const TCValue *value = values.find(key);
    if (value == nullptr || !value->isArray())
        return std::nullopt;
    std::vector<double> list;
    for (const TCValue &entry : value->array()) {
        // One entry that is not a number rejects the whole array: skipping it would shift the
        // later entries and pair offsets with the wrong values.
        if (!entry.isNumber())
            return std::nullopt;
        list.push_back(entry.realValue());
    }
    return list;
}

} // namespace

std::optional<std::vector<TesselAutomationPoint>> tesselAutomationPoints(const TCDictionary &values, const QString &key)
{
    const std::optional<std::vector<double>> offsets = numbers(values, key + QStringLiteral("Offsets"));
    const std::optional<std::vector<double>> points = numbers(values, key + QStringLiteral("Points"));
    // Testing only the offsets for emptiness is enough, as equal sizes make the points non-empty
    // too.
    if (!offsets || !points || offsets->empty() || offsets->size() != points->size())
        return std::nullopt;
    std::vector<TesselAutomationPoint> result;
    result.reserve(offsets->size());
    for (std::size_t i = 0; i < offsets->size(); ++i)
        result.push_back({(*offsets)[i], (*points)[i]});
    return result;
}

std::optional<std::vector<TesselAutomationPoint>> tesselAutomationPoints(const PlayableEvent &event, const QString &key)
{
    return tesselAutomationPoints(event.values(), key);
}
