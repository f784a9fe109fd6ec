// The picker's rebuilds and selection by id, and the menu builders' closures and trees.
#include "Menus/NativeMenuPicker.h"
#include "Menus/NativeMenuPresenter.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Entry = NativeMenuEntry;

TEST(NativeMenuPicker, RebuildsOnlyWhenIdsOrSeparatorsMoveAndSelectsById)
{
    // The signature joins the ids with U+0001 and puts an em dash where a separator stands. Titles
    // are not part of it, which is why a changed title alone does not rebuild the menu further
    // down.
    EXPECT_EQ(NativeMenuPicker::signature({Entry::item("a", "A"), Entry::separator(), Entry::item("b", "B")}),
        QStringLiteral("a\u0001\u2014\u0001b"));

    NativeMenuPicker picker;
    QStringList picks;
    picker.setOnSelect([&picks](const QString &id) { picks.append(id); });
    int indexChanges = 0;
    QObject::connect(&picker, &QComboBox::currentIndexChanged, [&indexChanges](int) { ++indexChanges; });

    // A separator takes up an index of its own, so "b" sits at 2 and the count is 3.
    picker.setInputs({Entry::item("a", "A"), Entry::separator(), Entry::item("b", "B")}, QStringLiteral("b"));
    EXPECT_EQ(picker.buildCount(), 1);
    EXPECT_EQ(picker.count(), 3);
    EXPECT_EQ(picker.currentIndex(), 2);
    EXPECT_EQ(indexChanges, 0) << "the selection is set without signals";
    EXPECT_EQ(picks, QStringList()) << "only the user's pick reports";

    // A title changed alone keeps the old menu; a selection matching nothing keeps the old selection.
    picker.setInputs({Entry::item("a", "Alpha"), Entry::separator(), Entry::item("b", "B")}, QStringLiteral("zz"));
    // The signature is the same as before, so the items are left alone: index 0 still reads "A"
    // although "Alpha" was passed in, and the unknown id "zz" leaves index 2 selected.
    EXPECT_EQ(picker.buildCount(), 1);
    EXPECT_EQ(picker.itemText(0), QStringLiteral("A"));
    EXPECT_EQ(picker.currentIndex(), 2);

    // A moved separator rebuilds with the new titles; the first duplicate id is selected.
    picker.setInputs({Entry::item("a", "Alpha"), Entry::item("b", "B1"), Entry::separator(), Entry::item("b", "B2")},
        QStringLiteral("b"));
    // The ids now run a, b, separator, b, which is a new signature. Two entries carry "b", at 1
    // and 3, and the lower index wins.
    EXPECT_EQ(picker.buildCount(), 2);
    EXPECT_EQ(picker.itemText(0), QStringLiteral("Alpha"));
    EXPECT_EQ(picker.currentIndex(), 1);

    // Emitting activated by hand stands for the user's pick. Index 3 is the second "b" and reports
    // that id, index 0 reports "a", so two ids come out of three signals.
    emit picker.activated(3);
    emit picker.activated(2); // the separator reports nothing
    emit picker.activated(0);
    EXPECT_EQ(picks, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));

    // The formatted title travels in an item role of its own, beside the plain text "Rich".
    picker.setInputs({Entry::item("r", "Rich", QStringLiteral("<b>Rich</b> title"))}, QStringLiteral("r"));
    EXPECT_EQ(picker.itemData(0, NativeMenuPicker::richTitleRole).toString(), QStringLiteral("<b>Rich</b> title"));
    EXPECT_EQ(picker.font().pixelSize(), 11);
    // Grabbing renders the widget without showing it, so the painting code runs on the rich entry
    // as well.
    picker.resize(picker.sizeHint());
    EXPECT_FALSE(picker.grab().isNull());
}

TEST(NativeMenuPresenter, ClosuresLiveExactlyAsLongAsTheirActions)
{
    // The closure holds a copy of the shared pointer. Once the local one is reset that copy alone
    // keeps the number alive, and the weak pointer shows when it goes without prolonging its life.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    QAction *action = NativeMenuPresenter::item(QStringLiteral("Run"), [token] { ++*token; });
    token.reset();
    action->trigger();
    action->trigger();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(*watch.lock(), 2);
    delete action;
    EXPECT_TRUE(watch.expired()) << "the closure goes with its action";

    QAction *label = NativeMenuPresenter::label(QStringLiteral("Heading"));
    EXPECT_FALSE(label->isEnabled());
    delete label;

    QStringList chosen;
    // The callback gets the title of the chosen entry, and it writes to a local list, so the list
    // must outlive the triggers below.
    const auto choose = [&chosen](const QString &title) { chosen.append(title); };
    std::unique_ptr<QAction> groups(NativeMenuPresenter::submenuOfSubmenus(QStringLiteral("Functions"),
        {{QStringLiteral("Empty"), {}}, {QStringLiteral("Pitch"), {QStringLiteral("Up"), QStringLiteral("Down")}}},
        choose));
    ASSERT_NE(groups->menu(), nullptr);
    EXPECT_EQ(groups->menu()->title(), QStringLiteral("Functions"));
    ASSERT_EQ(groups->menu()->actions().size(), 1) << "empty groups are left out";
    // With the empty group dropped, "Pitch" is the first action although it was given second.
    QMenu *pitch = groups->menu()->actions().first()->menu();
    ASSERT_NE(pitch, nullptr);
    // Index 1 is "Down"; triggering the leaf must pass its own title to the shared callback, not
    // that of its group.
    pitch->actions().at(1)->trigger();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("Down")});

    std::unique_ptr<QAction> none(
        NativeMenuPresenter::submenuOfSubmenus(QStringLiteral("None"), {{QStringLiteral("Empty"), {}}}, choose));
    // When every group is empty the action still carries a menu, only one without entries.
    EXPECT_TRUE(none->menu()->actions().isEmpty());
}

TEST(NativeMenuPresenter, EntryTreesBecomeMenus)
{
    int runs = 0;
    // The entry is changed before the tree is built from it, so the copy in the tree is already
    // disabled.
    MenuEntry disabled = MenuEntry::item(QStringLiteral("Paste"), [&runs] { ++runs; });
    disabled.enabled = false;
    const MenuEntries tree{
        MenuEntry::item(
            QStringLiteral("Mute"), [&runs] { ++runs; }, true),
        disabled,
        MenuEntry::separator(),
        MenuEntry::submenu(QStringLiteral("Colour"), {MenuEntry::item(QStringLiteral("Red"), [&runs] { runs += 10; })}),
    };
    const std::unique_ptr<QMenu> menu(NativeMenuPresenter::makeMenu(tree));
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    // The third argument given to "Mute" makes it both checkable and checked; "Paste" was built
    // without it and must not become checkable.
    EXPECT_TRUE(actions[0]->isCheckable() && actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[1]->isCheckable());
    EXPECT_TRUE(actions[2]->isSeparator());
    ASSERT_NE(actions[3]->menu(), nullptr);
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Colour"));
    actions[0]->trigger();
    actions[3]->menu()->actions().first()->trigger();
    // The closures add different amounts, so the sum tells which ones ran: 1 from "Mute" and 10
    // from "Red" make 11. A second run of either, or one of "Paste", would give another number.
    EXPECT_EQ(runs, 11);
}

} // namespace
