/*
 * Opens a pot's recipe for editing and writes the edited parameters back. Beginning resolves the
 * pot, its recipe, jelly and pantry through the document's object index and gives up with no
 * session as soon as one is missing or of the wrong type. Ending finds the pot again by id, so
 * nothing is written when it has left the document in between.
 */
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/FunctionRuns.h"

#include <TesselPluginAPI/Registries/RecipeRegistry.h>

std::optional<KitchenSession> FunctionRuns::beginKitchenSession(const QString &potID)
{
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const auto pot = std::dynamic_pointer_cast<Pot>(index.value(potID));
    if (!pot)
        return std::nullopt;
    const TCValue recipeName = pot->recipeName();
    if (!recipeName.isText())
        return std::nullopt;
    RecipePtr recipe = RecipeRegistry::makeRecipeNamed(recipeName.text());
    if (!recipe)
        return std::nullopt;
    const TCValue jellyID = pot->jellyID();
    const TCValue pantryID = pot->pantryID();
    if (!jellyID.isText() || !pantryID.isText())
        return std::nullopt;
    auto jelly = std::dynamic_pointer_cast<AliasSequence>(index.value(jellyID.text()));
    TesselObjectPtr pantry = index.value(pantryID.text());
    if (!jelly || !pantry)
        return std::nullopt;
    loadRecipeParameters(pot->parameters(), *recipe);
    auto context = std::make_shared<TesselRecipeContext>(m_document, pot, std::move(jelly), std::move(pantry));
    recipe->setContext(context);
    return KitchenSession{std::move(recipe), std::move(context)};
}

void FunctionRuns::endKitchenSession(const Recipe &recipe, const QString &potID)
{
    const auto pot = std::dynamic_pointer_cast<Pot>(m_document.objectIndex().value(potID));
    if (!pot)
        return;
    // The pot gets a deep copy, so it does not share its parameters with the recipe.
    pot->replaceParameters(recipe.parameters().deepCopy());
}
