/*
 * Converts an output setup to and from the dictionary value it is stored as. Reading is all or
 * nothing: a missing or mistyped required entry, or one bad routing element, yields no setup
 * rather than a partly filled one.
 */
#include "TesselApp/Playback/OutputSetup.h"

#include "TesselApp/Document/SessionValueReading.h"

TCValue OutputSetup::toValue() const
{
    TCDictionary record;
    record.insert(TCKey("channels"), TCValue(static_cast<long long>(channels)));
    record.insert(TCKey("ring"), TCValue(ring));
    // An absent routing writes no entry, while an empty one writes an empty list, so the two stay
    // distinct when read back.
    if (routing) {
        TCArray list;
        for (const qint64 channel : *routing)
            list.append(TCValue(static_cast<long long>(channel)));
        record.insert(TCKey("routing"), TCValue(std::move(list)));
    }
    return TCValue(std::move(record));
}

std::optional<OutputSetup> OutputSetup::fromValue(const TCValue &value)
{
    using namespace SessionValueReading;
    if (!value.isDictionary())
        return std::nullopt;
    const TCDictionary &record = value.dictionary();
    OutputSetup setup;
    if (!required(record, u"channels", setup.channels, readInteger) || !required(record, u"ring", setup.ring, readFlag))
        return std::nullopt;
    // A record without this entry is still valid and leaves the routing unset.
    if (const TCValue *routing = record.find(u"routing")) {
        if (!routing->isArray())
            return std::nullopt;
        QList<qint64> channels;
        for (const TCValue &channel : routing->array()) {
            qint64 number = 0;
            if (!readInteger(channel, number))
                return std::nullopt;
            channels.append(number);
        }
        setup.routing = std::move(channels);
    }
    return setup;
}
