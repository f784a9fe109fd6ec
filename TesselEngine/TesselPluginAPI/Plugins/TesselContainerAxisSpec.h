#pragma once

#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <QtCore/QString>

/// The value axis of a container type. Hosts rely on defaultRangeMin <= defaultRangeMax, and on
/// validRangeMin <= validRangeMax whenever hasValidRange.
struct TESSEL_PLUGIN_API TesselContainerAxisSpec
{
    QString valueKey = QStringLiteral("volume"); ///< the object value on the vertical axis
    double defaultRangeMin = -80; ///< the axis when a layer is made
    double defaultRangeMax = 6;
    double valueStep = 1;
    double valueStepCoarse = 6;
    double valueStepFine = 0.25;
    QString valueUnit = QStringLiteral("dB");
    bool hasValidRange = false; ///< values are clamped to the valid range
    double validRangeMin = 0;
    double validRangeMax = 0;
    bool flexibleParameter = false; ///< the axis may show another value key, chosen per strip
};
