/*
 * Flattens a menu tree into one string, depth first, so that two menus can be compared as text.
 */
#include "TesselApp/Functions/MenuAppearance.h"

namespace MenuAppearance {

QString of(const MenuEntries &entries)
{
    QString text;
    for (const MenuEntry &entry : entries) {
        text.append(QChar(char16_t(u'0' + int(entry.kind))));
        text.append(QChar(entry.checked ? u'x' : u'-'));
        text.append(QChar(entry.enabled ? u'e' : u'd'));
        text.append(entry.title);
        // The null character ends the title, and the brackets keep children apart from the
        // siblings that follow.
        text.append(QChar(u'\0'));
        if (entry.isSubmenu()) {
            text.append(QChar(u'['));
            text.append(of(entry.entries));
            text.append(QChar(u']'));
        }
    }
    return text;
}

} // namespace MenuAppearance
