/*
 * Turns a stored link record back into a ParameterLink and answers nullopt when the record is no
 * dictionary or lacks a text source id or source key.
 */
#include "TesselApp/Inspector/ParameterLink.h"

std::optional<ParameterLink> ParameterLink::forObject(const TesselObject &object, const QString &key)
{
    const TCValue value = object.valueForKey(key + QStringLiteral("Link"));
    if (!value.isDictionary())
        return std::nullopt;
    const TCValue sourceID = value.value(u"sourceID");
    const TCValue sourceKey = value.value(u"sourceKey");
    if (!sourceID.isText() || !sourceKey.isText())
        return std::nullopt;
    ParameterLink link;
    link.sourceID = sourceID.text();
    link.sourceKey = sourceKey.text();
    const TCValue transfer = value.value(u"transfer");
    if (transfer.isText())
        link.transfer = transfer.text();
    // `mode` keeps its additive default, since nothing here reads it from the record.
    return link;
}
