/*
 * Spells out the symbol names a host looks up in a plug-in library; each must match the function
 * name its export macro defines.
 */
#include "TesselPluginABI.h"

const char TesselFunctionPluginFactorySymbolName[] = "TesselMakeFunctionPlugin";
const char TesselRecipePluginFactorySymbolName[] = "TesselMakeRecipePlugin";
const char TesselChildViewPluginFactorySymbolName[] = "TesselMakeChildViewPlugin";
const char TesselContainerViewPluginFactorySymbolName[] = "TesselMakeContainerViewPlugin";
const char TesselPluginABIVersionSymbolName[] = "TesselPluginABIVersion";
