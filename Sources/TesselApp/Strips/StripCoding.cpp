#include "TesselApp/Strips/StripCoding.h"

#include "TesselApp/Strips/Strip.h"

#include <TesselCore/TCPropertyList.h>

namespace {

/// A strip that reads: the stand-in beside which a stored key is tried alone.
TCDictionary readableStrip()
{
    Strip s;
    s.id = QStringLiteral("A");
    return s.toValue().dictionary();
}

// A missing required key is its own answer, while a missing optional one is skipped.
std::optional<QString> faultyKey(const TCDictionary &stored)
{
    static const QStringList required{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("layers"),
        QStringLiteral("height"), QStringLiteral("showGrid"), QStringLiteral("muted"), QStringLiteral("solo")};
    for (const QString &key : Strip::codingKeys()) {
        const TCValue *value = stored.find(key);
        if (value == nullptr) {
            if (required.contains(key))
                return key;
            continue;
        }
        TCDictionary probe = readableStrip();
        probe.insert(TCKey(key), *value);
        if (!Strip::fromValue(TCValue(std::move(probe))))
            return key;
    }
    // Each key reads by itself, so firstFault gives the position without a key.
    return std::nullopt;
}

} // namespace

namespace StripCoding {

std::optional<QString> firstFault(const QByteArray &sessionRecord)
{
    const TCValue record = TCPropertyList::read(sessionRecord);
    const TCValue *strips = record.isDictionary() ? record.dictionary().find(u"strips") : nullptr;
    if (strips == nullptr || !strips->isArray())
        return QStringLiteral("no strips");
    qsizetype position = 0;
    for (const TCValue &value : strips->array()) {
        ++position;
        if (Strip::fromValue(value))
            continue;
        // A list entry that is no dictionary has no keys to try and is reported as, say, "strip
        // 3".
        const std::optional<QString> key = value.isDictionary() ? faultyKey(value.dictionary()) : std::nullopt;
        return QStringLiteral("strip %1").arg(position) + (key ? QStringLiteral(", key \"%1\"").arg(*key) : QString());
    }
    return std::nullopt;
}

} // namespace StripCoding
