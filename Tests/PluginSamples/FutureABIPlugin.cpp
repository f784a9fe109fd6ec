// A faulty plug-in library built for an ABI this host does not have. Its factory aborts the process,
// so a host that calls it before checking the version fails the test at once.

#include <TesselPluginAPI/Plugins/TesselPluginABI.h>

#include <cstdlib>

TESSEL_PLUGIN_EXPORT_C std::uint32_t TesselPluginABIVersion(void)
{
    return 2;
}

TESSEL_PLUGIN_EXPORT_C TesselPluginObject *TesselMakeFunctionPlugin(void)
{
    std::abort();
}
