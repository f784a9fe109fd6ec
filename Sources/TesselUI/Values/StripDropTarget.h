#pragma once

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
    friend bool operator==(const StripDropTarget &, const StripDropTarget &) = default;
};
