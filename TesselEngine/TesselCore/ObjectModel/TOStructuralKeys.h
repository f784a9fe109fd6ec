#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>

/// The keys that carry the object tree's own structure and identity. A user-given value key
/// (a strip axis, a script's parameter) must never be one of them: numbers written there would
/// break identities or the tree.
inline const QSet<QString> &TOStructuralKeys()
{
    static const QSet<QString> keys{QStringLiteral("id"), QStringLiteral("type"), QStringLiteral("subObjects"),
        QStringLiteral("superObject"), QStringLiteral("dictionary"), QStringLiteral("object"),
        QStringLiteral("isFolded"), QStringLiteral("xmlDictionary"), QStringLiteral("_sourceID")};
    return keys;
}
