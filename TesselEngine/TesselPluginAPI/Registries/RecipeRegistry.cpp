/*
 * Maps recipe names to classes in one shared table guarded by a mutex. Registration refuses null,
 * base and unnamed classes and keeps the first holder of a name. Lookups copy the record out under
 * the lock; makeRecipeNamed and isRegistered both build on recipeClassNamed, whose null class
 * stands for an unknown name.
 */
#include "RecipeRegistry.h"

#include "TesselPluginsLogging.h"

#include <QtCore/QHash>

#include <algorithm>
#include <mutex>

namespace {

struct RecipeTable
{
    std::mutex mutex;
    QHash<QString, TesselRecipeClass> classes;
};

RecipeTable &recipeTable()
{
    // Constructed on first use, so a registration made during static initialisation finds the
    // table ready.
    static RecipeTable table;
    return table;
}

} // namespace

void RecipeRegistry::registerRecipeClass(const TesselRecipeClass &recipeClass)
{
    if (recipeClass.isNull() || recipeClass.isRecipeItself() || recipeClass.name().isEmpty()) {
        qCWarning(TesselPluginsLog).noquote()
            << QStringLiteral("RecipeRegistry: refusing to register %1 — not a Recipe subclass")
                   .arg(recipeClass.describe());
        return;
    }
    const QString name = recipeClass.name();
    RecipeTable &table = recipeTable();
    std::lock_guard lock(table.mutex);
    auto found = table.classes.constFind(name);
    if (found != table.classes.constEnd()) {
        // Registering the same class again is silent; the warning is for a record with the same
        // name but another factory.
        if (!(*found == recipeClass)) {
            qCWarning(TesselPluginsLog).noquote()
                << QStringLiteral("RecipeRegistry: '%1' already registered to %2 — keeping the first")
                       .arg(name, found->name());
        }
        return;
    }
    table.classes.insert(name, recipeClass);
}

TesselRecipeClass RecipeRegistry::recipeClassNamed(const QString &name)
{
    if (name.isEmpty())
        return TesselRecipeClass();
    RecipeTable &table = recipeTable();
    std::lock_guard lock(table.mutex);
    return table.classes.value(name);
}

RecipePtr RecipeRegistry::makeRecipeNamed(const QString &name)
{
    // The lock is already released when the factory runs, so a recipe's constructor may itself use
    // the registry.
    return recipeClassNamed(name).make();
}

bool RecipeRegistry::isRegistered(const QString &name)
{
    return !recipeClassNamed(name).isNull();
}

QStringList RecipeRegistry::registeredRecipeNames()
{
    QStringList names;
    {
        RecipeTable &table = recipeTable();
        std::lock_guard lock(table.mutex);
        names = table.classes.keys();
    }
    // The hash yields its keys in no fixed order; sorting the copy makes the list stable and needs
    // no lock.
    std::sort(names.begin(), names.end());
    return names;
}

void RecipeRegistry::unregisterAll()
{
    RecipeTable &table = recipeTable();
    std::lock_guard lock(table.mutex);
    table.classes.clear();
}
