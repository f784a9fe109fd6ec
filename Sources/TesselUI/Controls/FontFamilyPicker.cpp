/*
 * Fills a menu with font families and gives its items their own faces. setFamily() builds the
 * order with entries(), the texts and fonts with menuTitle(), and hands the items to the base
 * picker; a selection there is passed on to the stored callback.
 */
#include "Controls/FontFamilyPicker.h"

#include <QtGui/QFontDatabase>

#include <algorithm>

FontFamilyPicker::FontFamilyPicker(QWidget *parent)
    : NativeMenuPicker(parent)
{
    // m_onPick is looked up at selection time, so setOnPick() can come later.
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
        // std::unique drops only neighbouring duplicates, so the sort has to come first.
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    }();
    return installed;
}

bool FontFamilyPicker::showsLetters(const QString &family)
{
    return !QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol);
}

QList<std::optional<QString>> FontFamilyPicker::entries(const QString &selecting, const QStringList &families)
{
    QList<std::optional<QString>> menu;
    // For an uninstalled "X" and the families A and B the menu is X, separator, "", separator, A,
    // B.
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

FontFamilyPicker::Title FontFamilyPicker::menuTitle(const QString &family, double size)
{
    QFont font;
    font.setPointSizeF(size);
    if (family.isEmpty())
        return {QStringLiteral("System Font"), font};
    // A face that maps letters to symbols would show its own name as pictures: it is named plainly.
    if (!families().contains(family) || !showsLetters(family))
        return {family, std::nullopt};
    font.setFamily(family);
    font.setWeight(QFont::Normal);
    return {family, font};
}

void FontFamilyPicker::setFamily(const QString &family)
{
    QList<NativeMenuEntry> items;
    const QList<std::optional<QString>> menu = entries(family, families());
    for (const std::optional<QString> &entry : menu)
        items.append(entry ? NativeMenuEntry::item(*entry, menuTitle(*entry, 13).text) : NativeMenuEntry::separator());
    setInputs(items, family);
    // Fonts are set after setInputs(), on the finished rows by index. Rows without text are
    // skipped, or their empty data would be taken for the system font.
    for (int index = 0; index < count(); ++index) {
        if (itemText(index).isEmpty())
            continue;
        if (const std::optional<QFont> font = menuTitle(itemData(index).toString(), 13).font)
            setItemData(index, *font, Qt::FontRole);
    }
}
