#pragma once

/// Qt's accessible application lists its windows but no popup, so an open context menu or popover
/// is out of reach of assistive tools that walk the tree: only focus events name it. Installed
/// before the QApplication is made, the application lists each open popup after its windows.
namespace AccessiblePopups {

void installForApplication();

} // namespace AccessiblePopups
