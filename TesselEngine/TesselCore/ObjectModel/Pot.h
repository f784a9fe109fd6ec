#pragma once

#include "TesselCore/ObjectModel/TesselObject.h"

/// The object a recipe cooks in: its recipe's name, where its jelly and pantry are, and the
/// recipe's parameter values under "parameters".
class Pot : public TesselObject
{
public:
    using TesselObject::TesselObject;

    QString getType() const override { return QStringLiteral("Pot"); }

    TCValue recipeName() const { return valueForKey(u"recipeName"); }
    TCValue jellyID() const { return valueForKey(u"jellyID"); }
    TCValue pantryID() const { return valueForKey(u"pantryID"); }
    void setRecipeName(const TCValue &name);
    void setJellyID(const TCValue &id);
    void setPantryID(const TCValue &id);

    /// The parameter values. The first call on a pot that was loaded or made (or copied without
    /// children) stores its own dictionary once through setValueForKey (an absent or damaged value
    /// becomes an empty one). The reference is valid until the pot's values next change.
    const TCDictionary &parameters();
    /// Sets one parameter value, or removes it for null. No change notification; the caches up
    /// the tree are invalidated as a value change, so the next save carries the edit.
    void setParameterValue(const TCKey &key, const TCValue &value);
    /// Replaces every parameter value, with the same notification rule as setParameterValue.
    void replaceParameters(const TCDictionary &parameters);

protected:
    void copyOwnDataFrom(const TesselObject &source) override;

private:
    /// Whether "parameters" has been stored by this pot since it was made (not saved).
    bool m_ownsParameters = false;
};
