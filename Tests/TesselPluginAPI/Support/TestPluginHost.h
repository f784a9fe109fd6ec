#pragma once

#include <TesselPluginAPI/Plugins/TesselPluginProtocols.h>

#include <QtCore/QStringList>

#include <memory>
#include <vector>

namespace PluginAPITest {

/// What loading one plug-in library gave.
struct PluginLoad
{
    QStringList failures; ///< one line per refused library or factory
    QStringList factoriesCalled;
    QStringList registeredFunctionNames;
    QStringList registeredRecipeNames;
    std::vector<std::unique_ptr<TesselChildViewPlugin>> childViews;
    std::vector<std::unique_ptr<TesselContainerViewPlugin>> containerViews;
};

/// A small host: opens the library (RTLD_NOW | RTLD_LOCAL, never closed), checks its ABI version
/// before anything else, then calls each of the four factories it exports, checks the answer with
/// dynamic_cast and registers what function and recipe plug-ins offer.
PluginLoad loadPluginLibrary(const QString &path);

} // namespace PluginAPITest
