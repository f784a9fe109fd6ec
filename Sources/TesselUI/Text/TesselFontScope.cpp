/*
 * Holds a window's font adjustment in a child object of that window and pushes each change to the
 * appliers beneath it.
 */
#include "Text/TesselFontScope.h"

#include "Text/TesselFontApplier.h"

#include <QtWidgets/QWidget>

TesselFontScope::TesselFontScope(QWidget *window)
    : QObject(window)
{
    setObjectName(QStringLiteral("tesselFontScope"));
}

TesselFontScope *TesselFontScope::install(QWidget *widget)
{
    QWidget *window = widget->window();
    if (TesselFontScope *scope = of(window))
        return scope;
    auto *scope = new TesselFontScope(window);
    scope->restyle();
    return scope;
}

TesselFontScope *TesselFontScope::of(const QWidget *widget)
{
    if (widget == nullptr)
        return nullptr;
    // Only direct children are searched, so the scope of a dialog parented to this window is not
    // taken for the window's own.
    return widget->window()->findChild<TesselFontScope *>(QString(), Qt::FindDirectChildrenOnly);
}

void TesselFontScope::setAdjustment(int adjustment)
{
    if (adjustment == m_adjustment)
        return;
    // Stored before restyling, because each applier reads the adjustment back from its scope;
    // listeners to the signal then find the fonts already set.
    m_adjustment = adjustment;
    restyle();
    emit changed(adjustment);
}

void TesselFontScope::restyle()
{
    // The appliers are children of the styled widgets, so one search of the window finds them all.
    const auto *window = static_cast<QWidget *>(parent());
    // The search also reaches dialogs parented to this window, but their appliers look up the
    // scope of their own window.
    for (TesselFontApplier *applier : window->findChildren<TesselFontApplier *>())
        applier->apply();
}
