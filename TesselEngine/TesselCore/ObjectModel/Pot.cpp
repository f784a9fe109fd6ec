#include "Pot.h"

TESSEL_REGISTER_OBJECT_KIND(Pot, "TesselObject")

namespace {
const TCKey &parametersKey()
{
    static const TCKey key = TCKey::intern(u"parameters");
    return key;
}
} // namespace

void Pot::setRecipeName(const TCValue &name)
{
    setValueForKey(name, TCKey("recipeName"));
}

void Pot::setJellyID(const TCValue &id)
{
    setValueForKey(id, TCKey("jellyID"));
}

void Pot::setPantryID(const TCValue &id)
{
    setValueForKey(id, TCKey("pantryID"));
}

const TCDictionary &Pot::parameters()
{
    if (!m_ownsParameters) {
        const TCValue *stored = dictionary().find(u"parameters");
        // A value of another kind only comes from a damaged file: the pot starts over empty.
        TCDictionary own = stored && stored->isDictionary() ? stored->dictionary().deepCopy() : TCDictionary();
        m_ownsParameters = true;
        setValueForKey(TCValue(std::move(own)), parametersKey());
    }
    const TCValue *stored = dictionary().find(u"parameters");
    if (!stored || !stored->isDictionary()) {
        // An observer of the store removed or replaced it: answer what is there, as a dictionary.
        m_ownsParameters = false;
        static const TCDictionary empty;
        return stored ? stored->dictionary() : empty;
    }
    return stored->dictionary();
}

void Pot::setParameterValue(const TCKey &key, const TCValue &value)
{
    if (key.isEmpty())
        return;
    parameters();
    invalidateXMLCacheChangingValues(true);
    TCValue *stored = dictionary().findMutable(u"parameters");
    if (!stored)
        return;
    if (value.isNull())
        stored->mutableDictionary().remove(key.view());
    else
        stored->mutableDictionary().insert(key, value);
}

void Pot::replaceParameters(const TCDictionary &parameters)
{
    this->parameters();
    invalidateXMLCacheChangingValues(true);
    dictionary().insert(parametersKey(), TCValue(parameters.deepCopy()));
}

void Pot::copyOwnDataFrom(const TesselObject &source)
{
    // The copy's values are deep copies already: its parameters are its own.
    if (const auto *pot = dynamic_cast<const Pot *>(&source))
        m_ownsParameters = pot->m_ownsParameters;
}
