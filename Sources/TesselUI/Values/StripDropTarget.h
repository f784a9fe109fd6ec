#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

#include <optional>

/// Where a pool object would land: a layer of a strip (`layerID` present) or a strip as a whole.
struct StripDropTarget
{
    QString stripID;
    std::optional<QString> layerID;

    static StripDropTarget layer(const QString &stripID, const QString &layerID) { return {stripID, layerID}; }
    static StripDropTarget strip(const QString &stripID) { return {stripID, std::nullopt}; }
    bool isLayer() const { return layerID.has_value(); }
    /// "layer(strip: S, layer: L)" or "strip(S)", for logs.
    QString description() const
    {
        return layerID ? QStringLiteral("layer(strip: %1, layer: %2)").arg(stripID, *layerID)
                       : QStringLiteral("strip(%1)").arg(stripID);
    }
    friend bool operator==(const StripDropTarget &, const StripDropTarget &) = default;
    /// The alternative first (0 for a layer, 1 for a strip), then its ids.
    friend size_t qHash(const StripDropTarget &target, size_t seed = 0) noexcept
    {
        seed = qHashMulti(seed, target.layerID ? 0 : 1, target.stripID);
        return target.layerID ? qHashMulti(seed, *target.layerID) : seed;
    }
};
