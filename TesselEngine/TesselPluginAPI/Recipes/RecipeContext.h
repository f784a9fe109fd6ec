#pragma once

#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QString>

#include <memory>

class Recipe;

using AliasSequencePtr = std::shared_ptr<AliasSequence>;

/// What a recipe cooks through: roles (alias sequences under the jelly) and leaves (real objects
/// reached through aliases, identified by keys the recipe chooses). Main thread only.
///
/// A pass reads: beginCooking; per role roleNamed (or the jelly), leafForKey for every key to
/// produce, finishRole; endCookingNamed.
///
/// The declaration order of the virtuals is part of the plug-in ABI: append only.
class TESSEL_PLUGIN_API RecipeContext
{
public:
    virtual ~RecipeContext();

    /// The role of that name under the parent (the jelly when null), made on first use.
    virtual AliasSequencePtr roleNamed(const QString &name, const AliasSequencePtr &parent) = 0;
    /// The object the recipe writes for the key in the role: the one of the previous pass when the
    /// key was used before, else a new one aliased into the role. Marks the key as touched.
    virtual TesselObjectPtr leafForKey(const TCValue &key, const AliasSequencePtr &role) = 0;
    /// Ends a pass over the role: leaves not asked for since the previous finish are removed.
    virtual void finishRole(const AliasSequencePtr &role) = 0;
    /// Changes one recipe parameter so that the host can record it.
    virtual void setParameterValue(const TCValue &value, const QString &key, Recipe &recipe) = 0;
    /// Brackets one cooking (one undo step in the host); brackets may nest.
    virtual void beginCooking() = 0;
    virtual void endCookingNamed(const QString &actionName) = 0;
    virtual void reportProgress(double fraction, const QString &task) = 0;
    virtual void reportError(const QString &message) = 0;
    /// The sequence that holds the recipe's roles and leaves.
    virtual AliasSequencePtr jelly() = 0;
};
