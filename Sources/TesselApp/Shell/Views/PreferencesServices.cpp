/*
 * Fills a struct of callbacks through which the preferences act on the rest of the application,
 * and returns it by value. None of the callbacks captures anything, so the struct holds no
 * reference to this function's locals.
 */
#include "TesselApp/Shell/Views/PreferencesServices.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <Controls/TesselTooltips.h>
#include <Texture/TesselAppearanceSettings.h>

TesselPreferences::Services makePreferencesServices()
{
    TesselPreferences::Services services;
    services.availableOutputs = &TesselPreferences::audioHostOutputs;
    services.setTooltipsEnabled = [](bool enabled) { TesselTooltips::setEnabled(enabled); };
    // Switch and opacity arrive together; the opacity is stored even when the texture is being
    // turned off.
    services.setBackgroundTexture = [](bool enabled, double opacity) {
        TesselAppearanceSettings &appearance = TesselAppearanceSettings::shared();
        appearance.setBackgroundTextureEnabled(enabled);
        appearance.setBackgroundTextureOpacity(opacity);
    };
    services.currentFunctionName = &TesselFunctionRegistry::currentFunctionName;
    services.setReferenceFrequency = &TesselObject::setReferenceFrequency;
    // isZshInstalled stays empty: the store's own PATH lookup is the default.
    return services;
}
