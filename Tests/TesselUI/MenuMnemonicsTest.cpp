// Alt mnemonics: titles as read out, the letters given to entries without one, and how they move.
#include "Menus/MenuMnemonics.h"
#include "Menus/NativeMenuPresenter.h"

#include <QtCore/QSet>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

namespace {

QStringList texts(const QMenu &menu)
{
    QStringList shown;
    for (const QAction *action : menu.actions())
        shown.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return shown;
}

TEST(MenuMnemonics, ReadsTitlesAsAssistiveToolsDo)
{
    const struct
    {
        const char *text;
        const char *plain;
        char letter;
    } cases[] = {
        {"&File", "File", 'f'},
        {"Cu&t", "Cut", 't'},
        {"Mapping && Parameters", "Mapping & Parameters", 0},
        {"Map && &Go", "Map & Go", 'g'},
        {"Ends &", "Ends ", 0},
        {"", "", 0},
        {"Pr&eferences\u2026", "Preferences\u2026", 'e'},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(MenuMnemonics::plain(text), QString::fromUtf8(c.plain)) << c.text;
        EXPECT_EQ(MenuMnemonics::of(text), c.letter ? QChar(c.letter) : QChar()) << c.text;
    }
    EXPECT_EQ(MenuMnemonics::escaped(QStringLiteral("A&B && C")), QStringLiteral("A&&B &&&& C"));
    EXPECT_EQ(MenuMnemonics::plain(MenuMnemonics::escaped(QStringLiteral("A&B && C"))), QStringLiteral("A&B && C"));
}

TEST(MenuMnemonics, GivesFreeLettersAroundWrittenOnesAndMovesThemWhenClaimed)
{
    QMenu menu;
    menu.addAction(QStringLiteral("&Undo"));
    menu.addAction(QStringLiteral("Unfold"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Set Colour\u2026"));
    menu.addAction(QStringLiteral("Select by Parameter\u2026"));
    menu.addAction(QStringLiteral("Pitch && Frequency"));
    QAction *hidden = menu.addAction(QStringLiteral("Hidden"));
    hidden->setVisible(false);
    menu.addAction(QStringLiteral("U"));
    QMenu *submenu = menu.addMenu(QStringLiteral("Batch"));
    submenu->addAction(QStringLiteral("Analysis"));
    submenu->addAction(QStringLiteral("Apply"));

    MenuMnemonics::assign(menu);
    // First letters first, then the words' first letters, then the rest; "&&" stays a literal "&"; a
    // hidden entry takes none; one whose letters are all taken stays without.
    EXPECT_EQ(texts(menu),
        QStringList({"&Undo", "U&nfold", "-", "&Set Colour\u2026", "Select &by Parameter\u2026", "&Pitch && Frequency",
            "Hidden", "U", "B&atch"}));
    EXPECT_EQ(texts(*submenu), QStringList({"&Analysis", "A&pply"}));

    // A second pass changes nothing; a written letter that arrives takes its letter back from a given one.
    MenuMnemonics::assign(menu);
    EXPECT_EQ(texts(*submenu), QStringList({"&Analysis", "A&pply"}));
    // Where the letters are few, an entry moves on to its next one so that another finds any.
    menu.actions().at(0)->setText(QStringLiteral("U&ndo Move"));
    MenuMnemonics::assign(menu);
    EXPECT_EQ(menu.actions().at(0)->text(), QStringLiteral("U&ndo Move"));
    EXPECT_EQ(menu.actions().at(1)->text(), QStringLiteral("Un&fold"));
    EXPECT_EQ(menu.actions().at(7)->text(), QStringLiteral("&U"));
    // A title set anew without a mark is given one again.
    menu.actions().at(1)->setText(QStringLiteral("Fold"));
    MenuMnemonics::assign(menu);
    EXPECT_EQ(menu.actions().at(1)->text(), QStringLiteral("&Fold"));
}

TEST(MenuMnemonics, MenuBarsAndBuiltMenusTakeOneLetterEach)
{
    QMenuBar bar;
    bar.addMenu(QStringLiteral("&File"));
    bar.addMenu(QStringLiteral("Functions"));
    bar.addMenu(QStringLiteral("Help"));
    MenuEntries entries{MenuEntry::item(QStringLiteral("R&B Mix"), {}), MenuEntry::item(QStringLiteral("Rest"), {}),
        MenuEntry::separator(),
        MenuEntry::submenu(QStringLiteral("Rename"), {MenuEntry::item(QStringLiteral("R"), {})})};
    QMenu *built = NativeMenuPresenter::makeMenu(entries);
    MenuMnemonics::assign(bar);
    MenuMnemonics::assign(*built);
    QStringList titles;
    for (const QAction *action : bar.actions())
        titles.append(action->text());
    EXPECT_EQ(titles, QStringList({"&File", "F&unctions", "&Help"}));
    // A model's "&" is a literal one, read out as written.
    EXPECT_EQ(texts(*built), QStringList({"&R&&B Mix", "R&est", "-", "Re&name"}));
    QSet<QString> plain;
    for (const QAction *action : built->actions())
        plain.insert(MenuMnemonics::plain(action->text()));
    EXPECT_TRUE(plain.contains(QStringLiteral("R&B Mix")));
    delete built;
}

} // namespace
