// A faulty plug-in library: its function factory answers a recipe plug-in.

#include <TesselPluginAPI/Plugins/TesselPluginABI.h>

namespace {

class MisfitRecipePlugin : public TesselRecipePlugin
{
public:
    std::vector<TesselRecipeClass> recipeClasses() const override { return {}; }
};

} // namespace

TESSEL_PLUGIN_ABI()

// Written by hand: the export macro would refuse this at compile time.
TESSEL_PLUGIN_EXPORT_C TesselPluginObject *TesselMakeFunctionPlugin(void)
{
    return new MisfitRecipePlugin();
}
