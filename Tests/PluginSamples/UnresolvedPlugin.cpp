// A plug-in library that needs a symbol no library provides: loading it with every symbol bound
// at once must fail before any of its code runs.

#include <TesselPluginAPI/Plugins/TesselPluginABI.h>

#include <cstdlib>

extern "C" int tesselSampleSymbolNobodyDefines(void);

TESSEL_PLUGIN_EXPORT_C std::uint32_t TesselPluginABIVersion(void)
{
    return TESSEL_PLUGIN_ABI_VERSION;
}

TESSEL_PLUGIN_EXPORT_C TesselPluginObject *TesselMakeFunctionPlugin(void)
{
    if (tesselSampleSymbolNobodyDefines() != 0)
        std::abort();
    std::abort();
}
