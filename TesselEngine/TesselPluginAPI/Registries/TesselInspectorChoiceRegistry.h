#pragma once

#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// The choices the inspector offers for a value key, per object kind or for every kind. Written at
/// start-up and read on the main thread only: no lock.
class TESSEL_PLUGIN_API TesselInspectorChoiceRegistry
{
public:
    TesselInspectorChoiceRegistry() = delete;

    /// Stores a copy under the kind (null: every kind) and the key; a later registration under the
    /// same kind and key replaces the earlier one.
    static void registerChoices(const QStringList &choices, const QString &key, const QString &objectType);
    /// The list for that kind and key, else the one for every kind and the key, else nothing.
    static std::optional<QStringList> choicesForKey(const QString &key, const QString &objectType);
    static void unregisterAll();

    /// The table's key: the kind or "*", U+0001, then the value key.
    static QString combinedKey(const QString &key, const QString &objectType);
};
