#pragma once

#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <QtCore/QString>

#include <cstdint>

/// How one child is drawn: a new descriptor is a white body of shape 1 without pulses, marks or
/// labels. The container view framework draws the codes.
struct TESSEL_PLUGIN_API TesselChildDrawDescriptor
{
    std::int64_t shape = 1; ///< body shape code (1, 2 and 3 are three distinct bodies)
    bool modulation = false; ///< draw the modulation mark
    bool pulseRampUp = false;
    bool pulseRampDown = false;
    double fillRed = 1; ///< body fill colour, 0..1
    double fillGreen = 1;
    double fillBlue = 1;
    std::int64_t pulseStyle = 0; ///< styles 1 and 3 draw pulseCount pulses when it is above 0
    std::int64_t pulseCount = 0;
    double pulseFrequencyHz = 0; ///< shown in the annotation
    QString pulseLabel; ///< null when none
    QString modulationLabel; ///< null when none
    QString label; ///< null when none
};
