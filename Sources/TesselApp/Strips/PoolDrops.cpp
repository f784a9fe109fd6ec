/*
 * Decides where an object dropped from the pool lands in a strip, then carries the load out.
 * poolDropPlan turns a drop target into a layer to load, a new layer to create or a refusal, and
 * loadPoolDrop acts on that plan. Success is judged by looking at the layer after loadObject has
 * run. Loading into a new layer is a small transaction: it either registers one undo step or puts
 * the earlier strip back.
 */
#include "TesselApp/Strips/DocumentStrips.h"

#include "TesselApp/Document/ShownName.h"
#include "TesselApp/Document/TesselDocument.h"

using namespace ContainerTypes;

namespace {

// Accepts a null strip so that a strip lookup can be passed straight in. The result points into
// the strip's own list and must not be kept across changes to the layers.
const StripLayer *layerIn(const Strip *strip, const QString &layerID)
{
    if (strip == nullptr)
        return nullptr;
    for (const StripLayer &layer : strip->layers)
        if (layer.id == layerID)
            return &layer;
    return nullptr;
}

/// Turns undo registration off for its lifetime, so that no return path leaves it off.
class UndoRegistrationPause
{
public:
    explicit UndoRegistrationPause(TCUndoManager *manager)
        : m_manager(manager)
    {
        if (m_manager)
            m_manager->disableUndoRegistration();
    }
    ~UndoRegistrationPause()
    {
        if (m_manager)
            m_manager->enableUndoRegistration();
    }
    // A copy would enable registration a second time for a single disable.
    UndoRegistrationPause(const UndoRegistrationPause &) = delete;
    UndoRegistrationPause &operator=(const UndoRegistrationPause &) = delete;

private:
    // QPointer becomes null if the manager is destroyed during the pause, which is why the
    // destructor tests it again.
    QPointer<TCUndoManager> m_manager;
};

} // namespace

// A layer named by the target must exist in the strip. Without one, the stored active layer id is
// returned as it stands, so callers still have to look the layer up.
std::optional<std::pair<QString, QString>> DocumentStrips::poolDropLayer(const StripDropTarget &target) const
{
    const Strip *s = strip(target.stripID);
    if (s == nullptr)
        return std::nullopt;
    if (target.layerID) {
        if (layerIn(s, *target.layerID) == nullptr)
            return std::nullopt;
        return std::pair{s->id, *target.layerID};
    }
    if (!s->activeLayerID)
        return std::nullopt;
    return std::pair{s->id, *s->activeLayerID};
}

// Accepts more than a direct load: an object for which offersSeq2Auto holds counts too. The search
// for an empty layer in poolDropPlan is stricter and asks canLoad alone.
bool DocumentStrips::acceptsPoolDrop(const QString &objectID, const QString &stripID, const QString &layerID)
{
    const TesselObjectPtr object = objectByID(objectID);
    const StripLayer *layer = layerIn(strip(stripID), layerID);
    if (!object || layer == nullptr)
        return false;
    return canLoad(*object, layer->containerType) || offersSeq2Auto(*object, layer->containerType);
}

// Tries the choices in a fixed order: the layer named by the target, the active layer, the first
// empty layer that can load the object, then a new layer. A named layer is planned without asking
// whether it accepts the object. An empty result means that the strip or the named layer doesn't
// exist, which differs from a refusal.
std::optional<PoolDropPlan> DocumentStrips::poolDropPlan(const QString &objectID, const StripDropTarget &target)
{
    const Strip *s = strip(target.stripID);
    if (s == nullptr)
        return std::nullopt;
    if (target.layerID) {
        if (layerIn(s, *target.layerID) == nullptr)
            return std::nullopt;
        return PoolDropPlan(PoolDrop::Layer{s->id, *target.layerID});
    }
    // Planning continues on a copy because the non-const calls below get no chance to invalidate
    // it, as they might the pointer.
    const Strip copy = *s;
    std::optional<QString> active;
    if (copy.activeLayerID && layerIn(&copy, *copy.activeLayerID) != nullptr) {
        active = copy.activeLayerID;
        if (acceptsPoolDrop(objectID, copy.id, *active))
            return PoolDropPlan(PoolDrop::Layer{copy.id, *active});
    }
    // The refusal carries a layer id only if the active layer really exists; loadPoolDrop chooses
    // its response by that.
    const PoolDropPlan refused = PoolDrop::Refused{copy.id, active};
    const TesselObjectPtr object = objectByID(objectID);
    if (!object)
        return refused;
    for (const StripLayer &layer : copy.layers)
        if (!layer.objectID && canLoad(*object, layer.containerType))
            return PoolDropPlan(PoolDrop::Layer{copy.id, layer.id});
    const std::optional<QString> type = defaultContainerType(*object);
    if (!type)
        return refused;
    std::optional<QString> stripFamily;
    // The first layer that has a y axis family speaks for the whole strip.
    for (const StripLayer &layer : copy.layers)
        if ((stripFamily = yAxisFamily(layer.containerType)))
            break;
    const std::optional<QString> typeFamily = yAxisFamily(*type);
    // A new layer is ruled out only when both families are known and differ; an unknown family on
    // either side doesn't block it.
    if (!stripFamily || !typeFamily || *stripFamily == *typeFamily)
        return PoolDropPlan(PoolDrop::NewLayer{copy.id, *type});
    return refused;
}

bool DocumentStrips::loadIntoNewLayer(const QString &objectID, const QString &stripID, const QString &containerType)
{
    Strip *s = mutableStrip(stripID);
    if (s == nullptr)
        return false;
    // Both snapshots must be taken before the new layer is prepended, as they serve the undo step
    // and the rollback alike.
    const Strip before = *s;
    const std::optional<QString> previousActive = m_activeStripID;
    const StripLayer layer = makeLayer(containerType);
    s->layers.prepend(layer);
    s->activeLayerID = layer.id;
    emit stripsChanged();
    {
        // Keeps loadObject from registering undo steps of its own. The block ends the pause before
        // registerStripSwapUndo, whose registration would otherwise be dropped.
        const UndoRegistrationPause pause(m_document.undoManager);
        loadObject(objectID, stripID, layer.id);
    }
    // The strip is looked up again because loadObject may have changed the strips, leaving s
    // dangling.
    const Strip *after = strip(stripID);
    bool loaded = false;
    if (after != nullptr)
        for (const StripLayer &l : after->layers)
            loaded = loaded || (l.id == layer.id && l.objectID == objectID);
    if (loaded) {
        if (m_document.undoManager) {
            registerStripSwapUndo(stripID, before, previousActive, QStringLiteral("Load into New Layer"));
            m_document.undoManager->setActionName(QStringLiteral("Load into New Layer"));
        }
        return true;
    }
    // The load didn't take, so the empty layer goes away with the restored strip, and the
    // previously active strip is made active again.
    if (Strip *current = mutableStrip(stripID)) {
        *current = before;
        emit stripsChanged();
    }
    setActiveStripID(previousActive);
    structuralBumps();
    return false;
}

bool DocumentStrips::loadPoolDrop(const QString &objectID, const StripDropTarget &target)
{
    const std::optional<PoolDropPlan> plan = poolDropPlan(objectID, target);
    if (!plan)
        return false;
    if (const auto *layer = std::get_if<PoolDrop::Layer>(&*plan)) {
        loadObject(objectID, layer->stripID, layer->layerID);
        // The layer is fetched afresh and must now hold this object; that comparison, not
        // loadObject itself, supplies the result.
        const StripLayer *now = layerIn(strip(layer->stripID), layer->layerID);
        return now != nullptr && now->objectID == objectID;
    }
    if (const auto *newLayer = std::get_if<PoolDrop::NewLayer>(&*plan))
        return loadIntoNewLayer(objectID, newLayer->stripID, newLayer->containerType);
    const auto &refused = std::get<PoolDrop::Refused>(*plan);
    // With an active layer the refused drop still goes through loadObject, but the answer is false
    // whatever that call does. The notice below covers a strip without a usable active layer.
    if (refused.layerID) {
        loadObject(objectID, refused.stripID, *refused.layerID);
        return false;
    }
    const TesselObjectPtr object = objectByID(objectID);
    setNotice(QStringLiteral("\"") + (object ? shownName(*object) : QStringLiteral("Object"))
        + QStringLiteral("\" can't be loaded into this strip."));
    return false;
}
