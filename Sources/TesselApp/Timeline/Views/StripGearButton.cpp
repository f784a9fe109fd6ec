/*
 * Builds the popover on a press and tracks it through a guarded pointer that empties when the
 * popover is deleted, so a later press can open a new one.
 */
#include "TesselApp/Timeline/Views/StripGearButton.h"

#include <Controls/TesselTooltips.h>

StripGearButton::StripGearButton(const QString &help, std::function<QWidget *()> content, QWidget *parent)
    : TesselSymbolButton(QStringLiteral("gearshape"), parent)
    , m_content(std::move(content))
{
    setObjectName(QStringLiteral("stripGearButton"));
    setFixedSize(16, 16);
    setAccessibleName(QStringLiteral("Strip Options"));
    tesselTooltip(this, help);
    connect(this, &QAbstractButton::clicked, this, &StripGearButton::open);
}

void StripGearButton::open()
{
    if (m_popover || !m_content)
        return;
    QWidget *popover = m_content();
    if (!popover)
        return;
    // A popover merely hidden on closing would keep `m_popover` set and block later presses.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    m_popover = popover;
    popover->adjustSize();
    popover->move(mapToGlobal(QPoint(width() / 2 - popover->width() / 2, height() + 2)));
    popover->show();
}
