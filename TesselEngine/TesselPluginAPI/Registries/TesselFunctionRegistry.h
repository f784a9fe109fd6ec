#pragma once

#include "TesselPluginAPI/Functions/Function.h"
#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <TesselCore/TCValue.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// The process-wide table of function classes by name, and the migration of the names, input
/// purposes and parameters that older documents and saved graphs still use. The first class
/// registered under a name keeps it. Every access holds the table's lock, so registration and
/// look-up may come from any thread.
class TESSEL_PLUGIN_API TesselFunctionRegistry
{
public:
    TesselFunctionRegistry() = delete;

    /// Registers the class under its own name. The null class and Function itself are refused and
    /// logged; a name held by another class keeps that class (logged); the same class again is
    /// silently ignored.
    static void registerFunctionClass(const TesselFunctionClass &functionClass);
    /// The class registered under the name or under its current name; the null class for a null,
    /// empty or unknown name.
    static TesselFunctionClass functionClassNamed(const QString &name);
    /// A new instance (defaults seeded) of functionClassNamed, or null.
    static FunctionPtr makeFunctionNamed(const QString &name);
    static bool isRegistered(const QString &name);
    /// Sorted by plain, case-sensitive comparison (upper-case before lower-case).
    static QStringList registeredFunctionNames();
    static void unregisterAll();

    /// The current name of a legacy one, else the name unchanged.
    static QString currentFunctionName(const QString &name);
    /// "source" for "victim" into the functions that renamed it (matched by current name).
    static QString currentPurpose(const QString &purpose, const QString &functionName);
    /// The parameters of a function stored under `storedName` (the stored, possibly legacy, name)
    /// in their current form. Null stays null for functions without a migration.
    static std::optional<TCDictionary> currentParameters(
        const std::optional<TCDictionary> &parameters, const QString &storedName);
};
