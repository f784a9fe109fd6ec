/*
 * Keeps a recipe's output in memory between passes, so that a repeated key gets its earlier object
 * back. leafForKey marks the key as touched and places an alias in the role, while the real object
 * is held in a separate table by its id. finishRole then drops the leaves whose keys were not
 * touched and clears the marks. Aliases and marks are kept per role id, so finishing one role
 * leaves the others alone.
 */
#include "TesselBasicRecipeContext.h"

#include "Recipe.h"

#include <vector>

TesselBasicRecipeContext::TesselBasicRecipeContext()
    : m_jelly(TesselObject::make<AliasSequence>())
{ }

TesselBasicRecipeContext::~TesselBasicRecipeContext() = default;

AliasSequencePtr TesselBasicRecipeContext::roleNamed(const QString &name, const AliasSequencePtr &parent)
{
    const AliasSequencePtr &under = parent ? parent : m_jelly;
    const TCValue wanted(name);
    for (const TesselObjectPtr &child : under->subObjects()) {
        // Children that are not sequences are passed over, even when they carry the wanted name.
        auto role = std::dynamic_pointer_cast<AliasSequence>(child);
        if (role && role->valueForKey(u"name") == wanted)
            return role;
    }
    AliasSequencePtr role = TesselObject::make<AliasSequence>();
    role->setValueForKey(wanted, TCKey(u"name"));
    under->addSubObject(role, false);
    return role;
}

TesselObjectPtr TesselBasicRecipeContext::leafForKey(const TCValue &key, const AliasSequencePtr &role)
{
    if (!role)
        return nullptr;
    const QString roleId = role->uuid();
    AliasesByKey &aliases = m_keyToAlias[roleId];
    // Marked before the lookup, so that reused and new leaves alike survive the next finishRole.
    m_touchedThisPass[roleId].insert(key);

    auto found = aliases.find(key);
    if (found != aliases.end()) {
        const std::shared_ptr<Alias> &alias = found->second;
        if (TesselObjectPtr object = m_realObjects.value(alias->targetID().text()))
            return object;
        // The alias outlived its object: it would stand for nothing in the role.
        role->removeSubObject(alias, false);
        // Erased only after the removal above, because alias is a reference into this entry.
        aliases.erase(found);
    }

    TesselObjectPtr object = TesselObject::make();
    const QString objectId = object->uuid();
    m_realObjects.insert(objectId, object);
    std::shared_ptr<Alias> alias = TesselObject::make<Alias>();
    alias->setTargetID(TCValue(objectId));
    alias->setValueForKey(key, TCKey(u"recipeKey"));
    role->addSubObject(alias, false);
    aliases.insert_or_assign(key, alias);
    return object;
}

void TesselBasicRecipeContext::finishRole(const AliasSequencePtr &role)
{
    if (!role)
        return;
    const QString roleId = role->uuid();
    // A role without marks gives an empty set here, so finishing it with no leafForKey call since
    // the last finish removes all its leaves.
    const KeySet touched = m_touchedThisPass.value(roleId);
    auto entry = m_keyToAlias.find(roleId);
    if (entry != m_keyToAlias.end()) {
        AliasesByKey &aliases = entry.value();
        // The keys are copied first because the second loop erases from the map. With keys 1, 2
        // and 3 held and 1 and 3 touched, only 2 is removed.
        std::vector<TCValue> keys;
        keys.reserve(aliases.size());
        for (const auto &[key, alias] : aliases)
            keys.push_back(key);
        for (const TCValue &key : keys) {
            if (touched.contains(key))
                continue;
            auto found = aliases.find(key);
            const std::shared_ptr<Alias> alias = found->second;
            role->removeSubObject(alias, false);
            m_realObjects.remove(alias->targetID().text());
            aliases.erase(found);
        }
    }
    // From here on a key must be asked for again to survive the following finish.
    m_touchedThisPass.remove(roleId);
}

void TesselBasicRecipeContext::setParameterValue(const TCValue &value, const QString &key, Recipe &recipe)
{
    recipe.setValueForKey(value, key);
}

void TesselBasicRecipeContext::beginCooking()
{
    ++m_cookingDepth;
}

void TesselBasicRecipeContext::endCookingNamed(const QString &actionName)
{
    // An unmatched end leaves the depth at 0 instead of wrapping the unsigned counter; its name is
    // still recorded.
    if (m_cookingDepth > 0)
        --m_cookingDepth;
    if (!actionName.isNull())
        m_endedCookingActionNames.append(actionName);
}

void TesselBasicRecipeContext::reportProgress(double, const QString &) { }

void TesselBasicRecipeContext::reportError(const QString &message)
{
    if (!message.isNull())
        m_reportedErrors.append(message);
}
