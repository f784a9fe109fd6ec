#include "FunctionCatalog.h"

#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <algorithm>

const FunctionCatalog &FunctionCatalog::shared()
{
    static const FunctionCatalog catalog = computed();
    return catalog;
}

FunctionCatalog FunctionCatalog::computed()
{
    FunctionCatalog catalog;
    for (const QString &name : TesselFunctionRegistry::registeredFunctionNames()) {
        const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(name);
        if (!function)
            continue;
        catalog.allFunctions.append(name);
        const std::vector<TesselInputDescriptor> inputs = function->inputDescriptors();
        if (function->needsInput() && function->worksOnSelection() && inputs.size() == 1
            && inputs.front().type() == u"TesselObject")
            catalog.selectionFunctions.append(name);
        if (function->hasParameters())
            catalog.functionsWithParameters.insert(name);
        if (function->needsInput() && !inputs.empty())
            catalog.inputFunctions.append(name);
    }
    for (QStringList *list : {&catalog.allFunctions, &catalog.selectionFunctions, &catalog.inputFunctions})
        std::sort(list->begin(), list->end());
    return catalog;
}
