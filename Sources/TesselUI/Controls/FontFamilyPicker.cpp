#include "Controls/FontFamilyPicker.h"

#include <QtGui/QFontDatabase>

#include <algorithm>

FontFamilyPicker::FontFamilyPicker(QWidget *parent)
    : NativeMenuPicker(parent)
{
    setOnSelect([this](const QString &family) {
        if (m_onPick)
            m_onPick(family);
    });
}

const QStringList &FontFamilyPicker::families()
{
    static const QStringList installed = [] {
        QStringList list = QFontDatabase::families();
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    }();
    return installed;
}

QList<std::optional<QString>> FontFamilyPicker::entries(const QString &selecting, const QStringList &families)
{
    QList<std::optional<QString>> menu;
    if (!selecting.isEmpty() && !families.contains(selecting)) {
        menu.append(selecting);
        menu.append(std::nullopt);
    }
    menu.append(QString());
    menu.append(std::nullopt);
    for (const QString &family : families)
        menu.append(family);
    return menu;
}

QFont FontFamilyPicker::menuFont(const QString &family, double size, bool *found)
{
    QFont font;
    font.setPointSizeF(size);
    const bool installed = family.isEmpty() || families().contains(family);
    if (found)
        *found = installed;
    if (!family.isEmpty() && installed) {
        font.setFamily(family);
        font.setWeight(QFont::Normal);
    }
    return font;
}

void FontFamilyPicker::setFamily(const QString &family)
{
    QList<NativeMenuEntry> items;
    const QList<std::optional<QString>> menu = entries(family, families());
    for (const std::optional<QString> &entry : menu)
        items.append(entry ? NativeMenuEntry::item(*entry, entry->isEmpty() ? QStringLiteral("System Font") : *entry)
                           : NativeMenuEntry::separator());
    setInputs(items, family);
    for (int index = 0; index < count(); ++index) {
        const QString id = itemData(index).toString();
        bool found = false;
        const QFont font = menuFont(id, 13, &found);
        if (found && itemText(index).size() > 0)
            setItemData(index, font, Qt::FontRole);
    }
}
