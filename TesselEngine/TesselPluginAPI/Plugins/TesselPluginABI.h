#pragma once

#include "TesselPluginAPI/Plugins/TesselPluginProtocols.h"
#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <cstdint>
#include <type_traits>

/// The version of this library's classes as plug-ins see them. Bump it whenever a class here
/// changes its layout or its virtuals. Every plug-in library exports TesselPluginABIVersion()
/// answering the version it was built against; a host calls it before any factory and refuses a
/// library where it is missing or differs.
#define TESSEL_PLUGIN_ABI_VERSION 1u

/// The C symbol names of the factories a plug-in library defines, one per kind; each takes no
/// arguments and answers a TesselPluginObject the caller owns.
extern TESSEL_PLUGIN_API const char TesselFunctionPluginFactorySymbolName[]; ///< "TesselMakeFunctionPlugin"
extern TESSEL_PLUGIN_API const char TesselRecipePluginFactorySymbolName[]; ///< "TesselMakeRecipePlugin"
extern TESSEL_PLUGIN_API const char TesselChildViewPluginFactorySymbolName[]; ///< "TesselMakeChildViewPlugin"
extern TESSEL_PLUGIN_API const char TesselContainerViewPluginFactorySymbolName[]; ///< "TesselMakeContainerViewPlugin"
/// "TesselPluginABIVersion": the ABI symbol every plug-in library defines.
extern TESSEL_PLUGIN_API const char TesselPluginABIVersionSymbolName[];

/// The types of the exported functions, for hosts that look them up.
using TesselPluginFactory = TesselPluginObject *(*)();
using TesselPluginABIVersionFunction = std::uint32_t (*)();

// The names are defined only in plug-in libraries, never in this one: dlsym on a plug-in's handle
// also searches the libraries it depends on, so a definition here would answer for every plug-in.

#define TESSEL_PLUGIN_EXPORT_C extern "C" __attribute__((visibility("default")))

/// Once per plug-in library: exports TesselPluginABIVersion().
#define TESSEL_PLUGIN_ABI()                                                                                            \
    TESSEL_PLUGIN_EXPORT_C std::uint32_t TesselPluginABIVersion(void)                                                  \
    {                                                                                                                  \
        return TESSEL_PLUGIN_ABI_VERSION;                                                                              \
    }

#define TESSEL_PLUGIN_DEFINE_FACTORY(Symbol, Interface, Class)                                                         \
    TESSEL_PLUGIN_EXPORT_C TesselPluginObject *Symbol(void)                                                            \
    {                                                                                                                  \
        static_assert(std::is_base_of_v<Interface, Class>, #Class " implements " #Interface);                          \
        return new Class();                                                                                            \
    }

/// Exports the factory of the library's function plug-in (a TesselFunctionPlugin).
#define TESSEL_EXPORT_FUNCTION_PLUGIN(Class)                                                                           \
    TESSEL_PLUGIN_DEFINE_FACTORY(TesselMakeFunctionPlugin, TesselFunctionPlugin, Class)
/// Exports the factory of the library's recipe plug-in (a TesselRecipePlugin).
#define TESSEL_EXPORT_RECIPE_PLUGIN(Class)                                                                             \
    TESSEL_PLUGIN_DEFINE_FACTORY(TesselMakeRecipePlugin, TesselRecipePlugin, Class)
/// Exports the factory of the library's child-view plug-in (a TesselChildViewPlugin).
#define TESSEL_EXPORT_CHILD_VIEW_PLUGIN(Class)                                                                         \
    TESSEL_PLUGIN_DEFINE_FACTORY(TesselMakeChildViewPlugin, TesselChildViewPlugin, Class)
/// Exports the factory of the library's container-view plug-in (a TesselContainerViewPlugin).
#define TESSEL_EXPORT_CONTAINER_VIEW_PLUGIN(Class)                                                                     \
    TESSEL_PLUGIN_DEFINE_FACTORY(TesselMakeContainerViewPlugin, TesselContainerViewPlugin, Class)
