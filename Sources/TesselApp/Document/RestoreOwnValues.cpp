#include "TesselApp/Document/TesselDocument.h"

void TesselDocument::restoreOwnValues(
    TesselObject &object, const TCDictionary &saved, std::optional<double> latestChildEnd)
{
    // A snapshot of the argument: the writes below notify observers, which must not change what
    // is being read.
    const TCDictionary values = saved;
    TCDictionary form = values;
    form.remove(u"subObjects");
    // Always the base kind: it reads every saved key under its current name and adds the initial
    // keys of a new object, which are kept when the snapshot lacks them.
    const TesselObjectPtr probe = TesselObject::makeFromXMLDictionary<TesselObject>(form);
    const TCDictionary kept = probe->dictionary();

    const QStringList liveKeys = object.dictionary().keys();
    for (const QString &key : liveKeys) {
        if (key == u"subObjects")
            continue;
        const TCValue *value = kept.find(key);
        if (value == nullptr || value->isNull())
            object.removeObjectForKey(TCKey(key));
    }

    // Every saved value is put back as it was saved: neither rescaling the restored children nor
    // deriving pitch keys from each other, so the result does not depend on the order of the keys.
    for (const TCDictionaryEntry &entry : values) {
        if (entry.key.matches(u"subObjects") || entry.key.matches(u"id") || entry.key.matches(u"type"))
            continue;
        object.restoreValueForKey(entry.value, entry.key);
    }
    if (latestChildEnd)
        object.updateDurationTo(*latestChildEnd);
    else
        object.update();
}
