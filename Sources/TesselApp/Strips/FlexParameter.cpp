/*
 * Lets a strip whose layers all have flexible types choose the parameter its value axis shows.
 * Choices and captions come from the flexible candidates' rows in the container type table, while
 * the grouped suggestions come from the parameter repertoire. applyFlexParameter changes the strip
 * and fills in missing values on the loaded objects' children, but registers no undo.
 * setFlexParameter takes copies first, calls it and turns the difference into one undo step.
 */
#include "TesselApp/Strips/DocumentStrips.h"

#include "TesselApp/Document/TesselDocument.h"

#include "Values/InspectorBlanks.h"

#include <TesselCore/ObjectModel/TOStructuralKeys.h>

using namespace ContainerTypes;

namespace {

const QSet<QString> &excludedKeys()
{
    static const QSet<QString> keys{QStringLiteral("volume"), QStringLiteral("cent"), QStringLiteral("pitchF"),
        QStringLiteral("frequency"), QStringLiteral("opacity"), QStringLiteral("positionY"), QStringLiteral("start"),
        QStringLiteral("pan"), QStringLiteral("pitch"), QStringLiteral("frequencyB")};
    return keys;
}

// Also true for a strip without layers, so an empty strip can be given a parameter.
bool allLayersFlexible(const Strip &strip)
{
    for (const StripLayer &layer : strip.layers)
        if (!isFlexibleContainerType(layer.containerType))
            return false;
    return true;
}

} // namespace

QStringList DocumentStrips::flexParameterChoices()
{
    QStringList keys;
    for (const QString &candidate : flexibleAxisCandidates())
        keys.append(containerTypeSpecs().value(candidate).valueKey);
    return keys;
}

QList<InspectorKeySuggestionGroup> DocumentStrips::flexParameterSuggestionGroups(const QString &stripID) const
{
    const Strip *s = strip(stripID);
    // A strip without a key counts as "volume"; that key is excluded below, so no suggestion is
    // then marked as current.
    const QString current = s != nullptr && s->flexParameterKey ? *s->flexParameterKey : QStringLiteral("volume");
    QList<InspectorKeySuggestionGroup> groups;
    if (!parameterRepertoire)
        return groups;
    for (const auto &[group, entries] : parameterRepertoire->grouped()) {
        InspectorKeySuggestionGroup out{group, {}};
        for (const RepertoireEntry &entry : entries)
            if (entry.automatable && !excludedKeys().contains(entry.key) && !TOStructuralKeys().contains(entry.key))
                out.suggestions.append({entry.key, QString(), entry.detail, entry.key == current});
        if (!out.suggestions.isEmpty())
            groups.append(out);
    }
    return groups;
}

std::optional<QString> DocumentStrips::flexParameterCaption(const QString &stripID) const
{
    const Strip *s = strip(stripID);
    if (s == nullptr || !allLayersFlexible(*s))
        return std::nullopt;
    // Looks the resolved key up among the candidates in their order and returns the first type
    // name with that key; a key that belongs to no candidate is its own caption.
    const QString key = resolvedContainerTypeSpec(stripID).valueKey;
    for (const QString &candidate : flexibleAxisCandidates())
        if (containerTypeSpecs().value(candidate).valueKey == key)
            return candidate;
    return key;
}

void DocumentStrips::applyFlexParameter(const QString &stripID, const QString &givenKey)
{
    const QString key = InspectorBlanks::trimmed(givenKey);
    Strip *s = mutableStrip(stripID);
    if (key.isEmpty() || s == nullptr || !allLayersFlexible(*s))
        return;
    if (TOStructuralKeys().contains(key)) {
        setNotice(QStringLiteral("\"") + key + QStringLiteral("\" can't be shown on a strip axis."));
        return;
    }
    // The value window is measured in the old parameter's units, so it goes when the key changes;
    // setting the same key again keeps it.
    if (s->flexParameterKey != key)
        s->valueWindow.reset();
    s->flexParameterKey = key;
    // The loop below runs over a copy, so it stays valid even if a handler of stripsChanged alters
    // the strips.
    const QList<StripLayer> layers = s->layers;
    emit stripsChanged();
    for (const StripLayer &layer : layers) {
        if (!layer.objectID)
            continue;
        const TesselObjectPtr object = objectByID(*layer.objectID);
        if (!object)
            continue;
        // Only direct children without the key get a value, 100 for "opacity" and 0 otherwise;
        // values already there stay.
        for (const TesselObjectPtr &child : object->subObjects())
            if (!child->hasValueForKey(key))
                child->setValueForKey(TCValue(key == u"opacity" ? 100.0 : 0.0), TCKey(key));
    }
    structuralBumps();
}

void DocumentStrips::setFlexParameter(const QString &stripID, const QString &key)
{
    const Strip *s = strip(stripID);
    if (s == nullptr)
        return;
    // Copied by value, since the pointer leads into the list that applyFlexParameter edits in
    // place.
    const Strip before = *s;
    const LayerObjectSnapshots objects = layerObjectSnapshots(stripID);
    applyFlexParameter(stripID, key);
    const Strip *after = strip(stripID);
    // A refused key leaves the strip equal to its copy, and then no undo step is registered.
    if (after == nullptr || *after == before)
        return;
    registerStripAndObjectsUndo(stripID, before, objects, QStringLiteral("Set Strip Parameter"));
}
