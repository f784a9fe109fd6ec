#pragma once

#include "Values/MenuEntry.h"

#include <QtCore/QStringList>

/// A menu as one line of titles: "-" for a separator, "Title{...}" for a submenu, "!" after a
/// disabled item and "*" after a checked one.
inline QString describeMenu(const MenuEntries &entries)
{
    QStringList parts;
    for (const MenuEntry &entry : entries) {
        if (entry.isSeparator())
            parts.append(QStringLiteral("-"));
        else if (entry.isSubmenu())
            parts.append(entry.title + u'{' + describeMenu(entry.entries) + u'}');
        else
            parts.append(entry.title + (entry.enabled ? QString() : QStringLiteral("!"))
                + (entry.checked ? QStringLiteral("*") : QString()));
    }
    return parts.join(u'|');
}
