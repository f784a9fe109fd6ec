#pragma once

#include <TesselCore/TCDictionary.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

/// One automation link removed with a delete, kept so that the delete's undo can put it back.
struct ClearedAutomationLink
{
    /// The object that held the link.
    QString objectID;
    /// The parameter key followed by "AutomationLink".
    QString storageKey;
    /// The link value as it was stored.
    TCDictionary dict;

    friend bool operator==(const ClearedAutomationLink &, const ClearedAutomationLink &) = default;
};

/// An automation object offered as a link source, with its curve keys.
struct AutomationLinkCandidate
{
    QString id;
    QString name;
    QStringList keys;

    friend bool operator==(const AutomationLinkCandidate &, const AutomationLinkCandidate &) = default;
};
