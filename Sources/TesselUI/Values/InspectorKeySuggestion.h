/*
 * Plain value types for named groups of key suggestions; the defaulted comparisons go member by
 * member, so the same suggestions in another order compare unequal.
 */
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

struct InspectorKeySuggestion
{
    QString key;
    QString value;
    QString detail;
    bool alreadyPresent = false;
    friend bool operator==(const InspectorKeySuggestion &, const InspectorKeySuggestion &) = default;
};

struct InspectorKeySuggestionGroup
{
    QString name;
    QList<InspectorKeySuggestion> suggestions;
    friend bool operator==(const InspectorKeySuggestionGroup &, const InspectorKeySuggestionGroup &) = default;
};
