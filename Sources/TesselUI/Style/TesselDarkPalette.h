#pragma once

#include <QtGui/QPalette>

/// The dark appearance the application always uses, whatever the desktop's theme.
QPalette TesselDarkPalette();
