/*
 * Keeps one host object per widget for its tool-tip text, and announces changes of a single
 * process-wide switch that starts out on.
 */
#include "Controls/TesselTooltips.h"

#include "Controls/TesselTooltipHost.h"

#include <QtWidgets/QWidget>

TesselTooltips &TesselTooltips::shared()
{
    static TesselTooltips *instance = new TesselTooltips;
    return *instance;
}

void TesselTooltips::setEnabled(bool enabled)
{
    TesselTooltips &switchboard = shared();
    if (switchboard.m_enabled == enabled)
        return;
    switchboard.m_enabled = enabled;
    emit switchboard.didChange(enabled);
}

void tesselTooltip(QWidget *widget, const QString &text)
{
    // Only direct children are searched, so the host of a nested child widget is never taken for
    // this widget's own.
    auto *host = widget->findChild<TesselTooltipHost *>(QString(), Qt::FindDirectChildrenOnly);
    if (host == nullptr)
        host = new TesselTooltipHost(widget);
    host->setText(text);
}
