#include "TesselApp/Inspector/ParameterLinkWriting.h"

namespace ParameterLinkWriting {

void setParameterLink(TesselObject &object, const QString &key, const std::optional<ParameterLink> &link)
{
    const TCKey linkKey(key + QStringLiteral("Link"));
    if (!link) {
        object.removeObjectForKey(linkKey);
        return;
    }
    TCDictionary record{{TCKey("sourceID"), TCValue(link->sourceID)}, {TCKey("sourceKey"), TCValue(link->sourceKey)}};
    if (link->transfer && !link->transfer->isEmpty())
        record.insert(TCKey("transfer"), TCValue(*link->transfer));
    object.setValueForKey(TCValue(std::move(record)), linkKey);
}

bool hasParameterLink(const TesselObject &object, const QString &key)
{
    return object.hasValueForKey(key + QStringLiteral("Link"));
}

} // namespace ParameterLinkWriting
