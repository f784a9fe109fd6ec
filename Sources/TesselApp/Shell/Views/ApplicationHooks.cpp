#include "TesselApp/Shell/Views/ApplicationHooks.h"

#include "TesselApp/Functions/Views/CustomFunctionSheets.h"
#include "TesselApp/Functions/Views/FunctionSheetTargets.h"

ApplicationHooks &ApplicationHooks::shared()
{
    static ApplicationHooks hooks;
    return hooks;
}

std::function<void(TesselDocument &, QObject *)> ApplicationHooks::builtInFunctionSheets()
{
    return [](TesselDocument &document, QObject *owner) {
        new FunctionSheetTargets(document, owner);
        new CustomFunctionSheets(document, owner);
    };
}
