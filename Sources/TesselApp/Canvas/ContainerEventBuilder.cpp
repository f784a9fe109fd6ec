#include "TesselApp/Canvas/ContainerEventBuilder.h"

#include "Values/HexColour.h"

#include <TesselCore/TCValue.h>

namespace ContainerEventBuilder {

namespace {
double numberOr(const TCValue &value, double fallback)
{
    return isNumber(value) ? value.realValue() : fallback;
}
} // namespace

ContainerEvent event(const TesselObject &object, QStringView valueKey)
{
    ContainerEvent card;
    card.id = object.uuid();
    card.start = numberOr(object.valueForKey(u"start"), 0);
    card.duration = numberOr(object.valueForKey(u"duration"), 0);
    card.value = numberOr(object.valueForKey(valueKey), ContainerEvent::missingValueDefault(valueKey));
    card.childCount = static_cast<qint64>(object.subObjectsCount());
    card.isFolded = card.childCount != 0;
    const TCValue colour = object.valueForKey(u"colour");
    if (colour.isText())
        card.tint = HexColour::fromHex(colour.textView());
    const TCValue muted = object.valueForKey(u"muted");
    card.muted = isNumber(muted) && muted.boolValue();
    card.locked = object.isEffectivelyLocked();
    return card;
}

ContainerEvents events(const TesselObject &parent, QStringView valueKey)
{
    const TesselObjectList &children = parent.subObjects();
    ContainerEvents cards;
    cards.reserve(qsizetype(children.size()));
    for (const TesselObjectPtr &child : children)
        cards.append(event(*child, valueKey));
    return cards;
}

} // namespace ContainerEventBuilder
