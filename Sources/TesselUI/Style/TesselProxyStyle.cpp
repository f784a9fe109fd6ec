/*
 * Answers the tool-tip wake-up delay with its own constant and passes every other hint to the base
 * style.
 */
#include "Style/TesselProxyStyle.h"

int TesselProxyStyle::styleHint(
    StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const
{
    if (hint == QStyle::SH_ToolTip_WakeUpDelay)
        return toolTipDelayMilliseconds;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
