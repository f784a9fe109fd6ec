#pragma once

#include <Controls/TesselSmallMenu.h>

#include <QtCore/QStringList>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

namespace TesselTest {

/// The titles of a small menu's options, in their order, read from its open list.
inline QStringList optionTitles(TesselSmallMenu &menu)
{
    menu.open();
    QStringList titles;
    for (QAbstractButton *option : menu.list()->findChildren<QAbstractButton *>())
        titles.append(option->text());
    menu.list()->close();
    return titles;
}

} // namespace TesselTest
