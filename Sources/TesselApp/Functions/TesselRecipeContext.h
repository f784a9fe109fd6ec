#pragma once

#include "TesselApp/Document/SubtreeSnapshot.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Pot.h>
#include <TesselCore/TCValue.h>
#include <TesselPluginAPI/Recipes/Recipe.h>
#include <TesselPluginAPI/Recipes/RecipeContext.h>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

class TesselDocument;

/// Leaf keys compare as stored values do: an integer 1, a real 1.0 and true are one key.
struct RecipeKeyHash
{
    size_t operator()(const TCValue &key) const noexcept;
};
struct RecipeKeyEqual
{
    bool operator()(const TCValue &a, const TCValue &b) const noexcept { return a.isEquivalent(b); }
};

/// A recipe's context inside a document: roles are alias sequences under the pot's jelly, leaves
/// are plain objects in the pot's pantry reached through aliases named "jelly"+N, and every
/// structural change of a cook lands in the document's undo step for that cook. Main thread only.
class TesselRecipeContext : public RecipeContext
{
public:
    using AliasesByKey = std::unordered_map<TCValue, std::shared_ptr<Alias>, RecipeKeyHash, RecipeKeyEqual>;
    using KeySet = std::unordered_set<TCValue, RecipeKeyHash, RecipeKeyEqual>;

    TesselRecipeContext(
        TesselDocument &document, std::shared_ptr<Pot> pot, AliasSequencePtr jelly, TesselObjectPtr pantry);
    ~TesselRecipeContext() override;

    AliasSequencePtr roleNamed(const QString &name, const AliasSequencePtr &parent) override;
    TesselObjectPtr leafForKey(const TCValue &key, const AliasSequencePtr &role) override;
    void finishRole(const AliasSequencePtr &role) override;
    void setParameterValue(const TCValue &value, const QString &key, Recipe &recipe) override;
    void beginCooking() override;
    void endCookingNamed(const QString &actionName) override;
    void reportProgress(double fraction, const QString &task) override;
    void reportError(const QString &message) override;
    AliasSequencePtr jelly() override { return m_jelly; }

    const std::shared_ptr<Pot> &pot() const { return m_pot; }
    const TesselObjectPtr &pantry() const { return m_pantry; }
    QStringList reportedErrors() const { return m_reportedErrors; }

private:
    AliasesByKey &ensureKeyMapLoaded(const AliasSequence &role);
    qint64 takeJellyNumber();
    const QSet<QString> &affectedObjectIDs();
    /// Registers an unnamed undo that deletes the created object whatever locks cover it by then.
    void registerCreatedUndo(const QString &id);
    /// Forgets what the context knows of the tree: an undo or redo may have put other objects there.
    void forgetTree();
    /// The objects outside the jelly and the pantry holding an alias of a pantry leaf or a link to
    /// one; an alias's holder is the nearest sequence above it that no clearing of emptied alias
    /// sequences can take away.
    QList<std::pair<QString, SubtreeSnapshot>> snapshotOutsideHolders();

    QPointer<TesselDocument> m_document;
    std::shared_ptr<Pot> m_pot;
    AliasSequencePtr m_jelly;
    TesselObjectPtr m_pantry;
    QStringList m_reportedErrors;
    QHash<QString, AliasesByKey> m_keyToAlias;
    QHash<QString, KeySet> m_touchedThisPass;
    std::optional<qint64> m_nextJellyNumber;
    std::optional<QSet<QString>> m_affectedObjectIDs;
    /// The jelly and the pantry as the cook under way found them.
    std::optional<std::pair<SubtreeSnapshot, SubtreeSnapshot>> m_beforeCook;
    /// Those holders as the cook under way found them: a leaf the cook drops takes their aliases
    /// and links away with it, and the cook's undo gives them back.
    QList<std::pair<QString, SubtreeSnapshot>> m_outsideBeforeCook;
    int m_cookLevel = 0;
    QList<QMetaObject::Connection> m_undoWatch;
};

/// Sets each of the pot's parameters on the recipe (a copy of its own).
void loadRecipeParameters(const TCDictionary &parameters, Recipe &recipe);

/// One recipe instance bound to one pot while the pot's kitchen is open.
struct KitchenSession
{
    RecipePtr recipe;
    std::shared_ptr<TesselRecipeContext> context;
};
