/*
 * Holds the one set of hooks, made at first use.
 */
#include "TesselApp/Shell/Views/ApplicationHooks.h"

ApplicationHooks &ApplicationHooks::shared()
{
    static ApplicationHooks hooks;
    return hooks;
}
