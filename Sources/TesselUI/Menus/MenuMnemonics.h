#pragma once

#include <QtCore/QChar>
#include <QtCore/QString>

class QMenu;
class QMenuBar;
class QWidget;

/// Alt mnemonics of menus and menu items, one per entry and unique among its neighbours, as desktop
/// programs on Linux have them. A title that carries its own "&" keeps it; every other entry is given
/// the first free letter of its title (its first letter, then its words' first letters, then the rest).
namespace MenuMnemonics {

/// The title as read out and compared: "&&" stands for "&", every other "&" goes (as Qt names menu
/// items for assistive tools).
QString plain(const QString &text);
/// The letter an Alt press reaches the entry by, lower case; none when the title carries no mark.
QChar of(const QString &text);
/// The title shown as written, every "&" a literal one.
QString escaped(const QString &title);

/// Gives every entry of the menu (and of its submenus) that has none a mnemonic free among its
/// neighbours; a mnemonic this gave before moves when a written one now claims its letter.
void assign(QWidget &menuOrBar);

/// From now on every menu and menu bar of the application is given its mnemonics as its entries
/// come and change. Once per process.
void follow();

} // namespace MenuMnemonics
