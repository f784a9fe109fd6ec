#pragma once

#include "Values/MenuEntry.h"

#include <QtCore/QString>

namespace MenuAppearance {

/// What a reader of a built menu sees of its entries: kinds, titles, check marks and enabled states,
/// all the way down. Equal texts build menus no one can tell apart.
QString of(const MenuEntries &entries);

} // namespace MenuAppearance
