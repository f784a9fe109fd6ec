#pragma once

#include <Preferences/PrefDivider.h>
#include <Preferences/PrefRow.h>
#include <Preferences/PrefSection.h>

#include <QtCore/QList>

#include <optional>

/// A section of `rows`, with a divider between each two when `divided`; a null row stands for a
/// divider of its own.
inline PrefSection *paneSection(
    const QString &header, const std::optional<QString> &footer, const QList<QWidget *> &rows, bool divided = true)
{
    auto *section = new PrefSection(header, footer);
    bool first = true;
    for (QWidget *row : rows) {
        if (!row) {
            section->addRow(new PrefDivider);
            continue;
        }
        if (divided && !first)
            section->addRow(new PrefDivider);
        section->addRow(row);
        first = false;
    }
    return section;
}

inline PrefRow *paneRow(const QString &label, QWidget *control, const std::optional<QString> &help = std::nullopt)
{
    return new PrefRow(label, help, control);
}
