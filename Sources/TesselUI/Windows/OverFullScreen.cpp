/*
 * Reads and rewrites two bits of an int kept as a dynamic property on the window; an unset
 * property reads as 0, so `applies` is false until something sets auxiliary.
 */
#include "Windows/OverFullScreen.h"

#include <QtWidgets/QWidget>

bool OverFullScreen::applies(const QWidget *window)
{
    if (window == nullptr)
        return false;
    const int behaviour = window->property(propertyName).toInt();
    return (behaviour & fullScreenAuxiliary) != 0 && (behaviour & fullScreenPrimary) == 0;
}

void OverFullScreen::apply(QWidget *window)
{
    if (window == nullptr)
        return;
    const int behaviour = window->property(propertyName).toInt();
    window->setProperty(propertyName, (behaviour & ~fullScreenPrimary) | fullScreenAuxiliary);
}
