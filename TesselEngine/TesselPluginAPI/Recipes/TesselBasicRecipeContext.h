#pragma once

#include "TesselPluginAPI/Recipes/RecipeContext.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <unordered_map>
#include <unordered_set>

/// The library's in-memory recipe context: the jelly, the aliases of each role's leaf keys and the
/// leaves' real objects (the pantry) all live here, in no document. Main thread only.
class TESSEL_PLUGIN_API TesselBasicRecipeContext : public RecipeContext
{
public:
    using AliasesByKey = std::unordered_map<TCValue, std::shared_ptr<Alias>>;
    using KeySet = std::unordered_set<TCValue>;

    TesselBasicRecipeContext();
    ~TesselBasicRecipeContext() override;

    /// The first AliasSequence under the parent whose "name" equals the name, else a new one
    /// appended (without update).
    AliasSequencePtr roleNamed(const QString &name, const AliasSequencePtr &parent) override;
    TesselObjectPtr leafForKey(const TCValue &key, const AliasSequencePtr &role) override;
    void finishRole(const AliasSequencePtr &role) override;
    /// Calls the recipe's setValueForKey.
    void setParameterValue(const TCValue &value, const QString &key, Recipe &recipe) override;
    void beginCooking() override;
    /// Closes one cooking (never below 0) and records the name (a null name is not recorded).
    void endCookingNamed(const QString &actionName) override;
    void reportProgress(double fraction, const QString &task) override;
    /// A null message is not recorded.
    void reportError(const QString &message) override;
    AliasSequencePtr jelly() override { return m_jelly; }

    /// Role id ("id" of the role object) to the alias of each leaf key.
    const QHash<QString, AliasesByKey> &keyToAlias() const { return m_keyToAlias; }
    /// Role id to the keys asked for since the role was last finished.
    const QHash<QString, KeySet> &touchedThisPass() const { return m_touchedThisPass; }
    /// Object id to the leaves' real objects.
    const QHash<QString, TesselObjectPtr> &realObjects() const { return m_realObjects; }
    /// Snapshots.
    QStringList reportedErrors() const { return m_reportedErrors; }
    QStringList endedCookingActionNames() const { return m_endedCookingActionNames; }
    unsigned cookingDepth() const { return m_cookingDepth; }

private:
    QHash<QString, AliasesByKey> m_keyToAlias;
    QHash<QString, KeySet> m_touchedThisPass;
    QHash<QString, TesselObjectPtr> m_realObjects;
    QStringList m_reportedErrors;
    QStringList m_endedCookingActionNames;
    AliasSequencePtr m_jelly;
    unsigned m_cookingDepth = 0;
};
