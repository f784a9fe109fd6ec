/*
 * Fills in the values that a child view's plug-in wants its objects to have, leaving values
 * already set alone. One entry point handles the children of an object shown as a single layer
 * type; the other handles given events for each layer type that shows their sequence. Both look up
 * the plug-in by type and pass it to the same recursive writer, whose result says whether anything
 * was written.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/ContainerTypes.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselPluginAPI/Plugins/TesselPluginProtocols.h>

std::optional<TCDictionary> DocumentPool::childViewConfiguration(const QString &containerType) const
{
    if (containerType != u"KLV")
        return std::nullopt;
    return m_document.csound().csoundPatch().klvConfiguration();
}

std::shared_ptr<TesselChildViewPlugin> DocumentPool::childViewPlugin(const QString &type) const
{
    // Off the main thread no plug-in is given, so the callers there write nothing and return
    // false.
    if (!ContainerTypes::isMainThread())
        return nullptr;
    // An entry in the testing table wins over the loaded plug-in of that type, even when the entry
    // is null.
    if (const auto found = childViewPluginsForTesting.constFind(type); found != childViewPluginsForTesting.cend())
        return *found;
    return ChildViewPluginLoader::shared().plugins.value(type);
}

bool DocumentPool::writeChildViewDefaults(
    const TesselObjectList &objects, TesselChildViewPlugin &plugin, const std::optional<TCDictionary> &configuration)
{
    bool wrote = false;
    for (const TesselObjectPtr &object : objects) {
        if (!object)
            continue;
        // Everything beneath a locked object is locked as well, so its subtree is left whole.
        if (object->isEffectivelyLocked())
            continue;
        // The recursive call stands left of the ||, so it runs even after something has been
        // written; the other way round, later subtrees would be skipped.
        if (object->isFolded())
            wrote = writeChildViewDefaults(object->subObjects(), plugin, configuration) || wrote;
        // A plug-in without defaults answers none: nothing is written.
        const std::optional<TCDictionary> defaults = plugin.defaultValuesForObject(object, configuration);
        if (!defaults)
            continue;
        for (const TCDictionaryEntry &entry : *defaults) {
            // Only null values are filled, so a second run with the same defaults finds nothing to
            // write.
            if (!object->valueForKey(entry.key.view()).isNull())
                continue;
            // The deep copy gives each object nested values of its own instead of sharing those in
            // the plug-in's defaults.
            object->setValueForKey(entry.value.deepCopy(), entry.key);
            wrote = true;
        }
    }
    return wrote;
}

bool DocumentPool::prepareChildViewDefaults(const TesselObjectPtr &object, const std::optional<QString> &layerType,
    std::shared_ptr<TesselChildViewPlugin> plugin)
{
    if (!object || !layerType)
        return false;
    if (!plugin)
        plugin = childViewPlugin(*layerType);
    if (!plugin)
        return false;
    // Starts at the children; the object itself receives no defaults.
    const bool wrote = writeChildViewDefaults(object->subObjects(), *plugin, childViewConfiguration(*layerType));
    if (wrote) {
        treeRefresh();
        valueRefresh();
    }
    return wrote;
}

// Works on the events themselves and does not refresh: the caller learns from the result whether a
// refresh is due.
bool DocumentPool::prepareChildViewDefaults(const TesselObjectList &events, const TesselObjectPtr &sequence)
{
    if (!sequence || events.empty())
        return false;
    const QString sequenceID = sequence->uuid();
    QSet<QString> handled;
    bool wrote = false;
    // Strips then layers in order: the earlier layer's type writes first, so it wins on keys that
    // two types both supply.
    for (const Strip &strip : m_document.strips().strips())
        for (const StripLayer &layer : strip.layers) {
            if (layer.objectID != sequenceID || handled.contains(layer.containerType))
                continue;
            // Noted before the plug-in lookup, so a type shown by several layers is tried once,
            // with or without a plug-in.
            handled.insert(layer.containerType);
            const std::shared_ptr<TesselChildViewPlugin> plugin = childViewPlugin(layer.containerType);
            if (!plugin)
                continue;
            wrote = writeChildViewDefaults(events, *plugin, childViewConfiguration(layer.containerType)) || wrote;
        }
    return wrote;
}
