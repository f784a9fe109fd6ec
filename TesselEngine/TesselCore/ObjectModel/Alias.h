#pragma once

#include "TesselCore/ObjectModel/TesselObject.h"

/// Stands in the tree for another object of the document, named by id under "targetID". It
/// neither owns nor keeps its target alive.
class Alias : public TesselObject
{
public:
    using TesselObject::TesselObject;

    QString getType() const override { return QStringLiteral("Alias"); }

    /// The "targetID" value (null when missing).
    TCValue targetID() const { return valueForKey(u"targetID"); }
    /// Stores through setValueForKey, so null removes the key and the change is notified.
    void setTargetID(const TCValue &targetID);
};

/// A sequence whose children are aliases; its identity is its kind.
class AliasSequence : public TesselObject
{
public:
    using TesselObject::TesselObject;

    QString getType() const override { return QStringLiteral("AliasSequence"); }
};
