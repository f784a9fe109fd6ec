/*
 * Holds the installed bridge in a function-local static, null at first, that install() overwrites
 * and shared() reads.
 */
#include "TesselApp/Shell/ColorPanelBridge.h"

namespace {

ColorPanelBridge *&installedBridge()
{
    static ColorPanelBridge *bridge = nullptr;
    return bridge;
}

} // namespace

ColorPanelBridge *ColorPanelBridge::shared()
{
    return installedBridge();
}

void ColorPanelBridge::install(ColorPanelBridge *bridge)
{
    installedBridge() = bridge;
}
