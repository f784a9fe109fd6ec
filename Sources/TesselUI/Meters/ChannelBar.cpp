/*
 * Builds the tool tip text for one channel's peak from its peakDB alone.
 */
#include "Meters/ChannelBar.h"

QString ChannelBar::peakToolTip(const MeterChannelLevel &level)
{
    const QString value
        = level.peakDB <= -60 ? QStringLiteral("\u2212\u221E") : QString::asprintf("%.1f", level.peakDB);
    return QStringLiteral("Peak ") + value + QStringLiteral("dB");
}
