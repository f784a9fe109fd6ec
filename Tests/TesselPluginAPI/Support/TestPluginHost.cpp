/*
 * Loads a plug-in library the way a host does and gathers the outcome in a PluginLoad. Control
 * runs through three gates: the library must open, its ABI version must match, and what each
 * factory makes must cast to the expected interface. Failing one of the first two ends the load,
 * while a failed cast costs only that factory's plug-in. Function and recipe classes go to the
 * global registries; view plug-ins are handed to the caller inside the result.
 */
#include "TestPluginHost.h"

#include <TesselPluginAPI/Plugins/TesselPluginABI.h>
#include <TesselPluginAPI/Registries/RecipeRegistry.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <dlfcn.h>

namespace PluginAPITest {

namespace {

// Clears any older error first, so that a later dlerror() can speak only of this lookup. A null
// result means the symbol isn't exported.
void *lookUp(void *handle, const char *symbol)
{
    dlerror();
    return dlsym(handle, symbol);
}

/// Takes ownership of the factory's answer as the wanted interface, or reports it.
template <class Interface>
std::unique_ptr<Interface> conforming(TesselPluginObject *made, const char *interfaceName, PluginLoad &load)
{
    // Owns the object from the start, so it is destroyed on the early returns as well.
    std::unique_ptr<TesselPluginObject> object(made);
    if (!object) {
        load.failures.append(QStringLiteral("the factory answered no object"));
        return nullptr;
    }
    auto *plugin = dynamic_cast<Interface *>(object.get());
    if (!plugin) {
        load.failures.append(
            object->pluginClassName() + QStringLiteral(" doesn't conform to ") + QLatin1StringView(interfaceName));
        return nullptr;
    }
    // Ownership moves only after the cast has succeeded, and the old owner must let go first or
    // the object would be deleted twice.
    object.release();
    return std::unique_ptr<Interface>(plugin);
}

TesselPluginObject *callFactory(void *handle, const char *symbol, PluginLoad &load)
{
    auto factory = reinterpret_cast<TesselPluginFactory>(lookUp(handle, symbol));
    // A library need not export all four factories, so a missing symbol gives null and adds no
    // line to the failures.
    if (!factory)
        return nullptr;
    load.factoriesCalled.append(QLatin1StringView(symbol));
    return factory();
}

} // namespace

PluginLoad loadPluginLibrary(const QString &path)
{
    PluginLoad load;
    // Never closed: registered classes point into the library.
    void *handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() clears the message as it returns it, so the answer is kept and not asked for a
        // second time.
        const char *reason = dlerror();
        load.failures.append(QStringLiteral("dlopen failed: ")
            + (reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown dlopen failure")));
        return load;
    }
    auto version = reinterpret_cast<TesselPluginABIVersionFunction>(lookUp(handle, TesselPluginABIVersionSymbolName));
    if (!version) {
        load.failures.append(QStringLiteral("missing exported symbol '%1'").arg(TesselPluginABIVersionSymbolName));
        return load;
    }
    // Must come before any factory call: the objects they make are used through C++ interfaces,
    // whose layout both sides have to agree on.
    if (const std::uint32_t built = version(); built != TESSEL_PLUGIN_ABI_VERSION) {
        load.failures.append(
            QStringLiteral("built for plug-in ABI %1, this host has %2").arg(built).arg(TESSEL_PLUGIN_ABI_VERSION));
        return load;
    }

    if (TesselPluginObject *made = callFactory(handle, TesselFunctionPluginFactorySymbolName, load)) {
        if (auto plugin = conforming<TesselFunctionPlugin>(made, "TesselFunctionPlugin", load)) {
            // The plug-in object is destroyed at the end of this block, while its classes stay
            // registered.
            for (const TesselFunctionClass &functionClass : plugin->functionClasses()) {
                TesselFunctionRegistry::registerFunctionClass(functionClass);
                load.registeredFunctionNames.append(functionClass.name());
            }
        }
    }
    if (TesselPluginObject *made = callFactory(handle, TesselRecipePluginFactorySymbolName, load)) {
        if (auto plugin = conforming<TesselRecipePlugin>(made, "TesselRecipePlugin", load)) {
            for (const TesselRecipeClass &recipeClass : plugin->recipeClasses()) {
                RecipeRegistry::registerRecipeClass(recipeClass);
                load.registeredRecipeNames.append(recipeClass.name());
            }
        }
    }
    if (TesselPluginObject *made = callFactory(handle, TesselChildViewPluginFactorySymbolName, load)) {
        if (auto plugin = conforming<TesselChildViewPlugin>(made, "TesselChildViewPlugin", load))
            load.childViews.push_back(std::move(plugin));
    }
    if (TesselPluginObject *made = callFactory(handle, TesselContainerViewPluginFactorySymbolName, load)) {
        if (auto plugin = conforming<TesselContainerViewPlugin>(made, "TesselContainerViewPlugin", load))
            load.containerViews.push_back(std::move(plugin));
    }
    return load;
}

} // namespace PluginAPITest
