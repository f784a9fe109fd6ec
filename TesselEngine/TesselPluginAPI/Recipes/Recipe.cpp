/*
 * Implements the do-nothing base recipe and its parameter dictionary, and tells the base class
 * apart from its subclasses. setValueForKey stores no null values, so a cleared key and one never
 * set read alike.
 */
#include "Recipe.h"

#include "RecipeContext.h"

RecipeKitchenViewController::~RecipeKitchenViewController() = default;

Recipe::Recipe() = default;
Recipe::~Recipe() = default;

void Recipe::cook() { }

std::unique_ptr<RecipeKitchenViewController> Recipe::makeKitchenViewController()
{
    return nullptr;
}

QString Recipe::className() const
{
    return staticClassName();
}

TCValue Recipe::valueForKey(const QString &key) const
{
    if (key.isNull())
        return TCValue();
    return m_parameters.value(key);
}

void Recipe::setValueForKey(const TCValue &value, const QString &key)
{
    if (key.isNull())
        return;
    if (value.isNull())
        m_parameters.remove(key);
    else
        m_parameters.insert(TCKey(key), value);
}

bool TesselRecipeClass::isRecipeItself() const
{
    // of<Recipe>() is specialised to store this factory, so the pointer identifies the base class
    // whatever name the record carries.
    return m_factory == &instantiateRecipeItself;
}

RecipePtr TesselRecipeClass::instantiateRecipeItself()
{
    return std::make_shared<Recipe>();
}
