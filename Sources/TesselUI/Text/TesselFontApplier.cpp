/*
 * Watches its widget and sets the role font again when the widget's parent changes, reading the
 * adjustment from the window that holds it by then. The constructor only stores the role; the font
 * is first set by a call to apply or setRole.
 */
#include "Text/TesselFontApplier.h"

#include "Text/TesselFontScope.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

TesselFontApplier::TesselFontApplier(QWidget *widget, TesselFontRole role, std::optional<QFont::Weight> weight)
    : QObject(widget)
    , m_widget(widget)
    , m_role(role)
    , m_weight(weight)
{
    widget->installEventFilter(this);
}

void TesselFontApplier::setRole(TesselFontRole role, std::optional<QFont::Weight> weight)
{
    m_role = role;
    m_weight = weight;
    apply();
}

void TesselFontApplier::apply()
{
    const TesselFontScope *scope = TesselFontScope::of(m_widget);
    m_widget->setFont(tesselFont(m_role, scope ? scope->adjustment() : 0, m_weight));
}

bool TesselFontApplier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && event->type() == QEvent::ParentChange)
        apply();
    // Returning false lets the widget still receive the event.
    return false;
}
