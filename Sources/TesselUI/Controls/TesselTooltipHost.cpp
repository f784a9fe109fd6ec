#include "Controls/TesselTooltipHost.h"

#include "Controls/TesselTooltips.h"

#include <QtWidgets/QAbstractButton>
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
    // A button that shows only a symbol is named by its tip for assistive tools, whatever the
    // switch says; a name someone else gave stays.
    if (const auto *button = qobject_cast<QAbstractButton *>(m_widget); button && button->text().isEmpty()
        && (m_widget->accessibleName().isEmpty() || m_widget->accessibleName() == m_namedAs)) {
        m_namedAs = text;
        m_widget->setAccessibleName(text);
    }
    applyText();
}

void TesselTooltipHost::applyText()
{
    const QString wanted = TesselTooltips::isEnabled() ? m_text : QString();
    if (m_widget->toolTip() != wanted)
        m_widget->setToolTip(wanted);
}
