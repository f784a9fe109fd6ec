#include "TesselApp/Canvas/ContainerEventBuilder.h"

#include "Values/HexColour.h"

#include <TesselCore/ObjectModel/TOKeys.h>
#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCNumberFormatting.h>
#include <TesselCore/TCParallelChunks.h>
#include <TesselCore/TCValue.h>

#include <iterator>

namespace ContainerEventBuilder {

namespace {

double numberOr(const TCValue *value, double fallback)
{
    return value && isNumber(*value) ? value->realValue() : fallback;
}

/// The stored values a card reads, null where the key is missing.
struct Found
{
    const TCValue *id = nullptr;
    const TCValue *start = nullptr;
    const TCValue *duration = nullptr;
    const TCValue *colour = nullptr;
    const TCValue *muted = nullptr;
    const TCValue *locked = nullptr;
    const TCValue *value = nullptr;
};

/// What `findKey` finds for each key (the value key when given). An event's few keys are found in
/// one pass, since most cards miss some of them and each miss would be a whole search; a dictionary
/// large enough for a hashed index is asked key by key.
Found find(const TCDictionary &values, const TCKey *valueKey)
{
    Found found;
    if (values.size() > TCDictionary::HashedIndexThreshold) {
        found.id = values.findKey(TOKeys::id());
        found.start = values.findKey(TOKeys::start());
        found.duration = values.findKey(TOKeys::duration());
        found.colour = values.findKey(TOKeys::colour());
        found.muted = values.findKey(TOKeys::muted());
        found.locked = values.findKey(TOKeys::locked());
        found.value = valueKey ? values.findKey(*valueKey) : nullptr;
        return found;
    }
    const TCKey *const keys[] = {&TOKeys::id(), &TOKeys::start(), &TOKeys::duration(), &TOKeys::colour(),
        &TOKeys::muted(), &TOKeys::locked(), valueKey ? valueKey : &TOKeys::id()};
    const TCValue **const into[]
        = {&found.id, &found.start, &found.duration, &found.colour, &found.muted, &found.locked, &found.value};
    constexpr int keyCount = int(std::size(keys));
    const int count = valueKey ? keyCount : keyCount - 1;
    size_t hashes[keyCount];
    for (int k = 0; k < count; ++k)
        hashes[k] = keys[k]->hash();
    for (const TCDictionaryEntry &entry : values) {
        const size_t hash = entry.key.hash();
        // No break: the value key may be one of the others.
        for (int k = 0; k < count; ++k) {
            if (hash == hashes[k] && entry.key == *keys[k])
                *into[k] = &entry.value;
        }
    }
    return found;
}

/// Every field but the value and the lock.
void fill(ContainerEvent &card, const TesselObject &object, const Found &found)
{
    if (found.id)
        card.id = found.id->text();
    card.start = numberOr(found.start, 0);
    card.duration = numberOr(found.duration, 0);
    card.childCount = static_cast<qint64>(object.subObjectsCount());
    card.isFolded = card.childCount != 0;
    if (found.colour && found.colour->isText())
        card.tint = HexColour::fromHex(found.colour->textView());
    card.muted = found.muted && isNumber(*found.muted) && found.muted->boolValue();
}

} // namespace

CardReader::CardReader(QStringView valueKey)
    : m_missingValue(ContainerEvent::missingValueDefault(valueKey))
{
    // The keys `TesselObject::valueForKey` answers without the stored value, or converts.
    const bool served = valueKey.isEmpty() || valueKey == u"dictionary" || valueKey == u"isFolded"
        || valueKey == u"object" || valueKey == u"superObject" || valueKey == u"subObjects";
    if (served) {
        m_valueKeyText = valueKey.toString();
        return;
    }
    m_valueKey = TCKey(valueKey);
    m_reading = valueKey == u"frequency" || valueKey == u"frequencyB" ? Reading::textAsNumber : Reading::stored;
}

const TCKey *CardReader::storedValueKey() const
{
    return m_reading == Reading::general ? nullptr : &m_valueKey;
}

double CardReader::value(const TesselObject &object, const TCValue *stored) const
{
    switch (m_reading) {
    case Reading::stored:
        return numberOr(stored, m_missingValue);
    case Reading::textAsNumber: {
        if (stored && stored->isText())
            return TCLenientDouble(stored->textView());
        return numberOr(stored, m_missingValue);
    }
    case Reading::general:
        break;
    }
    const TCValue read = object.valueForKey(m_valueKeyText);
    return numberOr(&read, m_missingValue);
}

ContainerEvent CardReader::event(const TesselObject &object) const
{
    ContainerEvent card;
    const Found found = find(object.dictionary(), storedValueKey());
    fill(card, object, found);
    card.value = value(object, found.value);
    card.locked = object.isEffectivelyLocked();
    return card;
}

ContainerEvent CardReader::eventOfChild(const TesselObject &child, bool parentLocked) const
{
    ContainerEvent card;
    const Found found = find(child.dictionary(), storedValueKey());
    fill(card, child, found);
    card.value = value(child, found.value);
    card.locked = parentLocked || TOReadBool(found.locked);
    return card;
}

ContainerEvents CardReader::events(const TesselObject &parent) const
{
    const TesselObjectList &children = parent.subObjects();
    const bool parentLocked = parent.isEffectivelyLocked();
    const TCKey *const valueKey = storedValueKey();
    ContainerEvents cards;
    cards.reserve(qsizetype(children.size()));
    TCParallelTouch(cards.data(), children.size() * sizeof(ContainerEvent));
    cards.resize(qsizetype(children.size()));
    ContainerEvent *const made = cards.data();
    const auto make = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const TesselObject &child = *children[i];
            ContainerEvent &card = made[i];
            const Found found = find(child.dictionary(), valueKey);
            fill(card, child, found);
            card.value = value(child, found.value);
            // A child always names the parent that lists it; the walk up stays for one that does not.
            card.locked = TOReadBool(found.locked)
                || (child.superObject().get() == &parent ? parentLocked : child.isEffectivelyLocked());
        }
    };
    // Each card reads its own child's stored values alone: a large sequence's are made on several
    // threads while this one waits for them, so nothing edits the children meanwhile. A key the
    // object answers itself may reach beyond the child, so it is read here alone.
    if (m_reading == Reading::general)
        make(0, children.size());
    else
        TCParallelPass(children.size(), make);
    return cards;
}

ContainerEvent event(const TesselObject &object, QStringView valueKey)
{
    ContainerEvent card;
    fill(card, object, find(object.dictionary(), nullptr));
    const TCValue read = object.valueForKey(valueKey);
    card.value = numberOr(&read, ContainerEvent::missingValueDefault(valueKey));
    card.locked = object.isEffectivelyLocked();
    return card;
}

ContainerEvents events(const TesselObject &parent, QStringView valueKey)
{
    return CardReader(valueKey).events(parent);
}

} // namespace ContainerEventBuilder
