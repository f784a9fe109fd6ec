#pragma once

#include <QtCore/QString>

/// The current name of a kind that older files store under another name; other names unchanged.
QString TOResolvedLegacyTypeName(const QString &typeName);
/// Whether TOResolvedLegacyTypeName renames the kind.
bool TOIsLegacyTypeName(QStringView typeName);
/// The current name of a value key that older files store under another name; others unchanged.
QString TOResolvedLegacyKeyName(const QString &key);
/// Whether TOResolvedLegacyKeyName renames the key.
bool TOIsLegacyKeyName(QStringView key);
