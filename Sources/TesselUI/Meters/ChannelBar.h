#pragma once

#include "Meters/MeterChannelLevel.h"

#include <QtCore/QString>

/// One channel's bar: its fill and the peak it names in its tool tip.
class ChannelBar
{
public:
    /// "Peak −∞dB" at −60 dB or below whatever the floor, else the peak to one decimal.
    static QString peakToolTip(const MeterChannelLevel &level);
};
