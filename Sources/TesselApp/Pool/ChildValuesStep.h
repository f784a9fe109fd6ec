#pragma once

#include <TesselCore/TCValue.h>

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <utility>

/// What the undo of an edit that kept a sequence's objects in their places puts back: the
/// sequence's own values, the forms of the children whose values changed, and the selection.
struct ChildValuesStep
{
    QString sequenceID;
    /// The sequence's value dictionary; its children are left out.
    TCDictionary ownValues;
    /// (child id, the child's form with its subtree).
    QList<std::pair<QString, TCDictionary>> children;
    QSet<QString> selection;
};
