#pragma once

class QWidget;

/// The interface text of a document's window, and of the sheets that window opens, follows the
/// font-size preference; other windows keep the base sizes.
namespace WindowTextSize {

/// Gives the window the preference's adjustment now and again whenever it changes. Without an
/// application preferences store the window keeps the base sizes.
void follow(QWidget &window);

} // namespace WindowTextSize
