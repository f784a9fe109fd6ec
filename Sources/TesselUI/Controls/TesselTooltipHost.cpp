#include "Controls/TesselTooltipHost.h"

#include "Controls/TesselTooltips.h"

#include <QtWidgets/QWidget>

TesselTooltipHost::TesselTooltipHost(QWidget *widget)
    : QObject(widget)
    , m_widget(widget)
{
    connect(&TesselTooltips::shared(), &TesselTooltips::didChange, this, &TesselTooltipHost::applyText);
}

void TesselTooltipHost::setText(const QString &text)
{
    if (text == m_text && m_widget->toolTip() == (TesselTooltips::isEnabled() ? text : QString()))
        return;
    m_text = text;
    applyText();
}

void TesselTooltipHost::applyText()
{
    const QString wanted = TesselTooltips::isEnabled() ? m_text : QString();
    if (m_widget->toolTip() != wanted)
        m_widget->setToolTip(wanted);
}
